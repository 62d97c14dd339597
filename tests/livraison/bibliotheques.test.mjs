// Le programme ne lie pas au lancement ce qui ne sert qu'à la demande : libcurl
// (serveurs de données), librsvg (aperçu des rapports) et ce qu'ils
// entraînent se chargent à leur premier usage. Liés, ils repasseraient avant
// la première image à chaque lancement, sans que rien d'autre ne le montre.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import test from 'node:test';

const programme = process.env.MERIVO_PROGRAMME;
const module = process.env.MERIVO_MODULE_TRAME;

const necessaires = (fichier) =>
  [...execFileSync('readelf', ['-d', '-W', fichier], { encoding: 'utf8' }).matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map(
    (m) => m[1],
  );

test('le programme ne lie ni libcurl ni librsvg', () => {
  const liees = necessaires(programme);
  assert.ok(liees.includes('libc.so.6'), `lecture des dépendances : ${liees.join(', ')}`);
  assert.deepEqual(
    liees.filter((b) => /curl|rsvg|poppler|ssl|crypto|nss|ldap/.test(b)),
    [],
  );
});

test('le module de tramage est là, et lui lie librsvg', () => {
  assert.ok(fs.existsSync(module), module);
  assert.ok(necessaires(module).some((b) => b.startsWith('librsvg-2')));
});
