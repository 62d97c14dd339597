// Le coffre et les préférences dans le vrai programme : la dérivation du mot
// de passe est bien celle que l'hôte a remise au cœur.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { demarrerProgramme } from '../lib/pilote.mjs';

describe('coffre et préférences', () => {
  let p;
  before(async () => { p = await demarrerProgramme(); });
  after(async () => { await p?.fermer(); });

  it('crée, verrouille et rouvre le coffre ; un mauvais mot de passe est dit tel', async () => {
    const dossier = `${p.dossierDonnees}/com.tavik.quenal`;
    assert.equal((await p.appelerPont('coffre.etat')).ok.phase, 'init');
    assert.equal((await p.appelerPont('coffre.creer', { motDePasse: 'un mot de passe' })).ok.phase, 'unlocked');
    assert.ok(fs.existsSync(`${dossier}/vault.hold`));
    await p.appelerPont('coffre.cleAcces.definir', { valeur: 'tavik_CLEDESSAIDEVINGTCARACTERES' });
    assert.equal((await p.appelerPont('coffre.verrouiller')).ok.phase, 'lock');
    const refus = await p.appelerPont('coffre.deverrouiller', { motDePasse: 'un autre' });
    assert.equal(refus.erreur.code, 'MOT_DE_PASSE_INCORRECT');
    const ouvert = await p.appelerPont('coffre.deverrouiller', { motDePasse: 'un mot de passe' });
    assert.deepEqual(ouvert.ok, { phase: 'unlocked', cleAcces: true, jetonCalage: false });
    assert.ok(!fs.readFileSync(`${dossier}/vault.hold`).includes('tavik_CLEDESSAI'));
  });

  it('enregistre une préférence à la demande seulement', async () => {
    const fichier = `${p.dossierDonnees}/com.tavik.quenal/preferences.json`;
    assert.deepEqual(await p.appelerPont('preferences.lire', { cle: 'theme' }), { ok: null });
    assert.equal(fs.existsSync(fichier), false);
    await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'dark' });
    assert.deepEqual(JSON.parse(fs.readFileSync(fichier, 'utf8')), { theme: 'dark' });
    assert.deepEqual(await p.appelerPont('preferences.lire', { cle: 'theme' }), { ok: 'dark' });
  });
});
