// Le programme ne lie pas au lancement ce qui ne sert qu'à la demande : libcurl
// (serveurs de données) et ce qu'elle entraîne se chargent à son premier
// usage. Liée, elle repasserait avant la première image à chaque lancement,
// sans que rien d'autre ne le montre. librsvg n'entre jamais dans le cœur :
// les pages d'aperçu sont tramées par un programme à part, dont la mémoire
// part avec lui ; poppler non plus : la mesure des images lit les PDF du
// compilateur dans un programme à part, qu'un PDF fautif n'emporte que lui.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import test from 'node:test';

const programme = process.env.MERIVO_PROGRAMME;
const trame = process.env.MERIVO_TRAME;
const mesure = process.env.MERIVO_MESURE;

const necessaires = (fichier) =>
  [...execFileSync('readelf', ['-d', '-W', fichier], { encoding: 'utf8' }).matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map(
    (m) => m[1],
  );

test('le programme ne lie ni libcurl ni librsvg', () => {
  const liees = necessaires(programme);
  assert.ok(liees.includes('libc.so.6'), `lecture des dépendances : ${liees.join(', ')}`);
  assert.deepEqual(
    liees.filter((b) => /curl|rsvg|cairo|pango|fontconfig|poppler|ssl|crypto|nss|ldap/.test(b)),
    [],
  );
});

test('le programme n’ouvre pas librsvg à la demande', () => {
  // Le nom d'une bibliothèque ouverte à la demande (dlopen) figure en clair
  // dans le programme.
  assert.ok(!/librsvg|trame_svg\.so/.test(fs.readFileSync(programme, 'latin1')));
});

test('le programme de tramage est là, et lui lie librsvg', () => {
  assert.ok(fs.existsSync(trame), trame);
  assert.ok(necessaires(trame).some((b) => b.startsWith('librsvg-2')));
});

test('le programme de mesure est là, et lui lie poppler', () => {
  assert.ok(fs.existsSync(mesure), mesure);
  assert.ok(necessaires(mesure).some((b) => b.startsWith('libpoppler-cpp')));
});
