import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { demanderConfirmation, HoteConfirmation } from './confirmation';

describe('confirmation globale', () => {
  it('une nouvelle question répond « non » à la précédente ; Entrée à l’ouverture annule', async () => {
    render(<HoteConfirmation />);
    let premiere!: Promise<boolean>;
    act(() => {
      premiere = demanderConfirmation({ titre: 'Un', message: 'm1', confirmer: 'Oui' });
    });
    let seconde!: Promise<boolean>;
    act(() => {
      seconde = demanderConfirmation({ titre: 'Deux', message: 'm2', confirmer: 'Effacer', danger: true });
    });
    await expect(premiere).resolves.toBe(false);
    const dialogue = await screen.findByRole('alertdialog');
    expect(dialogue).toHaveTextContent('Deux');
    expect(screen.getByRole('button', { name: 'Annuler' })).toHaveFocus();
    await userEvent.keyboard('{Enter}');
    await expect(seconde).resolves.toBe(false);
  });

  it('le bouton de confirmation répond « oui »', async () => {
    render(<HoteConfirmation />);
    let reponse!: Promise<boolean>;
    act(() => {
      reponse = demanderConfirmation({ titre: 'T', message: 'm', confirmer: 'Continuer' });
    });
    await userEvent.click(await screen.findByRole('button', { name: 'Continuer' }));
    await expect(reponse).resolves.toBe(true);
  });
});
