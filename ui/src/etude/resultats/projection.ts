// Ce que le cœur envoie pour les résultats du mini-réseau (commande
// `parcours.resultats`, forme décrite dans core/resultats/vues.h) : des
// rubriques déjà écrites, que la vue dessine sans rien recalculer.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { syntheseJointe, useEtude, type ProjectionMinireseau } from '../../etudes/etude';
import { appeler } from '../../pont/pont';

export const vuesResultats = [
  'synthese',
  'mois',
  'defaillances',
  'batterie',
  'groupe',
  'arbitrage',
  'economie',
  'avertissements',
] as const;
export type VueResultat = (typeof vuesResultats)[number];

export type Ton = 'normal' | 'erreur' | 'vigilance' | 'attenue';
export type SourceFigureResultat = { type: 'resultat' | 'pv'; nom: string; marques?: boolean; version: string };

export type LigneDefinitionResultat = { libelle: string; valeur: string; note: string; aide?: string };
export type CelluleResultat = { texte: string; ton?: Ton; moyen?: boolean; etape?: string; action?: string };
export type BlocResultat =
  | { type: 'definitions'; lignes: LigneDefinitionResultat[] }
  | {
      type: 'tableau';
      colonnes: { titre: string; nombre: boolean; largeurMax?: number }[];
      lignes: { cellules: CelluleResultat[]; moyen: boolean }[];
    }
  | { type: 'figure'; source: SourceFigureResultat }
  | { type: 'avis'; texte: string }
  | { type: 'ligne'; texte: string; ton: Ton }
  | { type: 'bouton'; action: string; libelle: string; primaire: boolean }
  | {
      type: 'qualification';
      phrase: string;
      maillons: { maillon: string; libelle: string; niveau: string; texteNiveau: string; substitution: string }[];
    };
export type RubriqueResultat = { titre: string; detail: string; large: boolean; blocs: BlocResultat[] };

export type ProjectionResultats =
  | { vide: true; vues: { vue: VueResultat; libelle: string }[]; titre: string; detail: string; action: string }
  | {
      vide: false;
      vues: { vue: VueResultat; libelle: string }[];
      vue: VueResultat;
      fraicheur: 'frais' | 'perime' | 'non_certifie';
      base: string;
      baseAide: string;
      avis: string[];
      nappe: SourceFigureResultat | null;
      rubriques: RubriqueResultat[];
    };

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
    queryFn: () => appeler<ProjectionResultats>('parcours.resultats', { vue }),
    initialData: () =>
      vue === 'synthese' && revision !== null ? (syntheseJointe('minireseau', revision) as ProjectionResultats | undefined) : undefined,
    placeholderData: keepPreviousData,
    enabled: revision !== null,
    staleTime: Infinity,
  });
}
