import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { usePreference } from './preferences';

export type Theme = 'light' | 'dark' | 'system';
export type ThemeResolu = 'light' | 'dark';

export type ContexteTheme = {
  theme: Theme;
  setTheme: (t: Theme) => void;
  resolvedTheme: ThemeResolu;
};

const requeteSombre = '(prefers-color-scheme: dark)';

export function themeSysteme(): ThemeResolu {
  return typeof window !== 'undefined' && window.matchMedia?.(requeteSombre).matches ? 'dark' : 'light';
}

const Contexte = createContext<ContexteTheme | null>(null);
const themesValides: readonly Theme[] = ['light', 'dark', 'system'];

// La préférence que le cœur a écrite sur la page en la servant (avec la classe
// du thème) : la vue en part, pour que le montage ne repasse pas par le clair
// avant la réponse du magasin. Sans elle (page de test, autre hôte), le clair.
export function themeServi(): Theme {
  const servi = typeof document !== 'undefined' ? document.documentElement.dataset.theme : undefined;
  return themesValides.includes(servi as Theme) ? (servi as Theme) : 'light';
}

// Nom imposé par le contrat du cadre, d'où l'anglais.
export function ThemeProvider({ children }: { children?: ReactNode }) {
  const [servi] = useState(themeServi);
  const [preference, definirPreference] = usePreference<unknown>('theme', servi);
  const theme: Theme = themesValides.includes(preference as Theme) ? (preference as Theme) : 'light';
  const [systeme, definirSysteme] = useState<ThemeResolu>(themeSysteme);

  // Le réglage clair ou sombre du système est suivi en direct.
  useEffect(() => {
    const requete = window.matchMedia?.(requeteSombre);
    if (!requete) return;
    const suivre = () => definirSysteme(requete.matches ? 'dark' : 'light');
    suivre();
    requete.addEventListener('change', suivre);
    return () => requete.removeEventListener('change', suivre);
  }, []);

  const resolvedTheme: ThemeResolu = theme === 'system' ? systeme : theme;
  useEffect(() => {
    const racine = document.documentElement;
    racine.classList.remove('light', 'dark');
    racine.classList.add(resolvedTheme);
  }, [resolvedTheme]);

  const valeur = useMemo<ContexteTheme>(
    () => ({
      theme,
      resolvedTheme,
      // L'échec d'écriture n'empêche pas le thème choisi de s'appliquer dans la session.
      setTheme: (t) => void definirPreference(t).catch(() => {}),
    }),
    [theme, resolvedTheme, definirPreference],
  );
  return <Contexte.Provider value={valeur}>{children}</Contexte.Provider>;
}

export function useTheme(): ContexteTheme {
  const c = useContext(Contexte);
  if (!c) throw new Error("useTheme doit être consommé à l'intérieur de ThemeProvider");
  return c;
}
