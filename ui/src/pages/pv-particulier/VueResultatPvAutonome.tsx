// Le résultat mois par mois de l'installation autonome : l'installation, la
// couverture des besoins, l'économie et la production face au besoin, écrits
// par le cœur.
import { VuePv } from '../../etude/pv/VuePv';

export function VueResultatPvAutonome({ revision }: { revision: number }) {
  return <VuePv module="pv-autonome" vue="resultat" revision={revision} />;
}
