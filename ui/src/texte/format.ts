// Écriture française des nombres montrés à l'utilisateur. Même règle que le
// cœur (core/texte/format_fr.h), tenue par tests/vectors/format_fr.json.

// U+00A0 : jamais une espace ordinaire ni une espace fine.
export const espaceInsecable = '\u00a0';

function chiffresArrondis(valeurAbsolue: number, decimales: number): string {
  // toFixed arrondit sur la valeur binaire exacte, égalités en s'éloignant de
  // zéro ; au-delà de 1e21 il passerait en notation exponentielle, alors que
  // la valeur, entière à cette taille, s'écrit exactement par BigInt.
  if (valeurAbsolue < 1e21) return valeurAbsolue.toFixed(decimales);
  return BigInt(valeurAbsolue).toString() + (decimales > 0 ? '.' + '0'.repeat(decimales) : '');
}

export function formaterNombre(valeur: number, decimales = 2): string {
  if (!Number.isFinite(valeur)) return '-';
  // Le formatage n'échoue jamais : des décimales hors de la plage de toFixed
  // sont ramenées à cette plage.
  const d = Math.min(100, Math.max(0, Math.trunc(decimales) || 0));
  const [entier, fraction] = chiffresArrondis(Math.abs(valeur), d).split('.');
  const groupe = entier.replace(/\B(?=(\d{3})+(?!\d))/g, espaceInsecable);
  // Une valeur négative arrondie à zéro garde son signe (-0,00) ; -0 non.
  return (valeur < 0 ? '-' : '') + groupe + (fraction === undefined ? '' : ',' + fraction);
}

export function formaterPourcent(fraction: number, decimales = 2): string {
  return formaterNombre(fraction * 100, decimales) + espaceInsecable + '%';
}

export function formaterAvecUnite(valeur: number, unite: string, decimales = 1): string {
  return formaterNombre(valeur, decimales) + espaceInsecable + unite;
}

// Seuils 0,95 et 0,095 plutôt que 1 et 0,1 : une valeur qui s'affiche déjà
// 1,0 (ou 0,10) une fois arrondie se lit comme de cet ordre.
export function decimalesAdaptees(valeur: number): 0 | 1 | 2 | 3 {
  const a = Math.abs(valeur);
  if (a === 0) return 0;
  if (a >= 0.95) return 1;
  if (a >= 0.095) return 2;
  return 3; // y compris NaN
}

// Chaque point entre deux chiffres devient une virgule, sans chevauchement :
// "1.2.3" donne "1,2.3".
export function virguleDecimale(texte: string): string {
  return texte.replace(/(\d)\.(\d)/g, '$1,$2');
}

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

/** Heure locale à la française : 14:05, ou 14:05:09 avec les secondes. */
export function formaterHeure(instant: Date, secondes = false): string {
  const hm = `${deuxChiffres(instant.getHours())}:${deuxChiffres(instant.getMinutes())}`;
  return secondes ? `${hm}:${deuxChiffres(instant.getSeconds())}` : hm;
}

/** Date locale courte : JJ/MM/AAAA. */
export function formaterDateCourte(instant: Date): string {
  return `${deuxChiffres(instant.getDate())}/${deuxChiffres(instant.getMonth() + 1)}/${instant.getFullYear()}`;
}
