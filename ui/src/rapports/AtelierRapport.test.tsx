import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installerFauxCoeur } from '../../tests/baseEssai';
import { definirTransport } from '../pont/pont';
import { AtelierRapport, delaiApercuMs } from './AtelierRapport';
import type { BriqueRapport, ProjectionRapport } from '../pont/commandes';

beforeAll(() => {
  // jsdom ne fabrique pas d'URL d'objet : une par appel suffit à l'essai.
  let n = 0;
  URL.createObjectURL ??= () => `blob:essai-${++n}`;
  URL.revokeObjectURL ??= () => undefined;
});
afterEach(() => definirTransport(null));

const brique = (id: string, actif = true): BriqueRapport => ({
  id,
  nature: 'libre',
  cle: null,
  actif,
  source: 'figee',
  mode: 'simple',
  titre: `Bloc ${id}`,
  contenu: '',
});

function projection(briques: BriqueRapport[]): ProjectionRapport {
  return {
    briques,
    miseEnPage: { format: 'a4', margeCm: 2, taillePt: 10, entete: '', pied: '', preambuleTypst: null },
    images: [],
    nomEtude: 'Boffa Centre',
    avecResultat: true,
  };
}

// Des pages publiées par le cœur, désignées par leurs empreintes.
const publiees = (...empreintes: string[]) => ({ pages: empreintes.map((e) => ({ id: `${e}.svg`, empreinte: e })) });

// Un faux cœur dont chaque aperçu attend que l'essai lui donne sa réponse.
function monter() {
  let briques = [brique('libre-1'), brique('libre-2')];
  const apercus: ((r: unknown) => void)[] = [];
  const journal = installerFauxCoeur({
    'rapport.ouvrir': () => projection(briques),
    'rapport.operation': (args) => {
      if (args.nom === 'basculer') briques = briques.map((b) => (b.id === args.id ? { ...b, actif: !b.actif } : b));
      if (args.nom === 'figer') briques = briques.map((b) => (b.id === args.id ? { ...b, contenu: String(args.contenu) } : b));
      return projection(briques);
    },
    'rapport.apercu': () => new Promise((r) => apercus.push(r)),
  });
  render(<AtelierRapport onFermer={() => undefined} />);
  const pages = () => document.querySelectorAll('[data-page-apercu]').length;
  const appels = (c: string) => journal.filter((e) => e.commande === c).length;
  return { apercus, pages, appels };
}

describe('aperçu de l’atelier', () => {
  it('la réponse d’une compilation plus ancienne ne remplace jamais les pages plus récentes', async () => {
    const a = monter();
    await waitFor(() => expect(a.apercus).toHaveLength(1), { timeout: 2000 });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Bloc libre-2' }));
    await waitFor(() => expect(a.apercus).toHaveLength(2), { timeout: 2000 });
    await act(async () => a.apercus[1](publiees('a1', 'a2')));
    expect(a.pages()).toBe(2);
    await act(async () => a.apercus[0](publiees('b1')));
    expect(a.pages()).toBe(2);
    await act(async () => a.apercus[0]({ erreur: 'trop tard' }));
    expect(document.querySelector('[data-erreur-apercu]')).toBeNull();
  });

  it('un échec après un bon aperçu garde les bonnes pages sous la ligne d’erreur', async () => {
    const a = monter();
    await waitFor(() => expect(a.apercus).toHaveLength(1), { timeout: 2000 });
    await act(async () => a.apercus[0](publiees('a1', 'a2', 'a3')));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Bloc libre-1' }));
    await waitFor(() => expect(a.apercus).toHaveLength(2), { timeout: 2000 });
    await act(async () => a.apercus[1]({ erreur: 'error: unknown variable: x' }));
    expect(screen.getByText(/Aperçu impossible : error: unknown variable: x/)).toBeTruthy();
    expect(a.pages()).toBe(3);
  });

  it('les pages sont des images servies par le cœur ; une page inchangée garde son image', async () => {
    const a = monter();
    await waitFor(() => expect(a.apercus).toHaveLength(1), { timeout: 2000 });
    await act(async () => a.apercus[0](publiees('a1', 'a2', 'a3')));
    const avant = [...document.querySelectorAll<HTMLImageElement>('[data-page-apercu]')];
    expect(avant.map((i) => i.getAttribute('src'))).toEqual(['/apercu/a1.svg', '/apercu/a2.svg', '/apercu/a3.svg']);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Bloc libre-1' }));
    await waitFor(() => expect(a.apercus).toHaveLength(2), { timeout: 2000 });
    await act(async () => a.apercus[1](publiees('a1', 'b2')));
    const apres = [...document.querySelectorAll<HTMLImageElement>('[data-page-apercu]')];
    expect(apres.map((i) => i.getAttribute('src'))).toEqual(['/apercu/a1.svg', '/apercu/b2.svg']);
    expect(apres[0]).toBe(avant[0]);
    expect(apres[1]).not.toBe(avant[1]);
  });

  it('l’ouverture ne compile rien avant le délai de l’aperçu', async () => {
    vi.useFakeTimers();
    try {
      const a = monter();
      // L'atelier s'ouvre sur l'état que rend le cœur.
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(screen.getByText('Bloc libre-1')).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(delaiApercuMs - 1));
      expect(a.appels('rapport.apercu')).toBe(0);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(a.appels('rapport.apercu')).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('une frappe continue ne compile qu’une fois, après la dernière touche', async () => {
    const a = monter();
    await waitFor(() => expect(a.apercus).toHaveLength(1), { timeout: 2000 });
    fireEvent.click(screen.getByText('Bloc libre-1'));
    const champ = await screen.findByPlaceholderText(/Saisissez le texte/);
    for (const texte of ['N', 'No', 'Not', 'Note']) {
      fireEvent.change(champ, { target: { value: texte } });
      await act(() => new Promise((r) => setTimeout(r, 150)));
    }
    expect(a.appels('rapport.apercu')).toBe(1);
    await waitFor(() => expect(a.appels('rapport.apercu')).toBe(2), { timeout: 2000 });
    await act(() => new Promise((r) => setTimeout(r, 600)));
    expect(a.appels('rapport.apercu')).toBe(2);
    expect(a.appels('rapport.operation')).toBe(4);
  });
});
