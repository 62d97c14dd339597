// Cache des requêtes de l'interface et requêtes de la connexion. Les réponses
// des serveurs sont lues et contrôlées par le cœur ; la vue garde ici ce
// qu'elle affiche, le fait vieillir et le redemande.
import { QueryClient, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { appeler, ErreurCommande, texteErreur } from '../pont/pont';
import { definirPreference } from '../services/preferences';
import type { ReponseSante } from '../pont/commandes';

// Résultats périmés après 5 minutes, deux nouvelles tentatives après un échec.
// Toute requête part vers le cœur, dans le même processus : quand WebKit
// annonce le réseau perdu, elle doit partir quand même (le mode par défaut de
// la bibliothèque la mettrait en pause, et la carte d'une sous-préfecture,
// l'accueil ou F9 resteraient figés). Seules les requêtes qui attendent le
// serveur de données le disent, dans etude/requetesSite.ts.
export const clientRequetes = new QueryClient({
  defaultOptions: {
    queries: { staleTime: 300_000, retry: 2, networkMode: 'always' },
    mutations: { networkMode: 'always' },
  },
});

// L'édition compte une tentative de plus : elle date les rapports.
export const essaisEdition = 3;

/** La phrase française d'un échec de connexion, jamais un objet d'erreur brut. */
export function texteErreurConnexion(erreur: unknown): string {
  if (erreur instanceof ErreurCommande) {
    const texte = erreur.details.texte;
    return typeof texte === 'string' ? texte : erreur.message;
  }
  return texteErreur(erreur);
}

/**
 * Cause d'un échec, dite par le cœur : "authentification" (clé refusée),
 * "injoignable", "delai", "volume", ou null pour tout autre échec.
 */
export function motifErreurConnexion(erreur: unknown): string | null {
  if (!(erreur instanceof ErreurCommande)) return null;
  return typeof erreur.details.motif === 'string' ? erreur.details.motif : null;
}

export function useConfigurationConnexion() {
  // Jamais périmée : elle ne change qu'avec l'événement « connexion.changement », qui invalide tout.
  return useQuery({
    queryKey: ['connexion', 'configuration'],
    queryFn: () => appeler('connexion.configuration'),
    staleTime: Infinity,
  });
}

/** L'adresse du serveur de données ; l'enregistrer passe par le cœur, qui la contrôle. */
export function useUrlSocle() {
  const { data, isPending } = useConfigurationConnexion();
  const setUrl = useCallback((url: string) => definirPreference('socle.url', url), []);
  return { url: data?.url ?? '', hote: data?.hote ?? '', setUrl, loading: isPending };
}

export type SanteConnexion = {
  health: ReponseSante | null;
  // Vrai seulement jusqu'à la première réponse ou au premier échec définitif.
  loading: boolean;
  error: string | null;
};

// Le texte du dernier échec de la santé, par cache. Tant qu'aucune réponse
// n'est jamais arrivée, une nouvelle demande remet la requête « en attente »
// et oublie son erreur ; la barre d'état et le panneau de connexion doivent
// pourtant garder « injoignable » et sa raison jusqu'à l'issue suivante.
const derniersEchecsSante = new WeakMap<QueryClient, string>();

export function useSanteSocle(): SanteConnexion {
  const client = useQueryClient();
  const q = useQuery({
    queryKey: ['health'],
    queryFn: ({ client: cache }) =>
      appeler('connexion.sante').catch((erreur: unknown) => {
        derniersEchecsSante.set(cache, texteErreurConnexion(erreur));
        throw erreur;
      }),
  });
  const echecPlusRecent = q.errorUpdatedAt > q.dataUpdatedAt;
  const error = q.error
    ? texteErreurConnexion(q.error)
    : echecPlusRecent
      ? (derniersEchecsSante.get(client) ?? null)
      : null;
  // « Connexion… » ne vaut que jusqu'à la première issue de la session.
  return { health: q.data ?? null, loading: q.dataUpdatedAt === 0 && q.errorUpdatedAt === 0, error };
}

export function useIdentifiantEdition() {
  return useQuery({
    queryKey: ['edition-id'],
    queryFn: () => appeler('connexion.identifiantEdition'),
    retry: essaisEdition,
  });
}

export function useEdition() {
  return useQuery({
    queryKey: ['edition'],
    queryFn: () => appeler('connexion.edition'),
    retry: essaisEdition,
  });
}

export type PaysCourant = { paysCourant: string | null; nom: string | null; estPret: boolean };

export function usePaysCourant(): PaysCourant {
  // Un fichier local que le programme ne fait que lire : rien à retenter.
  const q = useQuery({
    queryKey: ['pays-courant'],
    queryFn: () => appeler('connexion.paysCourant'),
    staleTime: Infinity,
    retry: false,
  });
  return { paysCourant: q.data?.paysCourant ?? null, nom: q.data?.nom ?? null, estPret: !q.isPending };
}
