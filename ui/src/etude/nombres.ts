// Lecture des nombres tapés dans les formulaires d'étude, et les petites
// écritures que ces formulaires partagent. L'écriture passe toujours par le
// formateur français (groupes séparés par U+00A0, sauf `formaterUneDecimale`),
// jamais par Intl.
import { espaceInsecable, formaterNombre } from '../texte/format';

export type ResultatLectureDecimal =
  | { type: 'efface' }
  | { type: 'valeur'; valeur: number }
  | { type: 'ignore' };

/**
 * Lit un décimal français ou à point : les blancs (y compris insécables et
 * fines) sont ôtés, la première virgule devient le point, puis on lit le
 * nombre en tête, de sorte qu'une unité tapée derrière (« 12,5 kW ») ne gêne
 * pas et qu'une seconde virgule arrête la lecture (« 1,5,3 » vaut 1,5).
 */
export function lireDecimal(texte: string): ResultatLectureDecimal {
  const compact = texte.replace(/\s+/gu, '').replace(',', '.');
  if (compact === '') return { type: 'efface' };
  // parseFloat lit exactement le nombre décimal en tête ; « Infinity » et un
  // exposant démesuré donnent une valeur non finie, refusée comme un texte sans nombre.
  const valeur = Number.parseFloat(compact);
  return Number.isFinite(valeur) ? { type: 'valeur', valeur } : { type: 'ignore' };
}

/** Un nombre montré pour la frappe : vide pour null, sinon son texte, premier point changé en virgule. */
export function texteDecimal(x: number | null): string {
  return x === null ? '' : String(x).replace('.', ',');
}

/**
 * Une coordonnée tapée : la première virgule vaut un point, puis le nombre
 * de tête est lu (« 9,8 N » vaut 9,8 ; « 9,8,4 » vaut 9,8). Un texte qui ne
 * commence pas par un nombre donne NaN, qu'aucun point n'accepte.
 */
export function nombreDepuisTexte(texte: string): number {
  return Number.parseFloat(texte.replace(',', '.'));
}

/**
 * Un point que « Poser le point » accepte : latitude dans [−90, 90],
 * longitude dans [−180, 180], bornes comprises (NaN n'y est jamais). Hors du
 * globe, le bouton se grise dès la frappe, avant même que le cœur ne refuse
 * le point.
 */
export function pointSurLeGlobe(latitudeDeg: number, longitudeDeg: number): boolean {
  return Math.abs(latitudeDeg) <= 90 && Math.abs(longitudeDeg) <= 180;
}

/**
 * Exactement une décimale : 12 s'écrit « 12,0 ». Les milliers s'y séparent
 * par l'espace fine insécable (U+202F) de l'écriture française, non par
 * U+00A0 comme les autres nombres montrés.
 */
export function formaterUneDecimale(valeur: number): string {
  return formaterNombre(valeur, 1).replaceAll(espaceInsecable, '\u202f');
}

/**
 * Coordonnée en valeur absolue suivie de son hémisphère : −9,7 avec « E »/« O »
 * donne « 9,7° O » ; zéro prend le suffixe positif.
 */
export function texteCoordonnee(valeur: number, suffixePositif: string, suffixeNegatif: string, decimales = 1): string {
  return `${formaterNombre(Math.abs(valeur), decimales)}° ${valeur < 0 ? suffixeNegatif : suffixePositif}`;
}

/** Largeurs des colonnes des tableaux de définitions des aperçus de partage. */
export const mesureColonnes = { libelle: '215px', valeur: '220px' } as const;
