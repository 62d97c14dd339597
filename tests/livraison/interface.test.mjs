// Ce que la construction de l'interface livre dans le programme : les pages
// de l'application et rien de ce qui ne sert qu'aux tests (pages ou routes
// d'essai, accroches du pilotage automatique, outils des tests de la vue).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const dist = process.env.MERIVO_UI_DIST;

function fichiers(dossier) {
  return fs.readdirSync(dossier, { withFileTypes: true }).flatMap((e) => {
    const chemin = path.join(dossier, e.name);
    return e.isDirectory() ? fichiers(chemin) : [chemin];
  });
}

test('l’interface livrée ne contient aucun code de test', () => {
  assert.ok(dist && fs.existsSync(path.join(dist, 'index.html')), `interface construite introuvable : ${dist}`);
  const tous = fichiers(dist);
  const textes = tous.filter((f) => /\.(js|mjs|css|html|json|map)$/.test(f));
  assert.ok(textes.some((f) => f.endsWith('.js')), 'aucun script livré');
  // Noms de fichiers : ni page d'essai ni fichier de test.
  assert.deepEqual(tous.filter((f) => /essai|\.test\./i.test(path.basename(f))), []);
  const interdits = [
    ['route d’essai', /["'`]\/essai-/],
    ['page d’essai', /data-page=["']?essai|essai-(etude|figures|resultats)/],
    ['accroche du pilotage', /__merivo(Essai|Page)/],
    ['lecture du pilotage automatique', /navigator\.webdriver/],
    ['outils des tests de la vue', /@testing-library|vitest|jsdom|coeurSimule|installerFauxCoeur|ObservateurEssai/],
  ];
  const trouves = [];
  for (const f of textes) {
    const texte = fs.readFileSync(f, 'utf8');
    for (const [nom, motif] of interdits) if (motif.test(texte)) trouves.push(`${path.relative(dist, f)} : ${nom}`);
  }
  assert.deepEqual(trouves, []);
});

// Le premier écran est écrit dans la page avec ses styles : il n'attend ni
// feuille liée ni paquet principal.
test('la page livrée porte le premier écran et ses styles, avant les scripts', () => {
  const page = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  assert.match(page, /<div id="root"><div data-garde="verification" class="([^"]+)">[^<]+<\/div><\/div>/);
  const classes = /data-garde="verification" class="([^"]+)"/.exec(page)[1].split(' ');
  assert.doesNotMatch(page, /<link\b[^>]*rel="stylesheet"/);
  const debut = page.indexOf('<style>');
  const script = page.search(/<script\b/);
  assert.ok(debut >= 0 && script >= 0 && debut < script, 'styles absents ou après le paquet principal');
  const css = page.slice(debut, page.indexOf('</style>', debut));
  // Chaque classe du premier écran y est définie, et le thème sombre aussi.
  assert.deepEqual(classes.filter((c) => !css.includes(`.${c}{`)), []);
  assert.ok(css.includes('.dark'), 'thème sombre absent des styles de la page');
  // La feuille écrite dans la page ne part plus seule.
  assert.deepEqual(fichiers(dist).filter((f) => f.endsWith('.css')), []);
});
