import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

export type IdFenetre = 'parametres' | 'connexion' | 'journal' | 'apropos' | 'lexique';

export type ContexteFenetres = {
  ouverte: IdFenetre | null;
  ouvrir: (id: IdFenetre) => void;
  fermer: () => void;
};

// Événements simples, sans charge, envoyés sur l'objet window : n'importe quel
// code ouvre ainsi la palette ou la fenêtre des raccourcis.
export const evenementPalette = 'merivo:palette';
export const evenementRaccourcis = 'merivo:raccourcis';

const Contexte = createContext<ContexteFenetres | null>(null);

export function FenetresProvider({ children }: { children?: ReactNode }) {
  const [ouverte, definir] = useState<IdFenetre | null>(null);
  const valeur = useMemo<ContexteFenetres>(
    () => ({ ouverte, ouvrir: (id) => definir(id), fermer: () => definir(null) }),
    [ouverte],
  );
  return <Contexte.Provider value={valeur}>{children}</Contexte.Provider>;
}

export function useFenetres(): ContexteFenetres {
  const c = useContext(Contexte);
  if (!c) throw new Error('useFenetres doit etre consomme sous <FenetresProvider>.');
  return c;
}
