// Une valeur refusée dans une petite cellule de tableau, sur les vraies pages
// à 1024 × 700 : chaque cellule du tableau ou de la grille garde sa boîte
// (à 1 px près) et reste visible, la phrase se lit sous l'ensemble, dans
// l'étape et jamais sous le rail, liée à son champ (aria-describedby) ; Tab
// mène à la cellule suivante et Maj+Tab revient à la cellule refusée.
// Captures des refus, en clair et en sombre.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cles, demarrerProgrammeOuvert, sonder } from '../lib/pilote.mjs';

const horsBornes = (libelle, montre) => new RegExp(`^${libelle} : ${montre} n'est pas possible, la valeur doit être `);
const ILLISIBLE = /^« abc » ne se lit pas comme un nombre : la valeur précédente est gardée\.$/;

// Chaque tableau : sa page, son étape, ce qu'il faut ouvrir, les boîtes qui
// doivent tenir (les champs, et les cases d'un tableau), la cellule où taper,
// le texte, la phrase attendue, la cellule que Tab atteint ensuite, et un nom
// de capture pour les trois tableaux à regarder.
const TABLEAUX = [
  {
    nom: 'modulation saisonnière', module: 'minireseau', etape: 'charge',
    boites: 'input[aria-label^="Modulation saisonnière "]',
    cellule: 'Modulation saisonnière 3', texte: '-1', phrase: horsBornes('Facteur du mois', '-1'),
    suivante: 'Modulation saisonnière 4', capture: 'cellules-saison',
  },
  {
    nom: 'allure horaire', module: 'minireseau', etape: 'charge', allure: true,
    boites: 'input[aria-label^="Poids à "]',
    cellule: 'Poids à 7 h', texte: '-1', phrase: horsBornes("Poids horaire de l'allure", '-1'),
    suivante: 'Poids à 8 h', capture: 'cellules-allure',
  },
  {
    nom: 'facteurs de charge par année', module: 'minireseau', etape: 'charge',
    boites: 'input[aria-label^="Année "]',
    cellule: 'Année 2', texte: 'abc', phrase: ILLISIBLE, suivante: 'Année 3',
  },
  {
    nom: 'grille de balayage', module: 'minireseau', etape: 'simulation',
    boites: 'table:has(input[aria-label="Stockage, De"]) :is(td, input)',
    cellule: 'Champ photovoltaïque, À', texte: '-1', phrase: horsBornes('Champ maximal de la grille', '-1'),
    suivante: 'Champ photovoltaïque, Pas',
  },
  {
    nom: 'investissement', module: 'minireseau', etape: 'couts',
    boites: 'table[data-investissement] :is(td, input)',
    cellule: 'Coût par kWh utile', texte: '-1', phrase: horsBornes('Coût par kWh utile', '-1'),
    suivante: 'Complément (réseau BT, pose…)',
  },
  {
    nom: 'appareils du foyer', module: 'pv-autonome', etape: 'consommation',
    boites: 'table:has(input[aria-label^="Quantité "]) :is(td, input, select)',
    cellule: 'Heures / jour Pompe immergée', texte: '25', phrase: horsBornes('Heures par jour', '25'),
    suivante: 'Quantité Pompe immergée', capture: 'cellules-appareils',
  },
];

const PAGES = { minireseau: ['/parcours', 'parcours'], 'pv-autonome': ['/pv-particulier', 'pv-particulier'] };

// Dans la page : les boîtes à tenir, relatives à l'étape (le défilement n'y
// change rien), et celle de leur plus proche ancêtre commun, le tableau ou la
// grille ; les champs qu'un autre élément couvre en leur milieu.
const MESURER = `const [boites] = arguments;
  const etape = document.querySelector('[data-etape]').getBoundingClientRect();
  const rel = (r) => [r.left - etape.left, r.top - etape.top, r.width, r.height];
  const elements = [...document.querySelectorAll(boites)];
  let conteneur = elements[0].parentElement;
  while (!elements.every((e) => conteneur.contains(e))) conteneur = conteneur.parentElement;
  const couverts = elements.filter((e) => e.matches('input, select')).filter((e) => {
    const r = e.getBoundingClientRect();
    const dessus = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !(dessus && (dessus === e || e.contains(dessus)));
  });
  return {
    boites: elements.map((e) => ({ nom: e.getAttribute('aria-label') ?? e.tagName.toLowerCase(), boite: rel(e.getBoundingClientRect()) })),
    conteneur: rel(conteneur.getBoundingClientRect()),
    couverts: couverts.map((e) => e.getAttribute('aria-label')),
  };`;

