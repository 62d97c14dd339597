import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { segmentEcran } from './BarreMenus';
import { cibleSaisie, FenetreRaccourcis } from './FenetreRaccourcis';
import { FenetresProvider, useFenetres, type ContexteFenetres } from '../services/fenetres';

describe('cadre', () => {
  it.each([
    ['/', null],
    ['/parcours', 'parcours'],
    ['/pv-particulier/x/y', 'pv-particulier'],
    ['/inconnu', 'inconnu'],
  ])('segmentEcran(%s) = %s', (chemin, attendu) => {
    expect(segmentEcran(chemin)).toBe(attendu);
  });

  it('« ? » est une frappe dans les champs, les zones de texte et le contenu éditable', () => {
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    Object.defineProperty(editable, 'isContentEditable', { value: true });
    for (const e of [document.createElement('input'), document.createElement('textarea'), editable])
      expect(cibleSaisie(e)).toBe(true);
    expect(cibleSaisie(document.createElement('button'))).toBe(false);
    expect(cibleSaisie(document.body)).toBe(false);
  });

  it('« ? » ouvre la fenêtre des raccourcis par son propre écouteur, sans le bandeau ; dans un champ, il s’écrit', async () => {
    render(
      <>
        <FenetreRaccourcis />
        <input aria-label="Nom" />
      </>,
    );
    const champ = screen.getByLabelText('Nom');
    await userEvent.type(champ, '?');
    expect(champ).toHaveValue('?');
    expect(screen.queryByRole('dialog')).toBeNull();
    champ.blur();
    await userEvent.keyboard('?');
    expect(await screen.findByRole('dialog')).toHaveTextContent('Afficher cette liste');
  });

  it('useFenetres hors de son fournisseur échoue avec son message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Hors() {
      useFenetres();
      return null;
    }
    expect(() => render(<Hors />)).toThrow('useFenetres doit etre consomme sous <FenetresProvider>.');
    vi.restoreAllMocks();
  });

  it('un panneau ouvert une fois par un effet reste fermé quand on le ferme', () => {
    let contexte: ContexteFenetres | null = null;
    function Garde() {
      const { ouvrir } = useFenetres();
      useEffect(() => ouvrir('parametres'), [ouvrir]);
      return null;
    }
    function Hote() {
      contexte = useFenetres();
      return <span data-testid="ouverte">{contexte.ouverte ?? 'aucune'}</span>;
    }
    render(
      <FenetresProvider>
        <Garde />
        <Hote />
      </FenetresProvider>,
    );
    expect(screen.getByTestId('ouverte')).toHaveTextContent('parametres');
    act(() => contexte!.fermer());
    expect(screen.getByTestId('ouverte')).toHaveTextContent('aucune');
  });
});
