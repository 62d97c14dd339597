import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { demarrerProgramme } from '../lib/pilote.mjs';

// Carte de ressource et inspecteur de Boffa (GN00100101, calé), à l'étape du
// site d'une étude de mini-réseau ; captures en clair et en sombre.
// L'export d'une figure se vérifie sur les résultats (resultats.test.mjs).
describe('figures dessinées par le cœur', () => {
  let p;

  // Chaque figure affichée est dessinée à la largeur de son bloc.
  const figuresAJour = () =>
    p.attendreQue(`return [...document.querySelectorAll("[data-figure]")].every((f) =>
      f.dataset.dessine && Number(f.dataset.dessine) === Math.round(f.getBoundingClientRect().width))`, 20000);
  const capture = async (nom) => {
    await figuresAJour();
    await p.capture(nom);
  };
  // La page rechargée relit l'étude tenue par le cœur, sur son étape du site.
  const ouvrirPage = async () => {
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-etape=site] [data-carte-ressource] [data-figure] svg")', 20000);
  };
  const ouvrirInspecteur = async () => {
    await p.cliquerQuand('return [...document.querySelectorAll("[data-etape=site] button")].find((b) => b.textContent === "Détail de la ressource") ?? null');
    await p.attendreQue('return !!document.querySelector("[data-inspecteur] [data-figure] svg")', 20000);
  };
  // Les onglets s'activent à l'appui du bouton de la souris, comme un clic réel.
  const onglet = async (nom) => {
    const trouver = `[...document.querySelectorAll("[role=tab]")].find((b) => b.textContent === ${JSON.stringify(nom)})`;
    await p.executer(`const o = ${trouver}; o.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 })); o.click(); return 1;`);
    await p.attendreQue(`return ${trouver}.getAttribute("aria-selected") === "true"`);
  };

  before(async () => {
    p = await demarrerProgramme();
    await p.ouvrirCoffreDEssai();
    // Boffa, calée, choisie comme le fait l'étape du site.
    await p.appelerOk('parcours.intention', { nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
    await p.appelerOk('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: { pcode: 'GN00100101', calee: true } });
    await p.attendreEtat('parcours.etat', (e) => e.ressource.sertLeSite);
    // La plus petite fenêtre permise : la carte et l'inspecteur doivent y tenir.
    await p.dimensionner(1024, 700);
  });
  after(async () => {
    await p?.fermer();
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
    // Au plus la hauteur de la fenêtre moins 4 rem (56 px), défilant en
    // dedans ; sur l'onglet le plus long, son bas reste au-dessus de la barre d'état.
    await onglet('Provenance');
    const panneau = await p.executer(`const a = document.querySelector('[data-inspecteur]'), s = getComputedStyle(a), r = a.getBoundingClientRect();
      const m = document.querySelector('main').getBoundingClientRect();
      return { debord: s.overflowY, hauteur: r.height, bas: r.bottom, contenu: a.scrollHeight, fenetre: innerHeight, zone: m.bottom, hauteurZone: m.height };`);
    assert.ok(panneau.contenu > panneau.hauteur, JSON.stringify(panneau));
    // Toute la place permise : la fenêtre moins 4 rem, ou la zone moins le décalage de 2 rem quand elle est plus courte.
    assert.ok(Math.abs(panneau.hauteur - Math.min(panneau.fenetre - 56, panneau.hauteurZone - 28)) <= 0.5, JSON.stringify(panneau));
    assert.ok(panneau.bas <= panneau.zone + 0.5, JSON.stringify(panneau));
    assert.equal(panneau.debord, 'auto');
    await onglet('Profil de la séquence');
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
});
