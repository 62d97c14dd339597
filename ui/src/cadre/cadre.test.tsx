import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { segmentEcran } from './BarreMenus';
import { cibleSaisie } from './FenetreRaccourcis';
import { useFenetres } from './fenetres';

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

  it('useFenetres hors de son fournisseur échoue avec son message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Hors() {
      useFenetres();
      return null;
    }
    expect(() => render(<Hors />)).toThrow('useFenetres doit etre consomme sous <FenetresProvider>.');
    vi.restoreAllMocks();
  });
});
