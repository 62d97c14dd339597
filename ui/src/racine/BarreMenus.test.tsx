import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { coeurSimule, monterApplication, refus } from '../../tests/coeur';

// Cœur simulé : la fermeture de la fenêtre échoue.
function coeur() {
  return coeurSimule({ 'fenetre.fermer': refus({ type: 'Error', code: '', message: 'Aucune fenêtre à fermer.' }) })
    .appels;
}

async function monter(chemin = '/') {
  monterApplication(chemin);
  await screen.findByRole('menubar');
}

async function ouvrir(menu: string) {
  await userEvent.click(screen.getByRole('menuitem', { name: menu }));
  return screen.findByRole('menu');
}

describe('bandeau de menus', () => {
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
