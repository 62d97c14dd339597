import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cles, demarrerProgrammeOuvert, rienPendant, sonder } from '../lib/pilote.mjs';

// Un dossier où plus rien ne s'écrit : root passe outre les droits, pas
// l'attribut immuable.
function figer(dossier, fige) {
  if (process.getuid?.() === 0) execFileSync('chattr', [fige ? '+i' : '-i', dossier]);
  else fs.chmodSync(dossier, fige ? 0o555 : 0o755);
}

describe('fichiers d’étude, accueil, palette et garde de fermeture', () => {
  let p;
  const etudes = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-etudes-'));

  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const notification = (texte) =>
    p.attendreQue(`return [...document.querySelectorAll('[data-slot=notification]')].some((n) => n.textContent.includes(${JSON.stringify(texte)}))`);
  const fenetrePresente = () =>
    /"Merivo-3"/.test(execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: p.affichage } }).toString());
  const nommerMiniReseau = (nom, latitudeDeg = null, longitudeDeg = null) =>
    ok('parcours.modifier', { chemin: 'site', valeur: { nom, latitudeDeg, longitudeDeg } });
  before(async () => {
    p = await demarrerProgrammeOuvert();
  });
  after(async () => {
    try { figer(etudes, false); } catch {}
    await p?.fermer();
    fs.rmSync(etudes, { recursive: true, force: true });
  });

  it('Ctrl+S sur une étude neuve sans nom demande un nom, sans rien écrire', async () => {
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours]") && !!document.querySelector("header button")');
    await p.touches([cles.ctrl, 's']);
    await notification("Donnez un nom au site avant d'enregistrer l'étude.");
    assert.deepEqual(fs.readdirSync(etudes), []);
  });

  it('l’accueil liste les études du dossier : coordonnées, tri numérique par nom', async () => {
    await ok('essai.repondreDialogue', { chemin: etudes });
    assert.equal(await ok('etudes.changerDossier'), etudes);
    await nommerMiniReseau('Site 2', 9.5372, -13.6773);
    assert.equal((await ok('etudes.enregistrer', { module: 'minireseau' })).issue, 'enregistre');
    await ok('etudes.nouvelle', { module: 'minireseau' });
    await nommerMiniReseau('Site 10');
    assert.equal((await ok('etudes.enregistrer', { module: 'minireseau' })).issue, 'enregistre');
    assert.deepEqual(fs.readdirSync(etudes).sort(), ['site-10.etude-v2.tavik.json', 'site-2.etude-v2.tavik.json']);

    await p.allerA('/');
    await p.attendreQue('return document.querySelectorAll("[data-table=etudes] tbody tr").length === 2');
    const cellules = () =>
      p.executer(`return [...document.querySelectorAll('[data-table=etudes] tbody tr')].map((r) => [...r.cells].map((c) => c.textContent))`);
    // Le plus récent d'abord, puis par nom croissant : « Site 2 » avant « Site 10 ».
    assert.equal((await cellules())[0][0], 'Site 10');
    await p.activerQuand(`return [...document.querySelectorAll('[data-table=etudes] th button')].find((b) => b.textContent.startsWith('Étude'))`);
    const lignes = await cellules();
    assert.deepEqual(lignes.map((l) => l[0]), ['Site 2', 'Site 10']);
    assert.equal(lignes[0][2], '9,5372°\u00a0N, 13,6773°\u00a0O');
    assert.equal(lignes[1][2], '');
    await p.capture('accueil-clair');
    await p.theme('dark');
    await p.capture('accueil-sombre');
    await p.theme('light');
  });

  it('la palette liste écrans et études, au clavier', async () => {
    await p.touches([cles.ctrl, 'k']);
    await p.attendreQue('return !!document.querySelector("[data-palette]")');
    await p.saisir('[data-palette] input', 'site');
    await p.attendreQue(`return [...document.querySelectorAll('[data-palette] [cmdk-item]')].map((e) => e.textContent).join('|') === 'Site 10|Site 2'`);
    await p.saisir('[data-palette] input', '');
    await p.attendreQue(`return document.querySelectorAll('[data-palette] [cmdk-item]').length === 11`);
    // Le filtre vidé, la liste repart en haut : l'en-tête « Écrans » se voit.
    await p.attendreQue(`return document.querySelector('[data-palette] [cmdk-list]').scrollTop === 0`);
    await p.capture('palette-clair');
    await p.theme('dark');
    await p.capture('palette-sombre');
    await p.theme('light');
    await p.touches([cles.ctrl, 'k']);
    await p.attendreQue('return !document.querySelector("[data-palette]")');
  });

  it('fermer avec des modifications demande ; un dossier en lecture seule garde la fenêtre', async () => {
    await ok('parcours.modifier', { chemin: 'cible.lpsp', valeur: 0.07 });
    await ok('pv.modifier', { module: 'pv-champ', chemin: 'site.nom', valeur: 'Champ de Boké' });
    const demanderFermeture = async () => {
      await ok('fenetre.fermer');
      await p.attendreQue('return !!document.querySelector("[data-garde-fermeture]")');
    };
    await demanderFermeture();
    const texte = await p.executer('return document.querySelector("[data-garde-fermeture]").textContent');
    assert.match(texte, /Enregistrer avant de quitter \?/);
    assert.match(texte, /«\u00a0Site 10\u00a0» \(Mini-réseau\)/);
    assert.match(texte, /«\u00a0Champ de Boké\u00a0» \(Conception de champ PV\)/);
    await p.capture('garde-fermeture');

    // Le dossier ne s'écrit plus : l'échec se voit, la fenêtre reste, rien
    // n'est enregistré du module suivant.
    figer(etudes, true);
    try {
      await p.activerQuand(`return [...document.querySelectorAll('[data-garde-fermeture] button')].find((b) => b.textContent === 'Enregistrer')`);
      await notification("L'enregistrement de l'étude a échoué.");
      await p.attendreQue('return !document.querySelector("[data-garde-fermeture]")');
    } finally {
      figer(etudes, false);
    }
    const ecrits = ['site-10.etude-v2.tavik.json', 'site-2.etude-v2.tavik.json'];
    await rienPendant(300, () => {
      if (!fenetrePresente()) return 'la fenêtre s’est fermée';
      const vus = fs.readdirSync(etudes).sort();
      return JSON.stringify(vus) !== JSON.stringify(ecrits) && `fichiers écrits : ${vus}`;
    }, 'après l’échec de l’enregistrement');
    assert.ok(fenetrePresente());
    assert.deepEqual(fs.readdirSync(etudes).sort(), ecrits);

    // « Ne pas enregistrer » ferme, modifications abandonnées.
    await demanderFermeture();
    // La fenêtre peut disparaître avant que le pilote ait sa réponse.
    await p
      .executer(`[...document.querySelectorAll('[data-garde-fermeture] button')].find((b) => b.textContent === 'Ne pas enregistrer').click(); return 1;`)
      .catch(() => {});
    await sonder(() => !fenetrePresente(), { attendu: 'fenêtre fermée sans enregistrer', delaiMs: 5000 });
  });
});
