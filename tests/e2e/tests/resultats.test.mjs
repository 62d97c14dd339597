// Les résultats d'une étude de mini-réseau sur la vraie page de l'étude :
// avant tout calcul, le rail offre déjà les vues de résultats, dont la
// synthèse dit « Aucun résultat pour l'instant » ; l'étude de référence de
// Boffa avec groupe, posée dans le cœur et calculée, s'ouvre sur sa
// synthèse ; chaque vue se dessine (captures en clair et en sombre), ses
// figures sans bouton d'export ; une saisie de charge à l'écran de la charge
// périme toutes les vues, et l'avertissement de fraîcheur conseille F9 en
// texte ; sans groupe, ni vue du groupe ni fraction solaire ; une grille
// manuelle démesurée périme le résultat sans le dire « non certifié ».
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { cles, demarrerProgrammeOuvert, racineDepot } from '../lib/pilote.mjs';

const TAB = '\uE004';
const CTRL = '\uE009';
const RETOUR = '\uE003';
const reference = JSON.parse(
  fs.readFileSync(path.join(racineDepot, 'tests/etudes-reference/boffa-centre-calee-groupe.json'), 'utf8'),
);
const perime = 'Périmé. Une entrée a changé depuis le calcul ; relancez.';

describe('résultats du mini-réseau', () => {
  let p;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const attendreEtat = (condition, delaiMs = 120000) =>
    p.attendreEtat('parcours.etat', condition, { delaiMs, decrire: (e) => JSON.stringify(e.calcul ?? e).slice(0, 400) });
  const calculer = async () => {
    await ok('parcours.calculer');
    const e = await attendreEtat((x) => !x.calcul.enCours);
    assert.equal(e.calcul.derniereIssue, 'pose', JSON.stringify(e.calcul));
  };
  const figuresAJour = () =>
    p.attendreQue(`return [...document.querySelectorAll("[data-figure]")].every((f) =>
      f.dataset.dessine && Number(f.dataset.dessine) === Math.round(f.getBoundingClientRect().width))`, 30000);
  // Les vues de résultats du rail (sans leur compte éventuel, à part).
  const boutonsRail = () =>
    p.executer('return [...document.querySelectorAll("[data-rail^=resultats]")].map((b) => b.firstChild.textContent);');
  const montrer = async (libelle, vue) => {
    await p.cliquerQuand(`return [...document.querySelectorAll("[data-rail^=resultats]")]
      .find((b) => b.firstChild.textContent === ${JSON.stringify(libelle)}) ?? null`);
    await p.attendreQue(`return !!document.querySelector('[data-etape=resultats] [data-vue="${vue}"]')`, 20000);
    await figuresAJour();
  };
  const texteResultats = () => p.executer('return document.querySelector("[data-resultats]")?.innerText ?? "";');

  before(async () => {
    p = await demarrerProgrammeOuvert();
    // Avant tout calcul, le rail offre déjà les vues de résultats : la
    // synthèse montre l'état vide, dont l'action mène au dimensionnement.
    await p.allerA('/parcours');
    await p.dimensionner(1024, 700);
    await p.attendreQue('return document.querySelectorAll("[data-rail^=resultats]").length > 0', 30000);
    const avant = await boutonsRail();
    for (const libelle of ['Synthèse', 'Mois par mois', 'Défaillances', 'Batterie', 'Coût et fiabilité', 'Économie', 'Avertissements'])
      assert.ok(avant.includes(libelle), `${libelle} absente du rail avant tout calcul : ${avant}`);
    await p.cliquerQuand(`return [...document.querySelectorAll("[data-rail^=resultats]")]
      .find((b) => b.firstChild.textContent === "Synthèse") ?? null`);
    await p.attendreQue('return !!document.querySelector("[data-etape=resultats] [data-etat-vide]")', 30000);
    assert.match(await p.executer('return document.querySelector("[data-etat-vide]").innerText'), /Aucun résultat pour l'instant/);
    await p.capturesDeuxThemes('resultats-vide');
    await p.dimensionner(1280, 800);
    await p.cliquerQuand('return document.querySelector("[data-etat-vide] button")');
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation]")');
    assert.equal((await ok('parcours.etat')).etapeActive, 'simulation');
    const e = reference.etude;
    // Le choix de la sous-préfecture, puis son point, comme l'étape du site.
    await ok('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: e.ressource.sousPrefecture });
    await ok('parcours.modifier', { chemin: 'site', valeur: e.site });
    for (const membre of ['horizon', 'champ', 'plan', 'charge', 'stockage', 'groupe', 'grille', 'cible', 'selection', 'monnaie', 'echellesCharge'])
      if (membre in e) await ok('parcours.modifier', { chemin: membre, valeur: e[membre] });
    await attendreEtat((x) => x.ressource.sertLeSite);
    await calculer();
    // L'économie n'entre pas dans le moteur : le résultat reste frais.
    const x = await ok('parcours.modifier', {
      chemin: 'economie',
      valeur: { tauxActualisation: 0.08, opexAnnuel: 12000000, capexComplement: 150000000, anneeRemplacementStockage: 8 },
    });
    assert.equal(x.resultat.fraicheur, 'frais');
  });
  after(async () => {
    await p?.fermer();
  });

  const vues = [
    ['Synthèse', 'synthese'],
    ['Mois par mois', 'mois'],
    ['Défaillances', 'defaillances'],
    ['Batterie', 'batterie'],
    ['Groupe électrogène', 'groupe'],
    ['Coût et fiabilité', 'arbitrage'],
    ['Économie', 'economie'],
    ['Avertissements', 'avertissements'],
  ];

  it('l’étude calculée s’ouvre sur sa synthèse ; chaque vue se dessine, en clair et en sombre', async () => {
    // La page rechargée relit l'étude que le cœur tient : calculée, elle s'ouvre sur la synthèse.
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-etape=resultats] [data-vue=synthese]")', 30000);
    assert.equal(await p.executer('return document.querySelector("[data-rail][aria-current]")?.dataset.rail ?? null'), 'resultats');
    assert.deepEqual(await boutonsRail(), vues.map(([l]) => l));
    const synthese = await texteResultats();
    for (const attendu of ['Configuration retenue', 'Défaillance, groupe compris', 'Fraction solaire', "Coût actualisé de l'énergie"])
      assert.ok(synthese.includes(attendu), `${attendu} absent de la synthèse`);
    assert.ok(!synthese.includes(perime));
    for (const theme of ['light', 'dark']) {
      await ok('preferences.definir', { cle: 'theme', valeur: theme });
      await p.attendreQue(`return document.documentElement.className === '${theme}'`);
      for (const [libelle, vue] of vues) {
        await montrer(libelle, vue);
        const texte = await texteResultats();
        assert.ok(!/parcours\.|\{\{/.test(texte), `${vue} : texte manquant au catalogue`);
        // Les figures sont du SVG en ligne, aux couleurs du thème.
        const figures = await p.executer(`return [...document.querySelectorAll("[data-figure]")].map((f) => !!f.querySelector("svg") && !f.querySelector("img"));`);
        assert.ok(figures.every(Boolean), `${vue} : figure absente`);
        const nom = `resultats-${vue}-${theme === 'light' ? 'clair' : 'sombre'}`;
        await p.capture(nom);
        // La suite d'une vue longue, page par page, pour la relire.
        for (let page = 1; page <= 4; page++) {
          const defile = await p.executer(`const m = document.querySelector("main"); const avant = m.scrollTop; m.scrollTop = avant + 620; return m.scrollTop > avant;`);
          if (!defile) break;
          await figuresAJour();
          await p.capture(`${nom}-${page + 1}`);
        }
        await p.executer('document.querySelector("main").scrollTop = 0; return 1;');
      }
    }
    await ok('preferences.definir', { cle: 'theme', valeur: 'light' });
    // Les couleurs des dessins suivent le thème : variables, jamais de couleur figée.
    const couleurs = await p.executer(`return [...document.querySelectorAll("[data-figure] svg [fill]")].map((e) => e.getAttribute("fill")).filter((c) => c.startsWith("#"));`);
    assert.deepEqual(couleurs, []);
  });

  it('à l’écran, les figures des résultats ne s’exportent pas : aucun bouton sous elles', async () => {
    await p.dimensionner(1024, 700);
    try {
      for (const [libelle, vue] of vues) {
        await montrer(libelle, vue);
        const boutons = await p.executer('return document.querySelectorAll("[data-etape=resultats] [data-figure] button").length');
        assert.equal(boutons, 0, `${vue} : bouton sous une figure`);
      }
      await montrer('Mois par mois', 'mois');
      await p.executer('document.querySelector("[data-etape=resultats] [data-figure]").scrollIntoView({ block: "center" }); return 1;');
      await figuresAJour();
      await p.capturesDeuxThemes('resultats-figure-sans-export');
    } finally {
      await p.executer('document.querySelector("main").scrollTop = 0; return 1;');
      await p.dimensionner(1280, 800);
    }
  });

  it('une saisie de charge périme chaque vue', async () => {
    // Saisie à l'écran de la charge, au clavier, comme l'utilisateur.
    await p.cliquer('[data-rail=charge]');
    const champ = 'input[aria-label="Énergie Ménages"]';
    await p.attendreQue(`return !!document.querySelector('[data-etape=charge] ${champ}')`);
    await p.executer(`document.querySelector('${champ}').focus(); return 1;`);
    await p.requete('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [
      { type: 'keyDown', value: CTRL }, { type: 'keyDown', value: 'a' }, { type: 'keyUp', value: 'a' }, { type: 'keyUp', value: CTRL }] }] });
    await p.touches(RETOUR, ...'160', TAB);
    const e = await attendreEtat((x) => x.etude.charge.postes[0].energieJourKwh === 160);
    assert.equal(e.resultat.fraicheur, 'perime');
    for (const [libelle, vue] of vues) {
      await montrer(libelle, vue);
      await p.attendreQue(`return document.querySelector("[data-resultats]")?.dataset.fraicheur === "perime"`);
      assert.ok((await texteResultats()).includes(perime), `${vue} ne dit pas le résultat périmé`);
    }
    // L'avertissement de fraîcheur conseille de relancer, en texte : aucun
    // lien dans sa case ; F9 relance le calcul et l'avis s'en va.
    await montrer('Avertissements', 'avertissements');
    const remede = await p.executer(`const td = [...document.querySelectorAll("[data-resultats] td")].find((c) => c.textContent === "Relancer le calcul (F9)");
      return td ? { bouton: !!td.querySelector("button, a") } : null`);
    assert.deepEqual(remede, { bouton: false });
    await p.dimensionner(1024, 700);
    await p.capturesDeuxThemes('resultats-avertissements-perime');
    await p.dimensionner(1280, 800);
    await p.touches(cles.f9);
    await attendreEtat((x) => !x.calcul.enCours && x.resultat?.fraicheur === 'frais');
    await p.attendreQue(`return document.querySelector("[data-resultats]")?.dataset.fraicheur === "frais"`, 20000);
  });

  it('sans groupe : ni vue du groupe, ni fraction solaire', async () => {
    await ok('parcours.modifier', { chemin: 'groupe' });
    await calculer();
    await montrer('Synthèse', 'synthese');
    await p.attendreQue(`return document.querySelector("[data-resultats]")?.dataset.fraicheur === "frais"`, 20000);
    assert.ok(!(await boutonsRail()).includes('Groupe électrogène'));
    const synthese = await texteResultats();
    assert.ok(!synthese.includes('Fraction solaire'));
    assert.ok(!synthese.includes('groupe compris'));
    await p.capture('resultats-synthese-sans-groupe-clair');
  });

  it('une grille manuelle démesurée (De 1, À 100 000, Pas 0,01) périme le résultat : « Périmé », jamais « Non certifié »', async () => {
    await p.cliquer('[data-rail=simulation]');
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation]")');
    for (const [colonne, valeur] of [['De', '1'], ['À', '100000'], ['Pas', '0,01']]) {
      await p.saisir(`[data-etape=simulation] input[aria-label="Champ photovoltaïque, ${colonne}"]`, valeur);
      await p.touches(TAB);
    }
    const e = await attendreEtat((x) => x.etude.grille.champ.min === 1 && x.etude.grille.champ.max === 100000 && x.etude.grille.champ.pas === 0.01);
    assert.equal(e.resultat.fraicheur, 'perime');
    const ligne = () => p.executer('return document.querySelector("[data-etat-calcul]")?.innerText ?? ""');
    await p.attendreQue(`return (document.querySelector("[data-etat-calcul]")?.innerText ?? "").includes(${JSON.stringify(perime)})`);
    assert.ok(!(await ligne()).includes('Non certifié'), await ligne());
    await p.capturesDeuxThemes('resultats-grille-demesuree');
    await montrer('Synthèse', 'synthese');
    await p.attendreQue(`return document.querySelector("[data-resultats]")?.dataset.fraicheur === "perime"`);
    const synthese = await texteResultats();
    assert.ok(synthese.includes(perime) && !synthese.includes('Non certifié'), synthese.slice(0, 400));
  });
});
