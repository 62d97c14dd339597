// La base des sous-préfectures telle que le cœur la projette pour la vue :
// libellés, moyennes annuelles et point de carte déjà calculés. La recherche
// est celle du cœur ; la vue ne fait que montrer.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { appeler } from '../pont/pont';
import { chargerGeometrie } from './geometrie';

export type Donneur = { id: string; libelle: string };

export interface SousPrefecture {
  pcode: string;
  nom: string;
  /** Nom montré : suivi de la préfecture pour les noms portés deux fois. */
  libelle: string;
  prefecture: string;
  region: string;
  lat: number;
  lon: number;
  maille: string;
  pointCarte: { x: number; y: number };
  ghiBrut: number[];
  ghiCale: number[];
  /** Moyennes annuelles pondérées par les jours des mois, kWh/m²/j. */
  moyenneBrute: number;
  moyenneCalee: number;
  fractionDiffuse: number;
  residuGhiP80Pct: number;
  residuDniP80Pct: number;
  confianceGhi: string;
  confianceDni: string;
  donneursGhi: Donneur[];
  donneursDni: Donneur[];
  ghiP50An: number;
  ghiP90An: number;
  ghiMinAn: number;
  ghiMaxAn: number;
  temperatures: { froidC: number; chaudC: number };
}

export interface MailleBase {
  fournisseur: string;
  libelleFournisseur: string;
  libelle: string;
  orlenne: string | null;
}

export interface BaseSousPrefectures {
  versionCalage: string;
  /** AAAA-MM-JJ */
  dateDonnees: string;
  edition: string;
  libelleEdition: string;
  licence: string;
  limites: string;
  source: string;
  sourceHoraire: string;
  mailles: Record<string, MailleBase>;
  sousPrefectures: SousPrefecture[];
}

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
    queryFn: () => appeler<BaseSousPrefectures>('reference.base'),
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
      pcodes: await appeler<string[]>('reference.rechercher', { requete: texte, n: taille }),
    }),
    enabled: texte !== '' && taille !== undefined,
    staleTime: Infinity,
    networkMode: 'always',
    placeholderData: keepPreviousData,
  });
}
