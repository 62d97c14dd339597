// Les rubriques d'une étape PV, écrites par le cœur (commande `pv.vue`,
// core/resultats/vues_pv.h) et dessinées par les blocs des résultats du
// mini-réseau : aucun nombre n'est formaté ni calculé ici.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { appeler } from '../../pont/pont';
import { RubriqueResultatVue, type ActionsResultats } from '../resultats/blocs';
import type { RubriqueResultat, VuePvCle } from '../../pont/commandes';

export type ModulePvVue = 'pv-autonome' | 'pv-champ';

/**
 * Redemandées à chaque révision de l'étude et à chaque simulation posée ; la
 * vue précédente reste affichée le temps de la réponse, pour que la saisie ne
 * fasse pas clignoter les rubriques.
 */
export function useVuePv(module: ModulePvVue, vue: VuePvCle, revision: number | null, numero = 0) {
  return useQuery({
    queryKey: ['pv', 'vue', module, vue, revision, numero],
    queryFn: () => appeler('pv.vue', { module, vue }),
    placeholderData: keepPreviousData,
    enabled: revision !== null,
    staleTime: Infinity,
  });
}

/** Les rubriques d'une vue, posées les unes sous les autres. */
export function RubriquesPv({ rubriques, actions = {} }: { rubriques: RubriqueResultat[]; actions?: ActionsResultats }) {
  return (
    <div className="flex flex-col gap-[1rem]">
      {rubriques.map((r, i) => (
        <RubriqueResultatVue key={`${i}-${r.titre}`} rubrique={r} actions={actions} />
      ))}
    </div>
  );
}

/** Une vue PV entière : demandée au cœur, dessinée dès qu'elle est là. */
export function VuePv({ module, vue, revision, numero }: { module: ModulePvVue; vue: VuePvCle; revision: number; numero?: number }) {
  const { data } = useVuePv(module, vue, revision, numero);
  if (!data || data.vue !== vue) return null;
  return <RubriquesPv rubriques={data.rubriques} />;
}
