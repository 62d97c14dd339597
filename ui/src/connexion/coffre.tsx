// La session de déverrouillage du coffre et le contexte des clés d'accès.
// Le coffre vit dans le cœur : la vue suit sa phase et ne sait des clés que
// leur présence. Leurs valeurs ne quittent le cœur que pour le formulaire des
// paramètres, qui les modifie (« coffre.jetons.edition »).
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { appeler, ecouter } from '../pont/pont';
import type { EtatCoffre, PhaseCoffre } from '../pont/commandes';

export type EtatDeverrouillage = { phase: PhaseCoffre };

export type SessionDeverrouillage = {
  etat: EtatDeverrouillage;
  init: (motDePasse: string) => Promise<void>;
  unlock: (motDePasse: string) => Promise<void>;
  reset: () => Promise<void>;
  lock: () => void;
};

// Nom imposé par le contrat de la connexion, d'où l'anglais.
const UnlockSessionContext = createContext<SessionDeverrouillage | null>(null);

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function UnlockSessionContextProvider({ children }: { children?: ReactNode }) {
  const [phase, definirPhase] = useState<PhaseCoffre>('verification');
  useEffect(() => {
    let actif = true;
    // Un changement poussé par le cœur (coffre créé entre-temps par un autre
    // chemin) est plus récent que la réponse de départ : elle ne l'écrase pas.
    let recu = false;
    const fin = ecouter('coffre.changement', (d) => {
      recu = true;
      definirPhase((d as EtatCoffre).phase);
    });
    appeler('coffre.etat').then(
      (e) => {
        if (actif && !recu) definirPhase(e.phase);
      },
      (erreur) => {
        if (!actif) return;
        console.error('[UnlockSessionContext] boot failure, bascule en init:', erreur);
        if (!recu) definirPhase('init');
      },
    );
    return () => {
      actif = false;
      fin();
    };
  }, []);

  const init = useCallback(async (motDePasse: string) => {
    definirPhase((await appeler('coffre.creer', { motDePasse })).phase);
  }, []);
  const unlock = useCallback(async (motDePasse: string) => {
    definirPhase((await appeler('coffre.deverrouiller', { motDePasse })).phase);
  }, []);
  const reset = useCallback(async () => {
    definirPhase((await appeler('coffre.reinitialiser')).phase);
  }, []);
  const lock = useCallback(() => {
    void appeler('coffre.verrouiller').then((e) => definirPhase(e.phase));
  }, []);

  const valeur = useMemo<SessionDeverrouillage>(
    () => ({ etat: { phase }, init, unlock, reset, lock }),
    [phase, init, unlock, reset, lock],
  );
  return <UnlockSessionContext.Provider value={valeur}>{children}</UnlockSessionContext.Provider>;
}

// Nom imposé par le contrat de la connexion, comme son message de refus.
export function useUnlockSession(): SessionDeverrouillage {
  const s = useContext(UnlockSessionContext);
  if (!s) throw new Error("useUnlockSession doit être consommé à l'intérieur de <UnlockSessionContextProvider>.");
  return s;
}

/**
 * Les clés du coffre telles que la vue les connaît : leur seule présence.
 * `loading` reste vrai tant que la présence lue n'est pas celle de la phase
 * courante, pour qu'aucun lecteur ne prenne les clés d'avant pour définitives.
 */
export type JetonsAcces = {
  cleAcces: boolean;
  jetonCalage: boolean;
  setToken: (cle: string) => Promise<void>;
  setCalageToken: (jeton: string) => Promise<void>;
  loading: boolean;
};

const BearerTokenContext = createContext<JetonsAcces | null>(null);
const aucuneCle = { cleAcces: false, jetonCalage: false };

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function BearerTokenContextProvider({ children }: { children?: ReactNode }) {
  const { etat } = useUnlockSession();
  const [presence, definirPresence] = useState(aucuneCle);
  const [lecture, definirLecture] = useState(false);
  const [phaseLue, definirPhaseLue] = useState<PhaseCoffre | null>(null);
  // Une clé posée (par l'utilisateur ou signalée par le cœur) pendant que la
  // lecture de départ court est plus récente qu'elle : la lecture ne l'écrase pas.
  const posees = useRef({ cleAcces: false, jetonCalage: false });

  useEffect(() => {
    if (etat.phase !== 'unlocked') {
      // Remises à zéro en quittant le coffre ouvert, pas au départ de la
      // lecture : une clé posée entre le rendu « ouvert » et cet effet compte.
      posees.current = { cleAcces: false, jetonCalage: false };
      definirPresence(aucuneCle);
      definirLecture(false);
      definirPhaseLue(etat.phase);
      return;
    }
    let actif = true;
    definirLecture(true);
    const fin = (lue: typeof aucuneCle) => {
      if (!actif) return;
      definirPresence((p) => ({
        cleAcces: posees.current.cleAcces ? p.cleAcces : lue.cleAcces,
        jetonCalage: posees.current.jetonCalage ? p.jetonCalage : lue.jetonCalage,
      }));
      definirLecture(false);
      definirPhaseLue('unlocked');
    };
    // Lecture indulgente : un échec se lit comme « aucune clé ».
    appeler('coffre.jetons').then(fin, () => fin(aucuneCle));
    return () => {
      actif = false;
      definirLecture(false);
    };
  }, [etat.phase]);

  useEffect(
    () =>
      ecouter('coffre.changement', (d) => {
        const e = d as EtatCoffre;
        if (e.phase !== 'unlocked') return;
        posees.current = { cleAcces: true, jetonCalage: true };
        definirPresence({ cleAcces: e.cleAcces, jetonCalage: e.jetonCalage });
      }),
    [],
  );

  const setToken = useCallback(async (cle: string) => {
    posees.current.cleAcces = true;
    await appeler('coffre.cleAcces.definir', { valeur: cle });
    definirPresence((p) => ({ ...p, cleAcces: cle !== '' }));
  }, []);
  // Un texte vide efface le jeton dédié : la clé du serveur sert alors au calage.
  const setCalageToken = useCallback(async (jeton: string) => {
    posees.current.jetonCalage = true;
    await appeler('coffre.jetonCalage.definir', { valeur: jeton });
    definirPresence((p) => ({ ...p, jetonCalage: jeton !== '' }));
  }, []);

  const loading = lecture || phaseLue !== etat.phase;
  const valeur = useMemo<JetonsAcces>(
    () => ({ ...presence, setToken, setCalageToken, loading }),
    [presence, setToken, setCalageToken, loading],
  );
  return <BearerTokenContext.Provider value={valeur}>{children}</BearerTokenContext.Provider>;
}

// Nom imposé par le contrat de la connexion, comme son message de refus.
export function useBearerToken(): JetonsAcces {
  const j = useContext(BearerTokenContext);
  if (!j) throw new Error("useBearerToken doit être consommé à l'intérieur de <BearerTokenContextProvider>.");
  return j;
}
