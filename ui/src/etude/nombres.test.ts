import { describe, expect, it } from 'vitest';
import { formaterUneDecimale, lireDecimal, texteCoordonnee } from './nombres';

describe('lecture d’un décimal tapé', () => {
  it.each([
    ['1 234,5', { type: 'valeur', valeur: 1234.5 }],
    ['1\u00a0234,5', { type: 'valeur', valeur: 1234.5 }],
    ['1\u202f234,5', { type: 'valeur', valeur: 1234.5 }],
    [' 12.75 ', { type: 'valeur', valeur: 12.75 }],
    [',5', { type: 'valeur', valeur: 0.5 }],
    ['-0,5', { type: 'valeur', valeur: -0.5 }],
    ['1,5,3', { type: 'valeur', valeur: 1.5 }],
    ['12,5 kW', { type: 'valeur', valeur: 12.5 }],
    ['2,5e3', { type: 'valeur', valeur: 2500 }],
    ['', { type: 'efface' }],
    [' \u00a0\t', { type: 'efface' }],
    ['kW', { type: 'ignore' }],
    ['-', { type: 'ignore' }],
    ['Infinity', { type: 'ignore' }],
    ['1e999', { type: 'ignore' }],
  ])('« %s »', (texte, attendu) => {
    expect(lireDecimal(texte)).toEqual(attendu);
  });
});

describe('écritures courtes', () => {
  it('une décimale exactement, groupes séparés par U+00A0', () => {
    expect(formaterUneDecimale(12)).toBe('12,0');
    expect(formaterUneDecimale(12345.67)).toBe('12\u00a0345,7');
  });

  it('coordonnée : valeur absolue et hémisphère, zéro du côté positif', () => {
    expect(texteCoordonnee(-9.7, 'E', 'O')).toBe('9,7° O');
    expect(texteCoordonnee(10.25, 'N', 'S')).toBe('10,3° N');
    expect(texteCoordonnee(0, 'N', 'S')).toBe('0,0° N');
    expect(texteCoordonnee(-14.12874, 'E', 'O', 4)).toBe('14,1287° O');
  });
});
