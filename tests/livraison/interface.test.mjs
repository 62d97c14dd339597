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

// La page : un script de module et une feuille de style, tous deux sous
// /assets/ et demandés en mode anonyme entre origines (crossorigin), la
// feuille avant le script ; le corps n'a que la racine, vide, où l'interface
// monte, et la feuille définit le thème sombre.
test('la page livrée lie sa feuille de style et son script sous /assets/, la racine vide', () => {
  const page = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  assert.match(page, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
  assert.doesNotMatch(page, /<style\b/);
  const liens = [...page.matchAll(/<link\b[^>]*>/g)].map((m) => m[0]);
  const scripts = [...page.matchAll(/<script\b[^>]*>/g)].map((m) => m[0]);
  assert.equal(liens.length, 1, liens.join(' '));
  assert.equal(scripts.length, 1, scripts.join(' '));
  assert.match(liens[0], /^<link rel="stylesheet" crossorigin href="\/assets\/[^"/]+\.css">$/);
  assert.match(scripts[0], /^<script type="module" crossorigin src="\/assets\/[^"/]+\.js">$/);
  assert.ok(page.indexOf(liens[0]) < page.indexOf(scripts[0]), 'feuille après le paquet principal');
  const css = fs.readFileSync(path.join(dist, /href="([^"]+)"/.exec(liens[0])[1]), 'utf8');
  assert.ok(css.includes('.dark'), 'thème sombre absent de la feuille');
});
