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
import { demarrerProgrammeOuvert } from '../lib/pilote.mjs';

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
    p = await demarrerProgrammeOuvert();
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

  it('à 1024 × 700, rien ne fait défiler la fenêtre : mois par mois, sélecteur (hors son tableau), atelier', async () => {
    const tient = (css) =>
      p.executer(`const e = document.querySelector(${JSON.stringify(css)}); return !!e && e.scrollWidth <= e.clientWidth + 1;`);
    const bouton = (texte) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(texte)})`;
    // La zone principale a la hauteur de sa boîte : la page n'a rien à faire défiler.
    assert.equal(await p.executer('const m = document.querySelector("main"); return m.scrollHeight - m.clientHeight <= 0 || !!document.querySelector("[data-resultats]");'), true);
    await p.activerQuand(`return ${bouton('Mois par mois')}`);
    await p.attendreQue('return document.querySelector("[data-resultats]")?.dataset.vueMontree === "mois"', 30000);
    await p.attendreQue('return !!document.querySelector("[data-resultats] table")', 30000);
    await p.capture('hors-ligne-mois-light');
    const largeurs = await p.executer('return [...document.querySelectorAll("[data-resultats] .overflow-x-auto")].map((e) => [e.scrollWidth, e.clientWidth])');
    assert.equal(await tient('[data-resultats] .overflow-x-auto'), true, `le tableau des mois défile en largeur : ${JSON.stringify(largeurs)}`);

    await p.activerQuand('return document.querySelector("[data-rail=site]")');
    await p.activerQuand(`return ${bouton('Choisir le site…')}`, { delaiMs: 30000 });
    await p.attendreQue('return !!document.querySelector("[data-fenetre=selecteur-sous-prefecture] table")', 30000);
    await p.capture('selecteur-1024-light');
    // L'arbre et la carte gardent 250 et 460 px ; le tableau du centre défile
    // de côté dans sa propre région, la fenêtre du sélecteur jamais.
    const colonnes = await p.executer(`const r = document.querySelector('[data-fenetre=selecteur-sous-prefecture] [role=region]');
      return [...r.parentElement.parentElement.children].map((c) => Math.round(c.getBoundingClientRect().width));`);
    assert.deepEqual([colonnes[0], colonnes[2]], [250, 460], JSON.stringify(colonnes));
    assert.equal(await tient('[data-fenetre=selecteur-sous-prefecture]'), true, 'le sélecteur défile en largeur');
    assert.equal(
      await p.executer(`return getComputedStyle(document.querySelector('[data-fenetre=selecteur-sous-prefecture] [role=region]')).overflowX`),
      'auto',
    );
    await p.executer('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));');
    await p.executer(`document.querySelector('[data-fenetre=selecteur-sous-prefecture]') && ${bouton('Fermer')}?.click();`);

    await p.activerQuand(`return ${bouton('Rapport')}`, { delaiMs: 30000 });
    await p.attendreQue('return !!document.querySelector("[data-page=atelier-rapport] [data-liste-briques] li")', 30000);
    // Le bouton d'image reste au-dessus du pied, dans la fenêtre.
    assert.equal(
      await p.executer(`const b = ${bouton('Insérer une image')}.getBoundingClientRect(); const pied = document.querySelector('[data-page=atelier-rapport] [data-pied-rail]').getBoundingClientRect(); return b.bottom <= pied.top && b.top >= 0;`),
      true,
    );
    await p.capture('atelier-1024-light');
  });
});
