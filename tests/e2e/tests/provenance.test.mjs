// L'onglet « Provenance » de l'inspecteur de ressource, sur le vrai programme :
// une sous-préfecture calée (base intégrée, sans serveur) et un point libre
// calé par le serveur d'essai ; chaque section dans l'ordre, claire et sombre.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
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
});
