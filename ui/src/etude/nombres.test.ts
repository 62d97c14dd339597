import { describe, expect, it } from 'vitest';
import { lireDecimal, nombreDepuisTexte, pointSurLeGlobe, texteCoordonnee } from './nombres';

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

// Latitude et longitude tapées : un blanc arrête la lecture comme une
// seconde virgule, au lieu de coller deux nombres (« 9 8 » ne vaut pas 98).
describe('coordonnée tapée et point posable', () => {
  it.each([
    ['9,8459', '-9,7115', 9.8459, true],
    ['9.8459', '-9.7115', 9.8459, true],
    ['9,8 N', '-9,7', 9.8, true],
    ['9,8,4', '-9,7', 9.8, true],
    ['9 8', '-9,7', 9, true],
    ['90', '-180', 90, true],
    ['91', '-9,7', 91, false],
    ['9,8', '180,5', 9.8, false],
    ['abc', '-9,7', Number.NaN, false],
    ['', '-9,7', Number.NaN, false],
    ['1e999', '-9,7', Number.POSITIVE_INFINITY, false],
  ])('« %s » et « %s »', (lat, lon, lue, posable) => {
    expect(nombreDepuisTexte(lat)).toBe(lue);
    expect(pointSurLeGlobe(nombreDepuisTexte(lat), nombreDepuisTexte(lon))).toBe(posable);
  });
});

describe('écritures courtes', () => {
  it('coordonnée : valeur absolue et hémisphère, zéro du côté positif', () => {
    expect(texteCoordonnee(-9.7, 'E', 'O')).toBe('9,7° O');
    expect(texteCoordonnee(10.25, 'N', 'S')).toBe('10,3° N');
    expect(texteCoordonnee(0, 'N', 'S')).toBe('0,0° N');
    expect(texteCoordonnee(-14.12874, 'E', 'O', 4)).toBe('14,1287° O');
  });
});
