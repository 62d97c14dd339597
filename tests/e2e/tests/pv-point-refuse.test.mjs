// Les pages PV face à un point dont la capsule est refusée, puis servie : la
// cause réelle dite en français après deux reprises, l'étude qui s'enregistre
// et se rouvre avec son point, « Recaler le point » refusé sur le même point
// et l'actualisation des données qui le relit ; une étude rouverte avec sa
// ressource la montre gelée, et « Recaler le point » la relit. Puis les
// vérifications de tension au volt près, et « Rapport » refusé pendant une
// simulation puis ouvert sur son résultat.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cles, demarrerProgrammeOuvert } from '../lib/pilote.mjs';
import { demarrerServeurEssai } from '../lib/serveur.mjs';

describe('pages PV : lecture au point refusée, tensions, rapport', () => {
  let p;
  let serveur;
  let sortie;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const attendreEtat = (module, condition, delaiMs = 60000) =>
    p.attendreEtat('pv.etat', condition, { delaiMs, args: { module }, decrire: (e) => JSON.stringify(e.site) });
  const bouton = (texte) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(texte)})`;
  const cliquerBouton = (texte, delaiMs = 20000) => p.activerQuand(`return ${bouton(texte)}`, { delaiMs });
  const etapeRail = async (libelle, cle) => {
    await p.activerQuand(`return [...document.querySelectorAll('nav ol button')].find((b) => b.textContent.trim() === ${JSON.stringify(libelle)})`);
    await p.attendreQue(`return document.querySelector('[data-etape]')?.dataset.etape === '${cle}'`);
  };
  const id = (libelle) =>
    p.executer(`return document.evaluate("//label[normalize-space()='${libelle}']", document, null, 9).singleNodeValue.htmlFor`);
  const ligneEnsoleillement = () => p.executer(`return document.querySelector('[data-ligne-ensoleillement]')?.textContent ?? ''`);

  before(async () => {
    sortie = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-pv-point-'));
    serveur = await demarrerServeurEssai();
    await serveur.donnees({ capsuleSousPrefecture: 'GN00100101' });
    p = await demarrerProgrammeOuvert({ serveur });
    await ok('essai.repondreDialogue', { chemin: sortie });
    assert.equal(await ok('etudes.changerDossier'), sortie);
  });
  after(async () => {
    await p?.fermer();
    await serveur?.fermer();
    fs.rmSync(sortie, { recursive: true, force: true });
  });

  const demandesCapsule = async () => (await serveur.requetes()).filter((q) => q.chemin === '/v1/etudes/capsule').length;
  const boutonActif = (texte) => p.executer(`const b = ${bouton(texte)}; return b ? !b.disabled : null;`);

  it('capsule refusée : la cause réelle après deux reprises, l’étude s’enregistre et se rouvre ; le même point ne se recale pas, l’actualisation le relit', async () => {
    await serveur.regler({ chemin: '/v1/etudes/capsule', status: 503 });
    await serveur.oublier();
    await p.allerA('/pv-particulier');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-particulier] [data-etape=site]")');
    await ok('pv.modifier', { module: 'pv-autonome', chemin: 'site.nom', valeur: 'Point refusé' });
    await p.saisir(`[id="${await id('Latitude')}"]`, '9,5');
    await p.saisir(`[id="${await id('Longitude')}"]`, '-13,25');
    await cliquerBouton('Poser le point');
    let e = await attendreEtat('pv-autonome', (x) => x.site.erreur !== null && !x.site.enLecture);
    assert.equal(await demandesCapsule(), 3, 'une demande et deux reprises');
    assert.equal(e.saisie.ressource, null);
    assert.deepEqual([e.saisie.site.latitudeDeg, e.saisie.site.longitudeDeg], [9.5, -13.25]);
    // La ligne d'ensoleillement dit que le service est requis ; la carte de
    // la ressource, la cause même de l'échec.
    await p.attendreQue(`return (document.querySelector('[data-carte-ressource]')?.textContent ?? '').includes('503')`);
    assert.equal(await ligneEnsoleillement(), "L'ensoleillement n'a pas pu être lu : le service de données est requis.");
    await p.capturesDeuxThemes('pv-point-refuse');

    // L'enregistrement n'attend pas une lecture qui a échoué.
    const r = await ok('etudes.enregistrer', { module: 'pv-autonome' });
    assert.equal(r.issue, 'enregistre', JSON.stringify(r));
    const chemin = (await ok('suivi.etat')).modules['pv-autonome'].chemin;
    const fichier = JSON.parse(fs.readFileSync(chemin, 'utf8'));
    assert.deepEqual([fichier.saisie.site.latitudeDeg, fichier.saisie.site.longitudeDeg], [9.5, -13.25]);
    assert.equal(fichier.saisie.ressource, null);

    // Rouverte, elle garde son point et retente la lecture, toujours refusée.
    await ok('etudes.nouvelle', { module: 'pv-autonome' });
    await ok('etudes.ouvrir', { chemin });
    e = await attendreEtat('pv-autonome', (x) => x.site.erreur !== null && !x.site.enLecture);
    assert.deepEqual([e.saisie.site.latitudeDeg, e.saisie.site.longitudeDeg], [9.5, -13.25]);
    assert.equal(e.saisie.site.nom, 'Point refusé');

    // Le serveur sert la capsule : le même point ne se recale pas (sans
    // ressource gelée), l'actualisation des données le relit.
    await serveur.retablir();
    await serveur.oublier();
    await etapeRail('Site', 'site');
    await p.attendreQue(`return ${bouton('Recaler le point')}?.disabled === true`);
    // Ce que l'entrée « Actualiser les données » du menu Affichage demande au cœur.
    await ok('connexion.rafraichir');
    e = await attendreEtat('pv-autonome', (x) => x.saisie.ressource !== null && !x.site.enLecture);
    assert.equal(e.site.erreur, null);
    assert.equal(await demandesCapsule(), 1);
    await p.attendreQue(`return (document.querySelector('[data-ligne-ensoleillement]')?.textContent ?? '').startsWith('Au plan des panneaux')`);
    assert.equal(await boutonActif('Recaler le point'), false);
    // La carte montre la ressource en vigueur, corrigée, et la couverture du point.
    await p.attendreQue(`return !!document.querySelector('[data-carte-ressource] [data-figure][data-dessine]')`);
    await p.executer(`[...document.querySelectorAll('summary, button')].find((b) => b.textContent.trim().startsWith('Couverture du calage'))?.click(); return 1;`);
    await p.executer(`document.querySelector('[data-carte-ressource]').scrollIntoView(); return 1;`);
    await p.capturesDeuxThemes('pv-point-servi');

    // Enregistrée avec sa ressource puis rouverte : la ressource est gelée,
    // montrée sans rien demander, et « Recaler le point » la relit.
    assert.equal((await ok('etudes.enregistrer', { module: 'pv-autonome' })).issue, 'enregistre');
    await ok('etudes.nouvelle', { module: 'pv-autonome' });
    await serveur.oublier();
    await ok('etudes.ouvrir', { chemin });
    e = await ok('pv.etat', { module: 'pv-autonome' });
    assert.equal(e.site.figee, true);
    assert.notEqual(e.saisie.ressource, null);
    await etapeRail('Site', 'site');
    await cliquerBouton('Recaler le point');
    // Relue : la capsule de ce point, déjà servie pendant l'exécution, vient du cœur sans nouvelle demande.
    e = await attendreEtat('pv-autonome', (x) => !x.site.figee && x.saisie.ressource !== null && !x.site.lecture);
    assert.equal(e.site.erreur, null);
    await p.attendreQue(`return ${bouton('Recaler le point')}?.disabled === true`);
  });

  it('« Actualiser les données » relit un point refusé', async () => {
    await serveur.regler({ chemin: '/v1/etudes/capsule', status: 503 });
    await p.saisir(`[id="${await id('Latitude')}"]`, '9,75');
    await cliquerBouton('Recaler le point');
    await attendreEtat('pv-autonome', (x) => x.site.erreur !== null && !x.site.enLecture);
    await serveur.retablir();
    await ok('connexion.rafraichir');
    const e = await attendreEtat('pv-autonome', (x) => x.saisie.ressource !== null && !x.site.enLecture);
    assert.equal(e.saisie.site.latitudeDeg, 9.75);
  });

  it('champ PV : les trois vérifications de tension s’écrivent sans décimale', async () => {
    await p.allerA('/pv-bureau-etudes');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-bureau-etudes] [data-etape]")');
    await etapeRail('Configuration', 'resultat');
    await p.attendreQue(`return document.querySelector('[data-etape]').textContent.includes('Tension à froid ≤ DC max onduleur')`);
    const lignes = await p.executer(`return [...document.querySelectorAll('[data-etape] tr')]
      .map((tr) => [...tr.children].map((c) => c.textContent))
      .filter((c) => /^Tension/.test(c[0]))`);
    assert.equal(lignes.length, 3, JSON.stringify(lignes));
    for (const [libelle, valeur, limite] of lignes) {
      assert.match(valeur, /^\d{1,3}(\u00a0\d{3})*\u00a0V$/, `${libelle} : ${valeur}`);
      assert.match(limite, /^\d{1,3}(\u00a0\d{3})*\u00a0V$/, `${libelle} : ${limite}`);
    }
  });

  it('autonome : pendant la simulation, « Rapport » et « Calculer » sont refusés (pied, menu, F9) ; finie, « Rapport » ouvre l’atelier sur son résultat', async () => {
    await p.allerA('/pv-particulier');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-particulier] [data-etape]")');
    await ok('pv.intention', { module: 'pv-autonome', nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
    await etapeRail('Simulation heure par heure', 'simulation');
    const avant = (await ok('pv.etat', { module: 'pv-autonome' })).simulation.numero;
    // Les avancées poussées par le cœur retenues : la simulation reste en
    // cours à l'écran le temps de l'examiner.
    await p.retenirEvenements('etude.changement');
    await cliquerBouton('Lancer la simulation');
    await p.attendreQue(`return !!document.querySelector('[data-etape=simulation] [role=status]')?.textContent.match(/Lecture des heures|Simulation en cours/)`);
    const pied = () => p.executer(`return [...document.querySelectorAll("[data-pied-rail] button")].map((b) => b.textContent + (b.disabled ? ' [inactif]' : ''))`);
    assert.deepEqual(await pied(), ['Calcul en cours… [inactif]', 'Rapport [inactif]']);
    await p.espionnerPont();
    await p.touches(cles.f9);
    await p.executer(`[...document.querySelectorAll('[data-slot=menubar-trigger]')].find((e) => e.textContent === 'Étude').focus(); return 1;`);
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.activeElement?.closest("[data-slot=menubar-content]")');
    const menu = await p.executer(`return [...document.querySelectorAll('[data-slot=menubar-content] [role^=menuitem]')]
      .map((e) => e.textContent.replace(/F9$/, '').trim() + (e.hasAttribute('data-disabled') ? ' [inactif]' : ''))`);
    assert.deepEqual(menu, ['Calculer [inactif]', 'Rapport PDF… [inactif]']);
    await p.touches(cles.echap);
    await p.attendreQue('return !document.querySelector("[data-slot=menubar-content]")');
    assert.deepEqual(await p.appelsPont('pv.calculer'), [], 'F9 ne relance rien pendant la simulation');
    await p.relacherEvenements();
    await p.attendreQue(`return [...document.querySelectorAll("[data-pied-rail] button")].some((b) => b.textContent === 'Rapport' && !b.disabled)`, 120000);
    await cliquerBouton('Rapport');
    await p.attendreQue('return !!document.querySelector("[data-liste-briques]")', 120000);
    const e = await ok('pv.etat', { module: 'pv-autonome' });
    assert.equal(e.simulation.numero, avant + 1, 'une seule simulation, celle qui tournait');
    assert.ok(!e.simulation.perimee && e.simulation.refus === null);
    await cliquerBouton("Retour à l'étude");
    await p.attendreQue('return !!document.querySelector("[data-page=pv-particulier] [data-etape]")');
  });
});
