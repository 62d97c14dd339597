import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRouter, RouterProvider } from '@tanstack/react-router';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { definirTransport } from '../pont/pont';
import { routeTree } from '../routes';
import { ThemeProvider } from './theme';

// Cœur simulé : la fermeture de la fenêtre échoue, le reste répond null.
function coeur() {
  const appels: { commande: string; args: Record<string, unknown> }[] = [];
  definirTransport({
    envoyer: async (texte) => {
      const r = JSON.parse(texte);
      appels.push(r);
      if (r.commande === 'fenetre.fermer')
        return JSON.stringify({ erreur: { type: 'Error', code: '', message: 'Aucune fenêtre à fermer.' } });
      return JSON.stringify({ ok: null });
    },
  });
  return appels;
}

async function monter(chemin = '/') {
  const router = createRouter({ routeTree, history: createMemoryHistory({ initialEntries: [chemin] }) });
  render(
    <QueryClientProvider client={new QueryClient()}>
      <ThemeProvider>
        <RouterProvider router={router} />
      </ThemeProvider>
    </QueryClientProvider>,
  );
  await screen.findByRole('menubar');
}

async function ouvrir(menu: string) {
  await userEvent.click(screen.getByRole('menuitem', { name: menu }));
  return screen.findByRole('menu');
}

describe('bandeau de menus', () => {
  afterEach(() => definirTransport(null));

  it('un échec de « Quitter » se voit en notification et s’inscrit au journal ; la fenêtre reste', async () => {
    const appels = coeur();
    await monter();
    const menu = await ouvrir('Fichier');
    expect(within(menu).getByRole('menuitem', { name: /Enregistrer/ })).toHaveAttribute('data-disabled');
    await userEvent.click(within(menu).getByRole('menuitem', { name: /Quitter/ }));
    const alerte = await screen.findByRole('alert');
    expect(alerte).toHaveTextContent('La fenêtre n\'a pas pu se fermer.');
    expect(alerte).toHaveTextContent('Aucune fenêtre à fermer.');
    expect(appels.find((a) => a.commande === 'journal.ajouter')?.args).toEqual({
      niveau: 'erreur',
      source: 'Application',
      message: 'La fenêtre n\'a pas pu se fermer.',
      detail: 'Aucune fenêtre à fermer.',
    });
  });

  it('les entrées d’Aide ouvrent la fenêtre système et les raccourcis', async () => {
    coeur();
    await monter('/pv-particulier');
    expect(screen.getByRole('navigation', { name: 'Emplacement' })).toHaveTextContent('Photovoltaïque autonome');
    await userEvent.click(within(await ouvrir('Aide')).getByRole('menuitem', { name: 'Journal de session' }));
    expect(await screen.findByRole('dialog')).toHaveTextContent('Journal de session');
    await userEvent.keyboard('{Escape}');
    await userEvent.click(within(await ouvrir('Aide')).getByRole('menuitem', { name: /Raccourcis clavier/ }));
    expect(await screen.findByRole('dialog')).toHaveTextContent('Fermer une fenêtre ou la palette');
  });
});
