import type { SousPrefecture } from '../pont/commandes';
// Ce que montre le sélecteur de sous-préfecture, tiré de la base projetée par
// le cœur et de la réponse de sa recherche : l'arbre des régions, les lignes
// du tableau dans leur ordre, et les déplacements au clavier.

export type ColonneTri = 'nom' | 'prefecture' | 'ghiBrut' | 'ghiCale' | 'p90' | 'confiance';
export type Tri = { colonne: ColonneTri; croissant: boolean };
export type FiltreArbre = { region: string | null; prefecture: string | null };

export const aucunFiltre: FiltreArbre = { region: null, prefecture: null };

const collation = new Intl.Collator('fr');

export type BrancheArbre = { region: string; compte: number; prefectures: { prefecture: string; compte: number }[] };

/** Les régions dans l'ordre alphabétique français, chacune avec ses préfectures et leurs comptes. */
export function arbreRegions(sps: readonly SousPrefecture[]): BrancheArbre[] {
  const regions = new Map<string, Map<string, number>>();
  for (const sp of sps) {
    let prefectures = regions.get(sp.region);
    if (!prefectures) regions.set(sp.region, (prefectures = new Map()));
    prefectures.set(sp.prefecture, (prefectures.get(sp.prefecture) ?? 0) + 1);
  }
  return [...regions]
    .map(([region, prefectures]) => ({
      region,
      compte: [...prefectures.values()].reduce((a, b) => a + b, 0),
      prefectures: [...prefectures]
        .map(([prefecture, compte]) => ({ prefecture, compte }))
        .sort((a, b) => collation.compare(a.prefecture, b.prefecture)),
    }))
    .sort((a, b) => collation.compare(a.region, b.region));
}

const cleTexte: Partial<Record<ColonneTri, (sp: SousPrefecture) => string>> = {
  nom: (sp) => sp.nom,
  prefecture: (sp) => `${sp.prefecture} ${sp.nom}`,
  confiance: (sp) => sp.confianceGhi,
};
const cleNombre: Partial<Record<ColonneTri, (sp: SousPrefecture) => number>> = {
  ghiBrut: (sp) => sp.moyenneBrute,
  ghiCale: (sp) => sp.moyenneCalee,
  p90: (sp) => sp.ghiP90An,
};

function comparateur(colonne: ColonneTri): (a: SousPrefecture, b: SousPrefecture) => number {
  const texte = cleTexte[colonne];
  if (texte) return (a, b) => collation.compare(texte(a), texte(b));
  const nombre = cleNombre[colonne]!;
  return (a, b) => nombre(a) - nombre(b);
}

/**
 * Les lignes montrées : celles que la recherche garde (toutes sans
 * recherche), dans la région et la préfecture du filtre ; par rang de
 * pertinence tant qu'aucun tri n'est choisi pendant une recherche, sinon par
 * la colonne de tri (le nom par défaut). Le tri est stable : à égalité,
 * l'ordre de la base (ou de la pertinence) tient.
 */
export function lignesMontrees(
  sps: readonly SousPrefecture[],
  recherche: readonly string[] | null,
  filtre: FiltreArbre,
  tri: Tri | null,
): SousPrefecture[] {
  let lignes: SousPrefecture[];
  if (recherche) {
    const parCode = new Map(sps.map((sp) => [sp.pcode, sp]));
    lignes = recherche.flatMap((pcode) => parCode.get(pcode) ?? []);
  } else lignes = [...sps];
  lignes = lignes.filter(
    (sp) =>
      (filtre.region === null || sp.region === filtre.region) &&
      (filtre.prefecture === null || sp.prefecture === filtre.prefecture),
  );
  const triEffectif = triApplique(recherche !== null, tri);
  if (!triEffectif) return lignes;
  const comparer = comparateur(triEffectif.colonne);
  return lignes.sort(triEffectif.croissant ? comparer : (a, b) => comparer(b, a));
}

/** Le tri en vigueur : aucun pendant une recherche sans tri choisi (ordre de pertinence), le nom par défaut sinon. */
export function triApplique(rechercheActive: boolean, tri: Tri | null): Tri | null {
  return tri ?? (rechercheActive ? null : { colonne: 'nom', croissant: true });
}

/** Un clic sur un en-tête : cette colonne en ordre croissant, ou renversée si c'était déjà elle. */
export function triSuivant(tri: Tri | null, colonne: ColonneTri): Tri {
  return tri?.colonne === colonne ? { colonne, croissant: !tri.croissant } : { colonne, croissant: true };
}

export const pasPage = 15;

/** Index atteint par un déplacement, borné à la première et à la dernière ligne ; -1 sans ligne. */
export function indexDeplace(index: number, pas: number, nombre: number): number {
  if (nombre === 0) return -1;
  return Math.min(nombre - 1, Math.max(0, index + pas));
}
