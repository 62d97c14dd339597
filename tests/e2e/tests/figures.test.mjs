import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgramme } from '../lib/pilote.mjs';

// Carte de ressource et inspecteur de Boffa (GN00100101, calé), sur la page
// d'essai que seul le pilotage automatique atteint ; captures en clair et en
// sombre ; export d'une figure par le dialogue d'enregistrement, auquel le
// harnais répond.
describe('figures dessinées par le cœur', () => {
  let p;
  let sortie;

  // Chaque figure affichée est dessinée à la largeur de son bloc.
  const figuresAJour = () =>
    p.attendreQue(`return [...document.querySelectorAll("[data-figure]")].every((f) =>
      f.dataset.dessine && Number(f.dataset.dessine) === Math.round(f.getBoundingClientRect().width))`, 20000);
  const capture = async (nom) => {
    await figuresAJour();
    await p.capture(nom);
  };
  const ouvrirPage = async () => {
    await p.allerA('/essai-figures');
    await p.attendreQue('return !!document.querySelector("[data-carte-ressource] [data-figure] svg")', 20000);
  };
  const ouvrirInspecteur = async () => {
    await p.executer('[...document.querySelectorAll("button")].find((b) => b.textContent === "Détail de la ressource").click(); return 1;');
    await p.attendreQue('return !!document.querySelector("[data-inspecteur] [data-figure] svg")', 20000);
  };
  // Les onglets s'activent à l'appui du bouton de la souris, comme un clic réel.
  const onglet = async (nom) => {
    const trouver = `[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === ${JSON.stringify(nom)})`;
    await p.executer(`const o = ${trouver}; o.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 })); o.click(); return 1;`);
    await p.attendreQue(`return ${trouver}.getAttribute("aria-selected") === "true"`);
  };

  before(async () => {
    sortie = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-figures-'));
    p = await demarrerProgramme();
    await p.ouvrirCoffreDEssai();
    await p.attendreQue('return !!document.querySelector("[data-page=accueil]") && !!window.__merivoEssai');
    // La plus petite fenêtre permise : la carte et l'inspecteur doivent y tenir.
    await p.requete('POST', '/window/rect', { width: 1024, height: 700 });
    await p.attendreQue('return window.innerWidth === 1024');
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(sortie, { recursive: true, force: true });
  });

  it('la carte de Boffa, en clair : mode calé, mois le plus faible, douze barres aux couleurs du thème', async () => {
    await ouvrirPage();
    const texte = await p.texte('[data-carte-ressource]');
    assert.match(texte, /Calé/);
    assert.match(texte, /Données calées sur 5 stations au sol/);
    assert.match(texte, /Mois le plus faible\s*août \(4,20\)/);
    // Les couleurs var(--…) des attributs SVG prennent celles du thème.
    const remplissage = await p.executer('return getComputedStyle(document.querySelector("[data-carte-ressource] svg rect")).fill');
    assert.equal(remplissage, 'rgb(85, 145, 221)');
    assert.equal(await p.executer('return document.querySelectorAll("[data-carte-ressource] svg rect").length'), 12);
    await capture('ressource-carte-clair');
  });

  it('l’inspecteur : climatologie et saisons, puis profil mois × heure', async () => {
    await ouvrirInspecteur();
    assert.equal(await p.executer('return document.querySelectorAll("[data-inspecteur] svg rect").length'), 12);
    await capture('ressource-inspecteur-clair');
    await onglet('Profil de la séquence');
    await p.attendreQue('return document.querySelectorAll("[data-inspecteur] svg rect").length === 288', 20000);
    assert.match(await p.texte('[data-inspecteur]'), /Séquence du 2001-01 au 2025-12, 219[\s\u00a0]144 mesures horaires\./);
    await capture('ressource-profil-clair');
  });

  it('en sombre, les mêmes dessins prennent les couleurs sombres', async () => {
    await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'dark' });
    await ouvrirPage();
    await p.attendreQue('return document.documentElement.className === "dark"');
    const remplissage = await p.executer('return getComputedStyle(document.querySelector("[data-carte-ressource] svg rect")).fill');
    assert.equal(remplissage, 'rgb(74, 134, 201)');
    await capture('ressource-carte-sombre');
    await ouvrirInspecteur();
    await capture('ressource-inspecteur-sombre');
    await onglet('Profil de la séquence');
    await p.attendreQue('return document.querySelectorAll("[data-inspecteur] svg rect").length === 288', 20000);
    await capture('ressource-profil-sombre');
  });

  it('exporte une figure là où le dialogue d’enregistrement répond, en SVG autonome', async () => {
    const cible = path.join(sortie, 'climatologie de Boffa');
    assert.deepEqual(await p.appelerPont('essai.repondreDialogue', { chemin: cible }), { ok: null });
    await p.cliquer('button[aria-label="Exporter la figure en SVG"]');
    await p.attendreQue('return !!document.querySelector("[data-slot=notification]")', 20000);
    const fichier = `${cible}.svg`;
    const texte = fs.readFileSync(fichier, 'utf8');
    assert.ok(texte.startsWith('<svg xmlns="http://www.w3.org/2000/svg" width="480" height="164"'), texte.slice(0, 120));
    assert.ok(!texte.includes('var(--'));
    assert.deepEqual((await p.appelerPont('essai.dernierDialogue')).ok, { titre: 'Enregistrer la figure', nomPropose: 'climatologie.svg' });
    // Renoncer n'écrit rien et ne notifie pas d'erreur.
    await p.appelerPont('essai.repondreDialogue', { chemin: null });
    await p.cliquer('button[aria-label="Exporter la figure en SVG"]');
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(fs.readdirSync(sortie), ['climatologie de Boffa.svg']);
    assert.equal(await p.executer('return document.querySelectorAll("[data-slot=notification][data-ton=erreur]").length'), 0);
  });
});
