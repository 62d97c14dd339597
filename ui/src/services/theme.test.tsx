import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { definirTransport, recevoirEvenement } from '../pont/pont';
import { ThemeProvider, useTheme } from './theme';

// Réglage du système simulé, que le test peut basculer.
function systeme(sombre: boolean) {
  const ecouteurs = new Set<() => void>();
  const requete = {
    matches: sombre,
    addEventListener: (_: string, e: () => void) => ecouteurs.add(e),
    removeEventListener: (_: string, e: () => void) => ecouteurs.delete(e),
  };
  vi.spyOn(window, 'matchMedia').mockReturnValue(requete as unknown as MediaQueryList);
  return (s: boolean) => {
    requete.matches = s;
    ecouteurs.forEach((e) => e());
  };
}

function preferenceStockee(valeur: unknown) {
  definirTransport({
    envoyer: async (texte) => {
      const { commande } = JSON.parse(texte);
      if (commande === 'preferences.lire') return JSON.stringify({ ok: valeur });
      return JSON.stringify({ erreur: { type: 'ErreurAcces', code: 'COMMANDE_INCONNUE', message: 'inconnue' } });
    },
  });
}

const classes = () => document.documentElement.className;
let ctx: ReturnType<typeof useTheme>;
function Lecteur() {
  ctx = useTheme();
  return null;
}

describe('thème', () => {
  afterEach(() => {
    definirTransport(null);
    vi.restoreAllMocks();
    delete document.documentElement.dataset.theme;
    document.documentElement.className = '';
  });

  it('« system » suit le réglage du système en direct ; « light » ne le suit pas', async () => {
    const basculer = systeme(false);
    preferenceStockee('system');
    render(<ThemeProvider><Lecteur /></ThemeProvider>);
    await vi.waitFor(() => expect(ctx.theme).toBe('system'));
    expect(classes()).toBe('light');
    act(() => basculer(true));
    expect(classes()).toBe('dark');
    // Choisir un thème l'applique même si l'écriture échoue.
    act(() => ctx.setTheme('light'));
    expect(classes()).toBe('light');
    act(() => basculer(false));
    act(() => basculer(true));
    expect(classes()).toBe('light');
  });

  it('part du clair, prend la valeur stockée, puis suit un autre écrivain', async () => {
    systeme(false);
    preferenceStockee('dark');
    render(<ThemeProvider><Lecteur /></ThemeProvider>);
    expect(ctx.theme).toBe('light');
    await vi.waitFor(() => expect(classes()).toBe('dark'));
    act(() => recevoirEvenement(JSON.stringify({ evenement: 'preferences.changement', donnees: { cle: 'theme', valeur: 'light' } })));
    expect(classes()).toBe('light');
  });

  it('sans magasin de préférences, le thème reste clair', async () => {
    systeme(true);
    definirTransport({ envoyer: async () => JSON.stringify({ erreur: { type: 'ErreurAcces', message: 'inconnue' } }) });
    render(<ThemeProvider><Lecteur /></ThemeProvider>);
    await act(async () => {});
    expect(ctx.resolvedTheme).toBe('light');
  });

  it('refuse l’usage hors de son fournisseur', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Lecteur />)).toThrow("useTheme doit être consommé à l'intérieur de ThemeProvider");
  });

  // La page arrive avec le thème que le cœur y a posé : du montage à la
  // réponse du magasin, la racine ne porte jamais l'autre thème (pas
  // d'éclair clair au lancement pour qui travaille en sombre).
  it.each([
    { servi: 'dark', classe: 'dark', stocke: 'dark', sombre: false, attendu: 'dark' },
    { servi: 'system', classe: 'dark', stocke: 'system', sombre: true, attendu: 'dark' },
    { servi: 'light', classe: 'light', stocke: 'light', sombre: true, attendu: 'light' },
    { servi: 'system', classe: 'light', stocke: 'system', sombre: false, attendu: 'light' },
  ])('page servie « $servi » ($classe) : la racine reste en $attendu', async ({ servi, classe, stocke, sombre, attendu }) => {
    systeme(sombre);
    preferenceStockee(stocke);
    const racine = document.documentElement;
    racine.dataset.theme = servi;
    racine.className = classe;
    const vues: string[] = [];
    const observateur = new MutationObserver(() => vues.push(racine.className));
    observateur.observe(racine, { attributes: true, attributeFilter: ['class'] });
    render(<ThemeProvider><Lecteur /></ThemeProvider>);
    expect(ctx.theme).toBe(servi);
    await vi.waitFor(() => expect(ctx.theme).toBe(stocke));
    await act(async () => {});
    observateur.disconnect();
    expect(racine.className).toBe(attendu);
    expect(vues.every((v) => v === attendu)).toBe(true);
  });

  it('une valeur servie inconnue compte pour le clair', () => {
    systeme(true);
    preferenceStockee(null);
    document.documentElement.dataset.theme = 'noir';
    render(<ThemeProvider><Lecteur /></ThemeProvider>);
    expect(ctx.theme).toBe('light');
  });
});
