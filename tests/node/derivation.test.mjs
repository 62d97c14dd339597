// Les vecteurs de la dérivation de clé du coffre, recalculés par une seconde
// implémentation d'Argon2id, indépendante de celle du programme.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { argon2id } from '@noble/hashes/argon2.js';

const racine = process.env.MERIVO_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const vecteurs = JSON.parse(fs.readFileSync(path.join(racine, 'tests/vectors/derivation-coffre.json'), 'utf8'));

test('Argon2id indépendant : mêmes clés que les vecteurs', () => {
  const p = vecteurs.parametres;
  assert.equal(vecteurs.cas.length, 5);
  for (const cas of vecteurs.cas) {
    const cle = argon2id(Buffer.from(cas.motDePasseHex, 'hex'), Buffer.from(p.sel, 'ascii'), {
      p: p.voies, t: p.passes, m: p.memoireKio, dkLen: p.longueur, version: p.version,
    });
    assert.equal(Buffer.from(cle).toString('hex'), cas.cleHex, cas.nom);
  }
});
