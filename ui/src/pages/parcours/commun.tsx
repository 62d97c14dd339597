// Ce que toutes les étapes du mini-réseau partagent : la forme du document tel
// que le cœur le projette, les intentions qui le modifient (une erreur du cœur
// devient une notification, jamais une exception perdue) et les tables fixes
// des écrans.
import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { useNotifier } from '../../services/notifications';
import { useEtude } from '../../etudes/etude';
import { appeler, ErreurCommande, texteErreur } from '../../pont/pont';
import type { ProjectionMinireseau } from '../../pont/projections';

export type Plage = { min: number | null; max: number | null; pas: number | null };
export type Poste = { nom: string; energieJourKwh: number; profil24: number[] };
export type Groupe = {
  puissanceKw: number | null;
  chargeMinimale: number;
  disponibilite: number;
  consoDemiChargeLh?: number | null;
  consoPleineChargeLh?: number | null;
  prixLitreCarburant?: number | null;
  facteurEmissionKgParL?: number | null;
  facteurEmissionSource?: string | null;
};
export type Economie = {
  tauxActualisation: number | null;
  opexAnnuel: number | null;
  capexComplement: number | null;
  anneeRemplacementStockage: number | null;
};

/** Le document de l'étude, tel que la projection le porte (sans texte ni contenu de ressource). */
export interface EtudeVue {
  site: { nom: string; latitudeDeg: number | null; longitudeDeg: number | null };
  ressource: {
    editionId: string | null;
    serieClimatologie: string | null;
    serieSol: string | null;
    couverture: Record<string, unknown> | null;
    sousPrefecture: { pcode: string; calee: boolean } | null;
  };
  horizon: { annees: number };
  champ: { pr: number; conventionPr: string; inclinaisonDeg: number; degradationAnnuelle: number };
  plan: { actif: boolean; orientationDeg: number; fractionDiffuse: number; albedo: number };
  charge: { postes: Poste[]; facteurParMois: number[]; croissance: { facteurParAnnee: number[] } };
  stockage: {
    etaCharge: number;
    etaDecharge: number;
    profondeurDecharge: number;
    vieillissementAnnuel: number;
    puissanceChargeMaxKw?: number;
    puissanceDechargeMaxKw?: number;
  };
  groupe?: Groupe;
  grille: { champ: Plage; stockage: Plage; auto?: boolean };
  cible: { lpsp: number; lpspPuissance?: number };
  selection: { coutParKwc: number; coutParKwhUtile: number; margeCransRecommandation?: number };
  economie?: Economie;
  monnaie: string;
  partage?: { uid: string; confidentielle: boolean };
}

export const etudeDe = (p: ProjectionMinireseau) => p.etude as unknown as EtudeVue;

export interface IntentionsParcours {
  /**
   * Pose une valeur ; `undefined` retire le membre (absent, pas null). La
   * promesse se tient quand la nouvelle projection est reçue (jamais rejetée) ;
   * une valeur que le cœur refuse hors de ses bornes la tient avec `{ refus }`,
   * que le champ montre sous lui au lieu d'une notification.
   */
  modifier: (chemin: string, valeur?: unknown) => Promise<void | RefusSaisie>;
  intention: (nom: string, args?: Record<string, unknown>) => Promise<void | RefusSaisie>;
}

export type RefusSaisie = { refus: string };

/** Les intentions de l'étude de mini-réseau ; un refus du cœur se lit en notification, ou sous son champ. */
export function useIntentionsParcours(): IntentionsParcours {
  const { modifier, intention } = useEtude<ProjectionMinireseau>('minireseau');
  const notifier = useNotifier();
  return useMemo(() => {
    const signaler = (e: unknown): void | RefusSaisie => {
      if (e instanceof ErreurCommande && e.code === 'VALEUR_HORS_BORNES') return { refus: e.message };
      notifier({ ton: 'erreur', titre: texteErreur(e) });
    };
    return {
      modifier: (chemin, valeur) => modifier(chemin, valeur).then(() => {}, signaler),
      intention: (nom, args) => intention(nom, args).then(() => {}, signaler),
    };
  }, [modifier, intention, notifier]);
}

/** Ce que reçoit chaque étape : la projection et les intentions. */
export type ProprietesEtape = { p: ProjectionMinireseau; ip: IntentionsParcours };

/** Le refus que le cœur oppose à la valeur tenue au chemin (fichier d'avant les bornes), ou rien. */
export const refusTenu = (p: ProjectionMinireseau, chemin: string): string | null => p.bornes?.[chemin] ?? null;

/** Les tables fixes des écrans (natures de poste, bibliothèque, monnaies), tenues par le cœur. */
export function useCatalogueParcours() {
  return useQuery({
    queryKey: ['parcours', 'catalogue'],
    queryFn: () => appeler('parcours.catalogue'),
    staleTime: Infinity,
    networkMode: 'always',
  });
}

export { lettresMois } from '../../etude/FicheSousPrefecture';
