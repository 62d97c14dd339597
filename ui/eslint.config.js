// Couches de la vue, du bas vers le haut : socle (texte, pont, référence),
// kit (pièces d'affichage sans savoir d'étude), services (notifications,
// confirmation, journal, fenêtres, actions, thème, préférences), fonctions
// (connexion, études, partage, rapports, système), pages, puis la racine
// (main, routes, montage, mise en page) qui seule assemble le tout. Une couche
// n'importe que ce qui est au-dessous d'elle, et une page n'importe jamais
// une autre page : sinon le kit finit par dépendre d'une étude et un cycle
// entre dossiers rend chaque déplacement coûteux.
import boundaries from 'eslint-plugin-boundaries';
import parseurTs from '@typescript-eslint/parser';

const couches = [
  { type: 'socle', pattern: ['src/texte/**', 'src/pont/**', 'src/reference/**', 'src/theme/**'] },
  { type: 'kit', pattern: ['src/kit/**'] },
  { type: 'services', pattern: ['src/services/**'] },
  { type: 'fonction', pattern: ['src/{connexion,etude,etudes,partage,rapports,systeme}/**'] },
  // Une page par dossier : l'élément capturé est la page elle-même.
  { type: 'page', pattern: ['src/pages/*/**'], capture: ['page'] },
  { type: 'racine', pattern: ['src/racine/**'] },
].map((c) => ({ partialMatch: false, ...c }));

// Chaque couche et celles qu'elle peut importer.
const permis = {
  socle: ['socle'],
  kit: ['socle', 'kit'],
  services: ['socle', 'kit', 'services'],
  fonction: ['socle', 'kit', 'services', 'fonction'],
  page: ['socle', 'kit', 'services', 'fonction'],
  racine: ['socle', 'kit', 'services', 'fonction', 'page', 'racine'],
};

export default [
  {
    files: ['src/**/*.{ts,tsx}'],
    // Les essais montent l'application entière : ils ne sont d'aucune couche.
    ignores: ['src/**/*.test.{ts,tsx}'],
    languageOptions: { parser: parseurTs, ecmaVersion: 'latest', sourceType: 'module' },
    plugins: { boundaries },
    settings: {
      'boundaries/elements': couches,
      'boundaries/include': ['src/**/*'],
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.json'] } },
    },
    rules: {
      'boundaries/dependencies': [
        2,
        {
          default: 'disallow',
          policies: [
            ...Object.entries(permis).map(([type, cibles]) => ({
              from: { element: { type } },
              allow: { to: { element: { types: cibles } } },
            })),
            // Une page importe ses propres fichiers, jamais ceux d'une autre page.
            {
              from: { element: { type: 'page' } },
              allow: { to: { element: { type: 'page', captured: { page: '{{ from.element.captured.page }}' } } } },
            },
          ],
        },
      ],
      // Tout fichier de src/ appartient à une couche.
      'boundaries/no-unknown-files': 2,
    },
  },
];
