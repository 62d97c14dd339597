// Les valeurs qu'aucune installation ne peut avoir, tapées sur les vraies
// pages des trois études : refusées sous leur champ, la valeur tenue
// remontrée, l'étude inchangée ; une étude qui en tient une (fichier d'avant
// les bornes) s'ouvre, et F9 ne la calcule pas. Captures des refus, en clair
// et en sombre, à 1024 × 700.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cles, demarrerProgrammeOuvert, sonder } from '../lib/pilote.mjs';

describe('bornes des champs sur les pages', () => {
  let p;
  const etudes = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-bornes-'));
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  /** Sélecteur du champ d'une ligne désignée par son libellé, ou d'une cellule par son nom accessible. */
  const idLigne = (libelle) =>
    p.executer(`return [...document.querySelectorAll('label')].find((l) => l.textContent === ${JSON.stringify(libelle)})?.htmlFor`);
  const parLibelle = async (libelle) => `[id="${await idLigne(libelle)}"]`;
  const parNom = (nom) => `[data-etape] input[aria-label=${JSON.stringify(nom)}]`;
  /** Tape le texte dans le champ, le quitte par Tab, attend et rend sa ligne de refus ; le champ remontre `tenu`. */
  const refuse = async (selecteur, texte, tenu) => {
    await p.saisir(selecteur, texte);
    await p.touches(cles.tab);
    const champ = `document.querySelector(${JSON.stringify(selecteur)})`;
    await p.attendreQue(`const c = ${champ}; return c.value === ${JSON.stringify(tenu)} && !!c.getAttribute('aria-describedby')`);
    return p.executer(`return document.getElementById(${champ}.getAttribute('aria-describedby')).textContent`);
  };
  /** Va à l'étape par son entrée du rail, comme l'utilisateur. */
  const etape = async (cle) => {
    await p.activerQuand(`return document.querySelector('[data-rail=${cle}]')`);
    await p.attendreQue(`return document.querySelector('[data-etape]')?.dataset.etape === '${cle}'`);
  };

  before(async () => {
    p = await demarrerProgrammeOuvert();
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(etudes, { recursive: true, force: true });
  });

  it('mini-réseau : PR 5 et une charge négative refusés sous leur champ, la valeur tenue remontrée', async () => {
    await ok('parcours.intention', { nom: 'ajouterPoste', args: { type: 'menages' } });
    await ok('parcours.modifier', { chemin: 'charge.postes[0].energieJourKwh', valeur: 400 });
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours]")');
    const avant = (await ok('parcours.etat')).etude;

    await etape('champ');
    const pr = await refuse(await parLibelle('Ratio de performance'), '5', avant.champ.pr.toFixed(2).replace('.', ','));
    assert.match(pr, /^Ratio de performance : 5 n'est pas possible, la valeur doit être supérieure à 0 et d'au plus 1/);
    await p.capturesDeuxThemes('bornes-pr');

    await etape('charge');
    const charge = await refuse(parNom('Énergie Ménages'), '-50', '400,0');
    assert.match(charge, /^Énergie du poste : -50 n'est pas possible/);
    // Un texte illisible : la ligne de refus de la trousse, la valeur tenue.
    const illisible = await refuse(parNom('Énergie Ménages'), '1e999', '400,0');
    assert.match(illisible, /« 1e999 » ne se lit pas comme un nombre/);
    assert.deepEqual((await ok('parcours.etat')).etude, avant);
  });

  it('mini-réseau : une étude qui tient PR 5 s’ouvre, le champ dit son refus et F9 ne la calcule pas', async () => {
    await ok('essai.repondreDialogue', { chemin: etudes });
    await ok('etudes.changerDossier');
    await ok('parcours.modifier', { chemin: 'site.nom', valeur: 'Village borné' });
    const { chemin } = await ok('etudes.enregistrer', { module: 'minireseau' });
    const fichier = JSON.parse(fs.readFileSync(chemin, 'utf8'));
    const remplacer = (j) => {
      if (j && typeof j === 'object') {
        if (j.champ && typeof j.champ.pr === 'number') {
          j.champ.pr = 5;
          return true;
        }
        return Object.values(j).some(remplacer);
      }
      return false;
    };
    assert.ok(remplacer(fichier));
    fs.writeFileSync(chemin, JSON.stringify(fichier));
    await ok('etudes.nouvelle', { module: 'minireseau' });
    await ok('etudes.ouvrir', { chemin });
    // La page relit l'étude ouverte par le pont.
    await p.allerA('/');
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours]")');
    await etape('champ');
    const id = await idLigne('Ratio de performance');
    await p.attendreQue(`const c = document.getElementById(${JSON.stringify(id)}); return c.value === '5,00' && !!c.getAttribute('aria-describedby')`);

    await p.touches(cles.f9);
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation] [data-champs-refuses]")');
    assert.match(await p.texte('[data-champs-refuses] [data-chemin="champ.pr"]'), /^Ratio de performance : 5 n'est pas possible/);
    const e = await ok('parcours.etat');
    assert.equal(e.calcul.numero, 0);
    assert.equal(e.resultat, null);
    await p.capturesDeuxThemes('bornes-f9');
  });

  it('champ PV : Vmp au-dessus de Voc et une tension AC de 0 refusés sous leur champ', async () => {
    await p.allerA('/pv-bureau-etudes');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-bureau-etudes] [data-etape]")');
    const avant = (await ok('pv.etat', { module: 'pv-champ' })).saisie;
    await etape('module');
    const vmp = await refuse(await parLibelle('Vmp'), '60', '41,7');
    assert.match(vmp, /^Vmp : 60 V n'est pas possible, la tension au point de puissance maximale reste sous la tension à vide Voc \(49,5 V\)/);
    await p.capturesDeuxThemes('bornes-vmp');
    await etape('nomenclature');
    const ac = await refuse(await parLibelle('Tension AC'), '0', '400');
    assert.match(ac, /^Tension AC : 0 n'est pas possible, la valeur doit être strictement positive/);
    const apres = await ok('pv.etat', { module: 'pv-champ' });
    assert.deepEqual(apres.saisie, avant);
    assert.ok(apres.evaluation.conception, 'la conception reste celle des valeurs tenues');
  });

  it('installation autonome : 1e999 dans une quantité refusé, les totaux inchangés', async () => {
    await ok('pv.modifier', {
      module: 'pv-autonome',
      chemin: 'appareils',
      valeur: [{ nom: 'Lampe', puissanceW: 15, heuresParJour: 5, quantite: 6, moment: 'soir' }],
    });
    await p.allerA('/pv-particulier');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-particulier] [data-etape]")');
    await etape('consommation');
    // Le bilan écrit par le cœur (colonne de droite de l'étape) et la colonne d'énergie du tableau.
    const totaux = () =>
      p.executer(`return document.querySelector('[data-etape] .grid > div:last-child').textContent
        + '|' + [...document.querySelectorAll('[data-etape] tbody tr')].map((l) => l.lastElementChild?.previousElementSibling?.textContent ?? '').join(';')`);
    // Le bilan et la colonne arrivent du cœur après l'étape : on les attend écrits.
    const avant = await sonder(async () => {
      const t = await totaux();
      return /kWh/.test(t.split('|')[0]) && t.split('|')[1].split(';').every((e) => e !== '') && t;
    }, { attendu: 'le bilan et la colonne d’énergie écrits par le cœur' });
    const quantite = await refuse(parNom('Quantité Lampe'), '1e999', '6');
    assert.match(quantite, /« 1e999 » ne se lit pas comme un nombre/);
    assert.equal(await totaux(), avant);
    const puissance = await refuse(parNom('Puissance (W) Lampe'), '-80', '15');
    assert.match(puissance, /^Puissance de l'appareil : -80 n'est pas possible/);
    assert.equal(await totaux(), avant);
    assert.equal((await ok('pv.etat', { module: 'pv-autonome' })).saisie.appareils[0].quantite, 6);
    await p.capturesDeuxThemes('bornes-quantite');
  });
});