describe('refus dans une cellule de tableau', () => {
  let p;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const cellule = (nom) => `[data-etape] input[aria-label=${JSON.stringify(nom)}]`;
  const etape = async (cle) => {
    await p.activerQuand(`return document.querySelector('[data-rail="${cle}"]')`);
    await p.attendreQue(`return document.querySelector('[data-etape]')?.dataset.etape === '${cle}'`);
  };
  /** Le tableau amené au milieu de la vue, puis ses boîtes, une fois immobiles (la colonne d'énergie arrive du cœur). */
  const mesureStable = async (boites) => {
    await p.executer(`document.querySelector(arguments[0]).scrollIntoView({ block: 'center' }); return 1;`, [boites]);
    let avant = null;
    let vu;
    return sonder(
      async () => {
        vu = await p.executer(MESURER, [boites]);
        const stable = avant !== null && JSON.stringify(vu) === JSON.stringify(avant);
        avant = vu;
        return stable && vu;
      },
      { attendu: `boîtes immobiles de « ${boites} »`, pasMs: 250, decrire: () => JSON.stringify(vu).slice(0, 300) },
    );
  };

  before(async () => {
    p = await demarrerProgrammeOuvert();
  });
  after(async () => {
    await p?.fermer();
  });

  for (const t of TABLEAUX) {
    it(`${t.nom} : un refus laisse chaque cellule à sa place et se lit sous le tableau, lié à son champ`, async () => {
      await ok('etudes.nouvelle', { module: t.module });
      if (t.module === 'minireseau') {
        await ok('parcours.intention', { nom: 'ajouterPoste', args: { type: 'menages' } });
        await ok('parcours.modifier', { chemin: 'charge.postes[0].energieJourKwh', valeur: 120 });
        await ok('parcours.intention', { nom: 'changerDuree', args: { annees: 3 } });
      } else {
        // Un nom long : c'est la colonne qui rétrécissait.
        await ok('pv.modifier', {
          module: t.module,
          chemin: 'appareils',
          valeur: [
            { nom: 'Éclairage', puissanceW: 15, heuresParJour: 5, quantite: 4, moment: 'soir' },
            { nom: 'Pompe immergée', puissanceW: 750, heuresParJour: 3, quantite: 1, moment: 'jour' },
            { nom: 'Réfrigérateur', puissanceW: 150, heuresParJour: 10, quantite: 1, moment: 'jour_nuit' },
          ],
        });
      }
      const [route, page] = PAGES[t.module];
      await p.allerA(route);
      await p.attendreQue(`return !!document.querySelector("[data-page=${page}] [data-etape]")`);
      await etape(t.etape);
      if (t.allure)
        await p.activerQuand(`return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Allure')`);
      await p.attendreQue(`return !!document.querySelector(${JSON.stringify(cellule(t.cellule))})`);

      const avant = await mesureStable(t.boites);
      assert.deepEqual(avant.couverts, [], `${t.nom} : avant le refus, aucune cellule couverte`);
      const champ = `document.querySelector(${JSON.stringify(cellule(t.cellule))})`;
      const tenu = await p.executer(`return ${champ}.value`);
      await p.saisir(cellule(t.cellule), t.texte);
      await p.touches(cles.tab);
      await p.attendreQue(`const c = ${champ}; const d = c.getAttribute('aria-describedby');
        return c.value === ${JSON.stringify(tenu)} && !!d && !!document.getElementById(d)`);
      assert.equal(await p.executer('return document.activeElement?.getAttribute("aria-label")'), t.suivante, `${t.nom} : Tab mène à la cellule suivante`);

      const apres = await mesureStable(t.boites);
      assert.deepEqual(apres.couverts, [], `${t.nom} : pendant le refus, aucune cellule couverte`);
      assert.equal(apres.boites.length, avant.boites.length);
      const deplacees = apres.boites
        .map((b, i) => ({ ...b, avant: avant.boites[i].boite }))
        .filter((b) => b.boite.some((v, k) => Math.abs(v - b.avant[k]) > 1))
        .map((b) => `${b.nom} : [${b.avant.map(Math.round)}] → [${b.boite.map(Math.round)}]`);
      assert.deepEqual(deplacees, [], `${t.nom} : chaque cellule garde sa boîte (x, y, largeur, hauteur relatives à l'étape)`);
      assert.ok(apres.conteneur.every((v, k) => Math.abs(v - avant.conteneur[k]) <= 1),
        `${t.nom} : le tableau garde sa boîte : [${avant.conteneur.map(Math.round)}] → [${apres.conteneur.map(Math.round)}]`);

      // La phrase : celle que décrit le champ, sous le tableau, dans l'étape, à droite du rail.
      const refus = await p.executer(`const c = ${champ};
        const r = document.getElementById(c.getAttribute('aria-describedby'));
        const etape = document.querySelector('[data-etape]').getBoundingClientRect();
        const boite = r.getBoundingClientRect();
        const rail = document.querySelector('[data-rail]').closest('aside').getBoundingClientRect();
        return { texte: r.textContent, refus: r.hasAttribute('data-refus'),
          boite: [boite.left - etape.left, boite.top - etape.top, boite.width, boite.height],
          largeurEtape: etape.width, hauteurEtape: etape.height, ecartRail: boite.left - rail.right };`);
      assert.ok(refus.refus, `${t.nom} : aria-describedby désigne la ligne de refus`);
      assert.match(refus.texte, t.phrase, t.nom);
      const [x, y, l, h] = refus.boite;
      const [, cy, , ch] = apres.conteneur;
      assert.ok(y >= cy + ch - 1, `${t.nom} : la phrase (haut ${Math.round(y)}) sous le tableau (bas ${Math.round(cy + ch)})`);
      assert.ok(x >= -1 && x + l <= refus.largeurEtape + 1 && y + h <= refus.hauteurEtape + 1,
        `${t.nom} : la phrase [${refus.boite.map(Math.round)}] dans l'étape (${Math.round(refus.largeurEtape)} × ${Math.round(refus.hauteurEtape)})`);
      assert.ok(refus.ecartRail >= 0, `${t.nom} : la phrase à droite du rail (écart ${Math.round(refus.ecartRail)} px)`);

      // Maj+Tab revient à la cellule refusée, qui garde sa phrase.
      await p.touches([cles.maj, cles.tab]);
      assert.equal(await p.executer(`return document.activeElement === ${champ} && document.getElementById(${champ}.getAttribute('aria-describedby'))?.textContent`), refus.texte,
        `${t.nom} : Maj+Tab revient à la cellule refusée, toujours décrite par sa phrase`);
      if (t.capture) {
        await p.executer(`document.activeElement.blur(); document.getElementById(${champ}.getAttribute('aria-describedby')).scrollIntoView({ block: 'center' }); return 1;`);
        await p.capturesDeuxThemes(t.capture);
      }
    });
  }
});
