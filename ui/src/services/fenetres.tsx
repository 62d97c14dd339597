import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export type IdFenetre = 'parametres' | 'connexion' | 'journal' | 'apropos' | 'lexique';

export type ContexteFenetres = {
  ouverte: IdFenetre | null;
  ouvrir: (id: IdFenetre) => void;
  fermer: () => void;
};

// Événements simples, sans charge, envoyés sur l'objet window : n'importe quel
// code ouvre ainsi la fenêtre des raccourcis (la palette a le sien, à côté
// d'elle).
export const evenementRaccourcis = 'merivo:raccourcis';

const Contexte = createContext<ContexteFenetres | null>(null);

// Nom imposé par le contrat du cadre, d'où l'anglais.
export function FenetresProvider({ children }: { children?: ReactNode }) {
  const [ouverte, definir] = useState<IdFenetre | null>(null);
  // Fonctions stables : un effet qui ouvre un panneau une fois (la garde du
  // coffre) et dépend de « ouvrir » ne doit pas le rouvrir quand on le ferme.
  const ouvrir = useCallback((id: IdFenetre) => definir(id), []);
  const fermer = useCallback(() => definir(null), []);
  const valeur = useMemo<ContexteFenetres>(() => ({ ouverte, ouvrir, fermer }), [ouverte, ouvrir, fermer]);
  return <Contexte.Provider value={valeur}>{children}</Contexte.Provider>;
}

export function useFenetres(): ContexteFenetres {
  const c = useContext(Contexte);
  if (!c) throw new Error('useFenetres doit etre consomme sous <FenetresProvider>.');
  return c;
}
