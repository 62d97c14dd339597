import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cles, demarrerProgrammeOuvert } from '../lib/pilote.mjs';

// Enregistrer sur la vraie page : un nom de site très long, et Ctrl+S
// pressé pendant que le champ tient encore la valeur tapée.
describe('enregistrer une étude depuis la page', () => {
  let p;
  const etudes = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-enregistrement-'));

  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const notification = (texte) =>
    p.attendreQue(`return [...document.querySelectorAll('[data-slot=notification]')].some((n) => n.textContent.includes(${JSON.stringify(texte)}))`);
  const fichiers = () => fs.readdirSync(etudes).filter((f) => f.endsWith('.etude-v2.tavik.json'));
  const lireEtude = (f) => JSON.parse(fs.readFileSync(path.join(etudes, f), 'utf8'));

  before(async () => {
    p = await demarrerProgrammeOuvert();
    await ok('essai.repondreDialogue', { chemin: etudes });
    assert.equal(await ok('etudes.changerDossier'), etudes);
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(etudes, { recursive: true, force: true });
  });

  it('un nom de 300 caractères s’enregistre par Ctrl+S, paraît une fois dans la liste et se rouvre', async () => {
    let nom = '';
    while (nom.length < 300) nom += 'Centre de santé de Kindia ';
    nom = nom.slice(0, 300).trim();
    // Le début du nom est posé d'avance (300 frappes, chacune aller-retour
    // avec le cœur, dépasseraient le délai du pilote) ; la fin est tapée au
    // clavier et le champ garde le focus pendant Ctrl+S.
    await ok('parcours.modifier', { chemin: 'site.nom', valeur: nom.slice(0, 280) });
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-champ=\'site.nom\']")');
    const id = await p.trouver('[data-champ="site.nom"]');
    await p.executer(`const c = document.querySelector('[data-champ="site.nom"]'); c.focus(); c.setSelectionRange(c.value.length, c.value.length); return 1;`);
    await p.requete('POST', `/element/${id}/value`, { text: nom.slice(280) });
    assert.equal(await p.executer('return document.activeElement?.dataset.champ'), 'site.nom');
    await p.touches([cles.ctrl, 's']);
    await notification('enregistrée');
    assert.equal(await p.executer(`return document.querySelectorAll('[data-slot=notification]').length`), 1);
    await p.capturesDeuxThemes('enregistrement-nom-long');

    const ecrits = fichiers();
    assert.equal(ecrits.length, 1);
    assert.ok(Buffer.byteLength(ecrits[0]) <= 255 - 33, ecrits[0]);
    assert.equal(lireEtude(ecrits[0]).identite.nom, nom);
    assert.equal(lireEtude(ecrits[0]).surface.site.nom, nom);

    // L'accueil la montre une fois, sous son nom entier ; elle se rouvre.
    await ok('etudes.nouvelle', { module: 'minireseau' });
    await p.allerA('/');
    await p.attendreQue('return document.querySelectorAll("[data-table=etudes] tbody tr").length === 1');
    assert.equal(await p.executer('return document.querySelector("[data-table=etudes] tbody tr").cells[0].textContent'), nom);
    await p.executer(`document.querySelector('[data-table=etudes] tbody tr').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return 1;`);
    await p.attendreQue('return !!document.querySelector("[data-page=parcours]")');
    const etat = await ok('parcours.etat');
    assert.equal(etat.etude.site.nom, nom);
  });

  it('Ctrl+S pendant qu’un champ tient encore la valeur tapée enregistre cette valeur', async () => {
    // Plusieurs fois : la saisie validée par la perte du focus part vers le
    // cœur sur un autre fil que l'enregistrement ; sans attente, l'une des
    // frappes finirait tôt ou tard écrite sans sa dernière valeur.
    const noms = ['Boké Nord', 'Kamsar Port', 'Fria Centre'];
    for (const [i, nom] of noms.entries()) {
      // L'étude est préparée par le pont, puis la page rechargée pour la montrer.
      await ok('etudes.nouvelle', { module: 'minireseau' });
      await ok('parcours.modifier', { chemin: 'site.nom', valeur: nom });
      await ok('parcours.intention', { nom: 'choisirEtape', args: { etape: 'simulation' } });
      await p.allerA('/parcours');
      await p.attendreQue('return !!document.querySelector("[data-etape=simulation]")');
      const champ = `document.getElementById([...document.querySelectorAll('label')].find((l) => l.textContent.startsWith('Défaillance cible'))?.htmlFor)`;
      await p.attendreQue(`return !!${champ}`);
      const id = await p.executer(`const c = ${champ}; c.dataset.essai = 'lpsp'; return c.id;`);
      assert.ok(id);
      const valeur = `0,0${i + 2}`;
      await p.saisir('[data-essai=lpsp]', valeur);
      assert.equal(await p.executer(`return document.activeElement?.dataset.essai`), 'lpsp');
      await p.touches([cles.ctrl, 's']);
      await notification(`Étude ${nom} enregistrée`);
      const f = fichiers().find((x) => lireEtude(x).identite.nom === nom);
      assert.ok(f, nom);
      assert.equal(lireEtude(f).surface.cible.lpsp, (i + 2) / 100, nom);
      assert.equal((await ok('suivi.etat')).modules.minireseau.modifie, false, nom);
    }
  });
});
