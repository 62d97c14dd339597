// L'onglet « Provenance » de l'inspecteur de ressource, sur le vrai programme :
// une sous-préfecture calée (base intégrée, sans serveur) et un point libre
// calé par le serveur d'essai ; chaque section dans l'ordre, claire et sombre.
// Puis ce point libre enregistré et rouvert : son texte gardé ne sert au
// calcul qu'une fois le point servi à nouveau.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgrammeOuvert } from '../lib/pilote.mjs';
import { demarrerServeurEssai } from '../lib/serveur.mjs';

const sections = [
  'Ressource pour le calcul',
  'Sélection',
  'Résolution du site',
  'Climatologie et calage',
  'Enregistrements',
  'Corrections',
  'Calage au point',
];

describe('provenance de la ressource', () => {
  let p;
  let serveur;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const ouvrirProvenance = async () => {
    await p.allerA('/parcours');
    const bouton = `[...document.querySelectorAll('[data-etape=site] button')].find((b) => b.textContent === 'Détail de la ressource')`;
    await p.activerQuand(`return ${bouton}`, { delaiMs: 30000 });
    await p.attendreQue('return !!document.querySelector("[data-inspecteur]")');
    await p.executer(
      `[...document.querySelectorAll('[data-inspecteur] [role=tab]')].find((b) => b.textContent === 'Provenance').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));`,
    );
    await p.attendreQue('return !!document.querySelector("[data-provenance]")');
    const titres = await p.executer('return [...document.querySelectorAll("[data-provenance] section > h3")].map((h) => h.textContent)');
    assert.deepEqual(titres, sections);
    return p.texte('[data-provenance]');
  };
  before(async () => {
    serveur = await demarrerServeurEssai();
    await serveur.donnees({ capsuleSousPrefecture: 'GN00100101' });
    p = await demarrerProgrammeOuvert({ serveur });
  });
  after(async () => {
    await p?.fermer();
    await serveur?.fermer();
  });

  it('sous-préfecture calée : la base répond, sans résolution ni calage au point', async () => {
    await ok('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: { pcode: 'GN00100101', calee: true } });
    await ok('parcours.modifier', { chemin: 'site', valeur: { nom: 'Boffa Centre', latitudeDeg: 10.1941, longitudeDeg: -14.1287 } });
    await p.attendreEtat('parcours.etat', (e) => e.ressource.sertLeSite);
    const texte = await ouvrirProvenance();
    assert.match(texte, /La ressource est émise et calée\./);
    assert.match(texte, /Base des sous-préfectures intégrée au logiciel/);
    // La climatologie de la base se dit par le texte de source de la base : des valeurs modélisées.
    assert.match(texte, /Valeurs modélisées de substitution/);
    assert.match(texte, /Sous-préfecture de Boffa Centre, prise dans la base intégrée/);
    assert.match(texte, /Enregistrement type et enregistrement contraignant/);
    assert.match(texte, /Aucune année liante/);
    await p.capturesDeuxThemes('provenance-sous-prefecture');
  });

  it('point libre calé : localité, cellule, station, saisons et calage au point', async () => {
    await p.appelerPont('coffre.jetonCalage.definir', { valeur: 'jeton-calage' });
    await ok('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: null });
    await ok('parcours.modifier', { chemin: 'site', valeur: { nom: 'Village', latitudeDeg: 9.5, longitudeDeg: -13.25 } });
    await p.attendreEtat('parcours.etat', (e) => e.ressource.sertLeSite && e.ressource.route === 'point', { delaiMs: 60000 });
    const texte = await ouvrirProvenance();
    assert.match(texte, /Résolution du point par le serveur de données/);
    assert.match(texte, /Boffa\s*12,5 km du site/);
    assert.match(texte, /même cellule que la localité/);
    assert.match(texte, /Station de calage/);
    assert.match(texte, /Version calage-guinee-v3/);
    assert.match(texte, /médiane 3,1 %, p80 6,4 %/);
    await p.capturesDeuxThemes('provenance-point');
  });

  it('point libre rouvert : la porte attend le point servi à nouveau, puis le calcul part', async () => {
    const sortie = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-provenance-'));
    try {
      await ok('essai.repondreDialogue', { chemin: sortie });
      assert.equal(await ok('etudes.changerDossier'), sortie);
      const menages = [1, 1, 1, 1, 1, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 14, 16, 15, 12, 8, 4];
      await ok('parcours.modifier', { chemin: 'charge.postes', valeur: [{ nom: 'Ménages', energieJourKwh: 150, profil24: menages }] });
      await p.attendreEtat('parcours.etat', (e) => e.porte.peut);
      assert.equal((await ok('etudes.enregistrer', { module: 'minireseau' })).issue, 'enregistre');
      const chemin = (await ok('suivi.etat')).modules.minireseau.chemin;

      // Rouverte quand le serveur ne sert plus (et que le cœur a oublié ce
      // qu'il en gardait) : le texte est gardé, pas servi.
      await serveur.regler({ chemin: '/v1/etudes/capsule', status: 503 });
      await ok('connexion.rafraichir');
      await ok('etudes.nouvelle', { module: 'minireseau' });
      await ok('etudes.ouvrir', { chemin });
      let e = await p.attendreEtat('parcours.etat', (x) => x.ressource.erreur !== null && !x.ressource.enCours, { delaiMs: 60000 });
      assert.equal(e.ressource.texte, 'present');
      assert.equal(e.ressource.sertLeSite, false);
      assert.equal(e.porte.peut, false);
      assert.deepEqual(e.porte.motifs.map((m) => m.code), ['ressource_non_resolue']);
      const refus = await p.appelerPont('parcours.calculer');
      assert.equal(refus.erreur?.code, 'ETUDE_NON_PRETE', JSON.stringify(refus));
      await ok('parcours.intention', { nom: 'choisirEtape', args: { etape: 'simulation' } });
      await p.allerA('/parcours');
      await p.attendreQue(`return (document.querySelector('[data-etape=simulation]')?.textContent ?? '').includes("La ressource n'est pas encore résolue")`);
      await p.capturesDeuxThemes('provenance-rouverte-attente');
      // Enregistrée pendant l'attente, elle garde son texte.
      assert.equal((await ok('etudes.enregistrer', { module: 'minireseau' })).issue, 'enregistre');
      assert.equal(typeof JSON.parse(fs.readFileSync(chemin, 'utf8')).surface.fichierTavik, 'string');

      // Le serveur sert à nouveau : l'actualisation résout le point, le calcul part.
      await serveur.retablir();
      await ok('connexion.rafraichir');
      e = await p.attendreEtat('parcours.etat', (x) => x.porte.peut && x.ressource.sertLeSite, { delaiMs: 60000 });
      await ok('parcours.calculer');
      e = await p.attendreEtat('parcours.etat', (x) => !x.calcul.enCours, { delaiMs: 120000 });
      assert.equal(e.calcul.derniereIssue, 'pose');
      assert.equal(e.resultat.fraicheur, 'frais');
    } finally {
      fs.rmSync(sortie, { recursive: true, force: true });
    }
  });
});
