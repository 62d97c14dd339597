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
});
