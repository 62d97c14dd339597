// La base des sous-préfectures telle que le cœur la projette pour la vue :
// libellés, moyennes annuelles et point de carte déjà calculés. La recherche
// est celle du cœur ; la vue ne fait que montrer.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { appeler } from '../pont/pont';
import { chargerGeometrie } from './geometrie';

/** Une date de la base (AAAA-MM-JJ) s'écrit JJ/MM/AAAA, ses trois parties à rebours. */
export function dateBaseFr(date: string): string {
  return date.split('-').reverse().join('/');
}

// La base et la géométrie ne changent pas pendant l'exécution. Elles sont
// embarquées dans le cœur : aucune de ces requêtes ne passe par le réseau, et
// aucune n'attend donc qu'il revienne (le choix d'un site marche hors ligne).
export function useBaseReference() {
  return useQuery({
    queryKey: ['reference', 'base'],
    queryFn: () => appeler('reference.base'),
    staleTime: Infinity,
    networkMode: 'always',
  });
}

export function useGeometrie() {
  return useQuery({
    queryKey: ['reference', 'geometrie'],
    queryFn: chargerGeometrie,
    staleTime: Infinity,
    networkMode: 'always',
  });
}

export type ReponseRecherche = { texte: string; pcodes: string[] };

/**
 * Recherche du cœur, classée par pertinence ; toutes les réponses (n = taille
 * de la base), pas les huit par défaut. Pendant qu'une recherche court, la
 * réponse précédente reste (avec le texte auquel elle répond).
 */
export function useRechercheSousPrefectures(texte: string, taille: number | undefined) {
  return useQuery({
    queryKey: ['reference', 'recherche', texte, taille],
    queryFn: async (): Promise<ReponseRecherche> => ({
      texte,
      pcodes: await appeler('reference.rechercher', { requete: texte, n: taille }),
    }),
    enabled: texte !== '' && taille !== undefined,
    staleTime: Infinity,
    networkMode: 'always',
    placeholderData: keepPreviousData,
  });
}
