import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { definirTransport } from '../pont/pont';
import { ObservateurEssai, redimensionner } from '../../tests/observateur';
import { FigureCoeur, Legende } from './figures';

type Appel = { commande: string; args: Record<string, unknown> };
let appels: Appel[];
let reponses: Record<string, (args: Record<string, unknown>) => unknown>;

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', ObservateurEssai);
  appels = [];
  reponses = {};
  definirTransport({
    envoyer: async (texte) => {
      const { commande, args } = JSON.parse(texte) as Appel;
      appels.push({ commande, args });
      const r = reponses[commande];
      return JSON.stringify(r ? { ok: r(args) } : { erreur: { type: 'Error', message: `inconnue : ${commande}` } });
    },
  });
});
afterEach(() => {
  definirTransport(null);
  vi.unstubAllGlobals();
});

function envelopper(enfant: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return (
    <QueryClientProvider client={client}>{enfant}</QueryClientProvider>
  );
}

const figure = (largeur: number) => ({
  svg: [`<svg width="${largeur}" height="20" role="img" aria-label="Essai"><rect width="5" height="5" fill="var(--fig-seq-3)"/></svg>`],
  legende: [{ cle: 'a', marque: 'tirets', couleur: 'var(--foreground)', libelle: 'Cible' }],
  note: 'Une note.',
  largeurMax: 760,
  extensible: false,
});

describe('figures du cœur', () => {
  it('insère le dessin en SVG en ligne, avec sa légende et sa note', async () => {
    reponses['figures.dessiner'] = (a) => figure(a.largeur as number);
    const { container } = render(envelopper(<FigureCoeur source={{ type: 'climatologie', poignee: 'p' }} />));
    await screen.findByRole('img', { name: 'Essai' });
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('svg rect')?.getAttribute('fill')).toBe('var(--fig-seq-3)');
    expect(screen.getByText('Cible')).toBeInTheDocument();
    expect(screen.getByText('Une note.')).toBeInTheDocument();
    // À l'écran, une figure ne s'exporte pas : aucun bouton sous elle.
    expect(screen.queryByRole('button')).toBeNull();
    // Dessinée d'emblée à la largeur mesurée du bloc, pas à la largeur initiale.
    expect(appels).toEqual([{ commande: 'figures.dessiner', args: { figure: { type: 'climatologie', poignee: 'p' }, largeur: 600 } }]);
  });

  it('redemande la figure une fois la nouvelle largeur posée, pas à chaque mesure', async () => {
    reponses['figures.dessiner'] = (a) => figure(a.largeur as number);
    render(envelopper(<FigureCoeur source={{ type: 'x' }} initiale={560} />));
    await waitFor(() => expect(appels).toHaveLength(1));
    act(() => {
      redimensionner(500.4);
      redimensionner(0); // bloc caché : ignoré
      redimensionner(480.6);
    });
    await waitFor(() => expect(appels).toHaveLength(2));
    expect(appels.map((a) => a.args.largeur)).toEqual([600, 481]);
  });

  it('les marqueurs de légende sont décoratifs', () => {
    const { container } = render(
      <Legende
        entrees={[
          { cle: 'a', marque: 'carre', couleur: 'var(--fig-seq-3)', libelle: 'Moyenne' },
          { cle: 'b', marque: 'anneau', couleur: 'currentColor', libelle: 'Retenue' },
          { cle: 'c', marque: 'croix', couleur: 'currentColor', libelle: 'Optimum' },
        ]}
      />,
    );
    expect(container.querySelectorAll('[aria-hidden=true]')).toHaveLength(3);
    expect(screen.getAllByRole('listitem').map((e) => e.textContent)).toEqual(['Moyenne', 'Retenue', 'Optimum']);
  });
});
