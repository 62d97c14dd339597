// Les vues du champ PV écrites par le cœur : la configuration (strings,
// vérifications, rendement, pertes, production mensuelle), la nomenclature
// (matériel, câbles, protections, structure) et les aperçus des étapes de
// saisie. La page n'y ajoute que la mise en page.
import { VuePv } from '../../etude/pv/VuePv';
import type { VuePvCle } from '../../pont/commandes';

export function VueChamp({ vue, revision }: { vue: VuePvCle; revision: number }) {
  return <VuePv module="pv-champ" vue={vue} revision={revision} />;
}
