// Les résultats du mini-réseau (commande `parcours.resultats`, forme décrite
// dans core/resultats/vues.h et dans pont/commandes.ts) : des rubriques déjà
// écrites, que la vue dessine sans rien recalculer.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { syntheseJointe, useEtude } from '../../etudes/etude';
import { appeler } from '../../pont/pont';
import type { ProjectionMinireseau } from '../../pont/projections';
import type { ProjectionResultats, VueResultat } from '../../pont/commandes';

export const vuesResultats = [
  'synthese',
  'mois',
  'defaillances',
  'batterie',
  'groupe',
  'arbitrage',
  'economie',
  'avertissements',
] as const satisfies readonly VueResultat[];

/**
 * Les rubriques d'une vue de résultats. Redemandées à chaque révision de
 * l'étude (une saisie peut périmer le résultat, un calcul le remplacer) ; la
 * vue précédente reste affichée le temps de la réponse. La synthèse d'un
 * calcul qui vient d'être posé est déjà là : arrivée avec lui, elle n'est
 * pas redemandée.
 */
export function useResultatsParcours(vue: VueResultat) {
  const { projection } = useEtude<ProjectionMinireseau>('minireseau');
  const revision = projection?.revision ?? null;
  return useQuery({
    queryKey: ['parcours', 'resultats', vue, revision],
    queryFn: () => appeler('parcours.resultats', { vue }),
    initialData: () =>
      vue === 'synthese' && revision !== null ? (syntheseJointe('minireseau', revision) as ProjectionResultats | undefined) : undefined,
    placeholderData: keepPreviousData,
    enabled: revision !== null,
    staleTime: Infinity,
  });
}
