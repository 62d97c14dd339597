// Tire des jetons de dessin (src/theme/jetons.json) la feuille des propriétés
// de la vue et la table des couleurs de figures du cœur. Les deux fichiers
// produits sont versionnés ; un test de chaque côté vérifie qu'ils suivent la
// source. Usage : node scripts/jetons.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ici = path.dirname(fileURLToPath(import.meta.url));
export const cheminJetons = path.join(ici, '../src/theme/jetons.json');
export const cheminCss = path.join(ici, '../src/theme/jetons.css');
export const cheminCpp = path.join(ici, '../../core/figures/jetons_figures.h');

const familles = ['couleurs', 'ombres', 'figures'];

export function genererCss(jetons) {
  const lignes = (indice) =>
    familles.flatMap((f) => Object.entries(jetons[f]).map(([nom, v]) => `  ${nom}: ${v[indice]};`));
  const communs = Object.entries(jetons.communs).map(([nom, v]) => `  ${nom}: ${v};`);
  return [
    '/* Fichier produit par scripts/jetons.mjs depuis jetons.json : ne pas modifier à la main. */',
    ':root {',
    '  color-scheme: light;',
    ...lignes(0),
    ...communs,
    '}',
    '',
    '.dark {',
    '  color-scheme: dark;',
    ...lignes(1),
    '}',
    '',
  ].join('\n');
}

export function genererEnTeteCpp(jetons) {
  const figures = Object.entries(jetons.figures);
  return [
    '#pragma once',
    '// Fichier produit par ui/scripts/jetons.mjs depuis ui/src/theme/jetons.json :',
    '// ne pas modifier à la main. Les figures exportées pour les rapports portent',
    '// les couleurs du thème clair écrites en toutes lettres, quel que soit le',
    "// thème de l'interface.",
    '#include <array>',
    '#include <optional>',
    '#include <string_view>',
    '',
    'namespace merivo {',
    '',
    'struct JetonFigure {',
    '    std::string_view nom;     // propriété de la feuille de style, "--fig-serie-1"',
    '    std::string_view valeur;  // couleur du thème clair',
    '};',
    '',
    `inline constexpr std::array<JetonFigure, ${figures.length}> jetonsFigures = {{`,
    ...figures.map(([nom, v]) => `    {"${nom}", "${v[0]}"},`),
    '}};',
    '',
    "// La feuille des jetons telle que la vue la charge : l'export des figures lit",
    '// son premier bloc :root (le thème clair) pour écrire les couleurs en toutes lettres.',
    `inline constexpr std::string_view feuilleDeStyle = R"css(${genererCss(jetons)})css";`,
    '',
    '// Couleur claire d\'un jeton de figure ; rien pour un nom inconnu.',
    'inline constexpr std::optional<std::string_view> couleurFigure(std::string_view nom) {',
    '    for (const auto& j : jetonsFigures)',
    '        if (j.nom == nom) return j.valeur;',
    '    return std::nullopt;',
    '}',
    '',
    '}  // namespace merivo',
    '',
  ].join('\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const jetons = JSON.parse(fs.readFileSync(cheminJetons, 'utf8'));
  fs.writeFileSync(cheminCss, genererCss(jetons));
  fs.writeFileSync(cheminCpp, genererEnTeteCpp(jetons));
}
