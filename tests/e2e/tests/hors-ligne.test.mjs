// La vue sans réseau : WebKit annonce le réseau perdu (événement « offline »),
// mais le cœur tourne dans le même processus. Les requêtes vers lui ne
// doivent pas se mettre en pause : l'accueil lit le dossier d'études que le
// cœur tient, la carte de ressource d'une sous-préfecture (données intégrées)
// se dessine, et F9 montre la synthèse du calcul.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgramme } from '../lib/pilote.mjs';

const menages = [1, 1, 1, 1, 1, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 14, 16, 15, 12, 8, 4];

describe('hors ligne', () => {
  let p;
  const etudes = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-hors-ligne-'));
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  // Navigation dans la page, sans la recharger (un rechargement oublierait
  // l'annonce du réseau perdu).
  const naviguer = (chemin) =>
    p.executer(`history.pushState(null, '', ${JSON.stringify(chemin)}); window.dispatchEvent(new PopStateEvent('popstate'));`);

  before(async () => {
    p = await demarrerProgramme();
    await p.ouvrirCoffreDEssai();
    await p.dimensionner(1024, 700);
    await p.attendreQue('return !!document.querySelector("[data-page=accueil]")');
    await p.executer('window.dispatchEvent(new Event("offline"));');
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(etudes, { recursive: true, force: true });
  });

  it('l’accueil lit le dossier d’études choisi après la perte du réseau', async () => {
    await ok('essai.repondreDialogue', { chemin: etudes });
    // Le cœur change de dossier et le dit à la vue, qui redemande le sien.
    assert.equal(await ok('etudes.changerDossier'), etudes);
    await p.attendreQue(`return document.querySelector('main')?.textContent.includes(${JSON.stringify(etudes)})`);
    assert.doesNotMatch(await p.texte('main'), /Aucun dossier d'études n'est choisi\./);
  });

  it('la carte de Boffa se dessine et F9 montre la synthèse', async () => {
    await ok('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: { pcode: 'GN00100101', calee: false } });
    await ok('parcours.modifier', { chemin: 'site', valeur: { nom: 'Boffa Centre', latitudeDeg: 10.1941, longitudeDeg: -14.1287 } });
    await ok('parcours.modifier', { chemin: 'charge.postes', valeur: [{ nom: 'Ménages', energieJourKwh: 400, profil24: menages }] });
    await p.attendreEtat('parcours.etat', (e) => e.ressource.sertLeSite && e.porte.peut, { delaiMs: 60000 });
    await naviguer('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-etape=site] [data-carte-ressource] table")', 30000);
    await p.capture('hors-ligne-carte-light');

    await p.executer('document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent("keydown", { key: "F9", bubbles: true }));');
    await p.attendreQue('return !!document.querySelector("[data-resultats] [data-vue=synthese]")', 90000);
    // Le rail et l'écran disent la même vue.
    assert.equal(await p.executer('return document.querySelector("[data-resultats]").dataset.vueMontree'), 'synthese');
    assert.equal(
      await p.executer('return document.querySelector("nav [aria-current=step]")?.textContent.trim()'),
      'Synthèse',
    );
    await p.capture('hors-ligne-synthese-light');
  });
});
