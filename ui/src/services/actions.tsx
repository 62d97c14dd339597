// Ce que la page à l'écran offre au cadre : les pages ne parlent au cadre que
// par ce contexte. Chaque page publie tout son jeu d'actions à chaque
// changement, et un jeu vide en quittant l'écran.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';

export type ActionsEcran = {
  enregistrer?: () => void;
  calculer?: () => void;
  exporterRapport?: () => void;
  nouvelleEtude?: () => void;
  nomEtude?: string;
  enCours?: boolean;
  // Instant du dernier calcul (ISO 8601), que la barre d'état affiche.
  calculeLe?: string;
};

type ContexteActions = {
  actions: ActionsEcran;
  publier: (actions: ActionsEcran) => void;
  atelierOuvert: boolean;
  signalerAtelier: (ouvert: boolean) => void;
  // Les raccourcis lisent la dernière valeur publiée, pas celle du rendu qui
  // les a installés.
  reference: RefObject<{ actions: ActionsEcran; atelierOuvert: boolean }>;
};

const Contexte = createContext<ContexteActions | null>(null);
const aucune: ActionsEcran = {};

// Nom imposé par le contrat du cadre, d'où l'anglais.
export function ActionsProvider({ children }: { children?: ReactNode }) {
  const [actions, publierEtat] = useState<ActionsEcran>(aucune);
  const [atelierOuvert, signalerEtat] = useState(false);
  const reference = useRef({ actions, atelierOuvert });
  // Fonctions stables : une page qui publie depuis un effet dépendant de
  // « publier » ne doit pas republier à chaque publication, sans fin.
  const publier = useCallback((a: ActionsEcran) => {
    reference.current.actions = a;
    publierEtat(a);
  }, []);
  const signalerAtelier = useCallback((o: boolean) => {
    reference.current.atelierOuvert = o;
    signalerEtat(o);
  }, []);
  const valeur = useMemo<ContexteActions>(
    () => ({ actions, atelierOuvert, reference, publier, signalerAtelier }),
    [actions, atelierOuvert, publier, signalerAtelier],
  );
  return <Contexte.Provider value={valeur}>{children}</Contexte.Provider>;
}

const rien = () => {};

export const useActions = (): ActionsEcran => useContext(Contexte)?.actions ?? aucune;
export const usePublierActions = (): ((a: ActionsEcran) => void) => useContext(Contexte)?.publier ?? rien;
export const useAtelierOuvert = (): boolean => useContext(Contexte)?.atelierOuvert ?? false;
export const useSignalerAtelier = (): ((o: boolean) => void) => useContext(Contexte)?.signalerAtelier ?? rien;

const referenceVide = { current: { actions: aucune, atelierOuvert: false } };
/** Référence vers les dernières actions publiées (raccourcis du bandeau). */
export const useReferenceActions = () => useContext(Contexte)?.reference ?? referenceVide;
