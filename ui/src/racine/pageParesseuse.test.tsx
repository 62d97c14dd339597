import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { pageParesseuse, texteEchecChargement } from './pageParesseuse';

describe('chargement du code d’une page', () => {
  it('un échec montre une erreur en français ; « Réessayer » recharge sans recharger l’interface', async () => {
    let essais = 0;
    const Page = pageParesseuse(async () => {
      essais++;
      if (essais === 1) throw new TypeError('Importing a module script failed.');
      return { Ecran: () => <p>écran chargé</p> };
    }, 'Ecran');
    // Le préchargement du routeur ne rejette jamais : le routeur n'affiche pas son propre écran d'erreur.
    await expect(Page.preload()).resolves.toBeUndefined();
    render(<Page />);
    expect(screen.getByRole('alert')).toHaveTextContent(texteEchecChargement);
    await userEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(await screen.findByText('écran chargé')).toBeInTheDocument();
    expect(essais).toBe(2);
  });

  it('le code n’est chargé qu’une fois, préchargé ou non', async () => {
    let essais = 0;
    const Page = pageParesseuse(async () => {
      essais++;
      return { Ecran: () => <p>ok</p> };
    }, 'Ecran');
    const a = Page.preload();
    render(<Page />);
    await act(() => a);
    expect(await screen.findByText('ok')).toBeInTheDocument();
    expect(essais).toBe(1);
  });
});
