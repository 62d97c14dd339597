// Textes d'une ligne de la liste des études : coordonnées et date de
// modification, à la française.
import { espaceInsecable, formaterDateCourte, formaterHeure, formaterNombre } from '../texte/format';
import { traducteur } from '../texte/catalogue';

/** « 9,5372° N, 13,6773° O » ; vide quand une coordonnée manque. */
export function texteCoordonneesEtude(latitude: number | null, longitude: number | null): string {
  if (latitude === null || longitude === null) return '';
  const lat = `${formaterNombre(Math.abs(latitude), 4)}°${espaceInsecable}${latitude >= 0 ? 'N' : 'S'}`;
  const lon = `${formaterNombre(Math.abs(longitude), 4)}°${espaceInsecable}${longitude >= 0 ? 'E' : 'O'}`;
  return `${lat}, ${lon}`;
}

const minuitLocal = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

/**
 * « Aujourd'hui 14:05 », « Hier 23:50 », sinon « 12/03/2026 14:05 » ; un texte
 * qui n'est pas une date est rendu tel quel. Les jours se comptent entre
 * minuits locaux, arrondis (un passage à l'heure d'été fait 23 h).
 */
export function texteDateModification(modifieLe: string, maintenant: Date = new Date()): string {
  const instant = new Date(modifieLe);
  if (Number.isNaN(instant.getTime())) return modifieLe;
  const t = traducteur('accueil');
  const heure = formaterHeure(instant);
  const jours = Math.round((minuitLocal(maintenant) - minuitLocal(instant)) / 86_400_000);
  if (jours === 0) return t('etudes.aujourdhui', { heure });
  if (jours === 1) return t('etudes.hier', { heure });
  return `${formaterDateCourte(instant)} ${heure}`;
}
