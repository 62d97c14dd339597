// L'utilisateur pressé, sur les vraies pages des trois études : ce qu'il tape
// de travers (inclinaison de 200°, part au-dessus de 1, négatif, 1e999,
// lettres, champ vidé, « 1,5,3 ») est refusé au champ avec une phrase
// française et la valeur tenue reste ; F9 ne calcule rien d'impossible ; ni
// la page ni le rapport ne montrent « NaN », « Infinity », « undefined »,
// « null » ou « [object » ; un nom de 300 caractères chargé de signes de
// balisage s'imprime dans le rapport tel que tapé.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cles, demarrerProgrammeOuvert, entreeDuJournal, sonder } from '../lib/pilote.mjs';

// Ce qu'un nombre mal tenu laisse voir dans une page ou un texte.
const FUITES = /\bNaN\b|Infinity|\bundefined\b|\bnull\b|\[object/;
const ILLISIBLE = (t) => new RegExp(`^« ${t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} » ne se lit pas comme un nombre : la valeur précédente est gardée\\.$`);
const REQUIS = /^Ce champ ne peut pas rester vide : la valeur précédente est gardée\.$/;
const horsBornes = (libelle, montre) => new RegExp(`^${libelle} : ${montre} n'est pas possible, la valeur doit être `);

// Chaque saisie : l'étape (clé du rail), le champ (son libellé, ou le nom
// accessible d'une cellule), le texte tapé, la phrase attendue sous le champ
// et ce que le champ remontre ensuite (la valeur que l'étude tient) ; un
// nom de capture, en clair et en sombre, pour un refus à regarder.
const PAGES = [
  {
    nom: 'mini-réseau',
    route: '/parcours',
    page: 'parcours',
    saisies: [
      ['champ', { libelle: 'Inclinaison des modules' }, '200', horsBornes('Inclinaison des modules', '200'), '12'],
      ['champ', { libelle: 'Fraction diffuse' }, '-1', horsBornes('Fraction diffuse', '-1'), '0,35'],
      ['champ', { libelle: 'Albédo du sol' }, '1e999', ILLISIBLE('1e999'), '0,20'],
      ['champ', { libelle: 'Ratio de performance' }, 'abc', ILLISIBLE('abc'), '0,78'],
      ['champ', { libelle: 'Ratio de performance' }, '', REQUIS, '0,78'],
      ['stockage', { libelle: 'Rendement de charge' }, '1,5', horsBornes('Rendement de charge', '1,5'), '0,96'],
      // Une seconde virgule arrête la lecture : « 1,5,3 » se lit 1,5, au-delà d'une part.
      ['stockage', { libelle: 'Profondeur de décharge' }, '1,5,3', horsBornes('Profondeur de décharge', '1,5'), '1,00'],
      ['charge', { libelle: 'Durée du projet' }, '-1', horsBornes('Durée du projet', '-1'), '1'],
      ['charge', { libelle: 'Durée du projet' }, '5000', horsBornes('Durée du projet', '5\u00a0000'), '1', 'saisies-duree'],
      ['charge', { nom: 'Modulation saisonnière 1' }, 'Infinity', ILLISIBLE('Infinity'), '1,05'],
    ],
  },
  {
    nom: 'installation autonome',
    route: '/pv-particulier',
    page: 'pv-particulier',
    saisies: [
      ['site', { libelle: 'Inclinaison' }, '200', horsBornes('Inclinaison', '200'), '10'],
      ['consommation', { nom: 'Heures / jour Éclairage' }, '25', horsBornes('Heures par jour', '25'), '5'],
      ['consommation', { nom: 'Quantité Éclairage' }, '-1', horsBornes('Quantité', '-1'), '4'],
      ['consommation', { nom: 'Puissance (W) Éclairage' }, 'douze', ILLISIBLE('douze'), '15'],
      // Un prix vidé garde sa valeur ; une cellule d'appareil vidée vaudrait 0, possible.
      ['reglages', { libelle: 'Champ installé' }, '', REQUIS, '7\u00a0740\u00a0000'],
      ['reglages', { libelle: "Jours d'autonomie" }, '-1', horsBornes("Jours d'autonomie", '-1'), '1'],
      ['reglages', { libelle: 'Puissance module' }, '1e999', ILLISIBLE('1e999'), '550'],
    ],
  },
  {
    nom: 'champ PV',
    route: '/pv-bureau-etudes',
    page: 'pv-bureau-etudes',
    saisies: [
      ['site', { libelle: 'Inclinaison' }, '200', horsBornes('Inclinaison', '200'), '10'],
      ['site', { libelle: 'Minimale, froid' }, '-300', horsBornes('Température minimale', '-300'), '15'],
      ['module', { libelle: 'Voc' }, 'abc', ILLISIBLE('abc'), '49,5'],
      // Vidé, un champ de la conception vaut 0 : pour Isc, la table des bornes le refuse.
      ['module', { libelle: 'Isc' }, '', horsBornes('Isc', '0'), '14'],
      ['pertes', { libelle: 'Salissure' }, '150', horsBornes('Perte', '150\u00a0%'), '3'],
      ['nomenclature', { libelle: 'Facteur de dératage' }, '1,5,3', horsBornes('Facteur de dératage', '1,5'), '0,8'],
      ['nomenclature', { libelle: 'Chute max DC' }, '-1', horsBornes('Chute max DC', '-1'), '1'],
    ],
  },
];

// Un nom de 300 caractères qui commence, et continue, par ce que Typst lirait
// comme du balisage s'il passait tel quel (titre, liste, commentaire, chaîne…) ;
// fait de mots, le rapport peut le couper entre deux d'entre eux.
const NOM = ['= - + * _ ` < > @ # $ [ ] // /* " 12. Kéra = #set [x] *gras* _pente_ $5$ <ici> `code` -- fin \\ @ref /* // "x"', ...Array.from({ length: 60 }, (_, i) => `mot${i}`)]
  .join(' ')
  .slice(0, 300);
// Le texte d'un PDF, ses retours à la ligne et blancs ramenés à une espace.
const compacter = (t) => t.replace(/\s+/g, ' ');

describe('saisies impossibles sur les trois études', () => {
  let p;
  let sortie;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  /** Le script qui rend le champ, par son libellé ou par le nom accessible de la cellule. */
  const champ = ({ libelle, nom }) =>
    libelle
      ? // Une entrée seulement : « Batterie » nomme aussi la liste du type de batterie.
        `[...document.querySelectorAll('[data-etape] label')].filter((l) => l.textContent === ${JSON.stringify(libelle)})
          .map((l) => document.getElementById(l.htmlFor)).find((e) => e?.tagName === 'INPUT')`
      : `document.querySelector(${JSON.stringify(`[data-etape] input[aria-label=${JSON.stringify(nom)}]`)})`;
  const etape = async (cle) => {
    await p.activerQuand(`return document.querySelector('[data-rail="${cle}"]')`);
    await p.attendreQue(`return document.querySelector('[data-etape]')?.dataset.etape === '${cle}'`);
  };
  /** Tout le texte que la page montre, valeurs des champs comprises. */
  const textePage = () =>
    p.executer(`return document.body.innerText + '\\n' + [...document.querySelectorAll('input, textarea')].map((i) => i.value).join('\\n')`);
  const sansFuite = async (ou) => {
    // Le refus d'un texte illisible le cite tel que tapé (« Infinity ») : c'est la saisie, pas une fuite.
    const t = (await textePage()).replace(/« [^»]* » ne se lit pas comme un nombre/g, '');
    const m = FUITES.exec(t);
    assert.equal(m, null, `${ou} : « ${m?.[0]} » dans « ${t.slice(Math.max(0, (m?.index ?? 0) - 80), (m?.index ?? 0) + 80)} »`);
  };
  const etat = (page) => (page === 'parcours' ? ok('parcours.etat').then((e) => e.etude) : ok('pv.etat', { module: page === 'pv-particulier' ? 'pv-autonome' : 'pv-champ' }).then((e) => e.saisie));
  const bouton = (texte) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(texte)})`;
  /** La page de l'étude, ouverte à son étape en cours. */
  const ouvrir = async (route, page) => {
    await p.allerA(route);
    await p.attendreQue(`return !!document.querySelector("[data-page=${page}] [data-etape]")`);
  };
  /**
   * La phrase de refus liée au champ (aria-describedby) que rend le script
   * `element`, lue une fois que le champ remontre la valeur tenue `tenu`.
   */
  const refusSousLeChamp = (element, tenu, quoi) =>
    sonder(
      () =>
        p.executer(`const c = ${element};
          const d = c && c.getAttribute('aria-describedby');
          return c && d && c.value === ${JSON.stringify(tenu)} ? document.getElementById(d)?.textContent ?? null : null;`),
      { attendu: `${quoi} : refus sous le champ, qui remontre « ${tenu} »`, decrire: () => 'pas de refus lié au champ, ou une autre valeur montrée' },
    );

  before(async () => {
    sortie = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-saisies-'));
    p = await demarrerProgrammeOuvert();
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(sortie, { recursive: true, force: true });
  });

  for (const { nom, route, page, saisies } of PAGES) {
    it(`${nom} : chaque saisie impossible est refusée au champ, l'étude reste celle d'avant, F9 ne calcule rien d'impossible`, async () => {
      await ouvrir(route, page);
      const avant = await etat(page);
      for (const [cle, designation, texte, refus, tenu, capture] of saisies) {
        const quoi = `${cle} / ${designation.libelle ?? designation.nom} ← « ${texte} »`;
        await etape(cle);
        await p.attendreQue(`return !!${champ(designation)}`);
        await p.activerQuand(`const c = ${champ(designation)}; c?.focus(); return c;`);
        await p.saisir(':focus', texte);
        await p.touches(cles.tab);
        // Le refus est lié au champ (aria-describedby) et le champ remontre la valeur tenue.
        const phrase = await refusSousLeChamp(champ(designation), tenu, quoi);
        assert.match(phrase, refus, quoi);
        await sansFuite(quoi);
        if (capture) await p.capturesDeuxThemes(capture);
      }
      assert.deepEqual(await etat(page), avant, 'aucune saisie refusée ne change l’étude');
      await p.touches(cles.f9);
      await sansFuite(`${nom}, après F9`);
    });
  }

  // Une saisie refusée, puis la valeur tenue retapée et Tab : le refus
  // s'efface et le champ n'est plus marqué invalide, sans que l'étude change.
  const CORRECTIONS = [
    ['mini-réseau', '/parcours', 'parcours', 'minireseau', 'champ', 'Ratio de performance', '1,5', '0,78'],
    ['champ PV', '/pv-bureau-etudes', 'pv-bureau-etudes', 'pv-champ', 'module', 'Isc', '-1', '14'],
    ['champ PV', '/pv-bureau-etudes', 'pv-bureau-etudes', 'pv-champ', 'nomenclature', 'Chute max DC', '-1', '1'],
  ];
  for (const [nom, route, page, module, cle, libelle, faux, tenu] of CORRECTIONS) {
    it(`${nom} / ${libelle} : « ${faux} » refusé, puis « ${tenu} » retapé, le refus s'efface`, async () => {
      await ok('etudes.nouvelle', { module });
      await ouvrir(route, page);
      await etape(cle);
      const element = champ({ libelle });
      await p.attendreQue(`return !!${element}`);
      const avant = await etat(page);
      const quoi = `${nom} / ${libelle}`;
      const taper = async (texte) => {
        await p.activerQuand(`const c = ${element}; c?.focus(); return c;`);
        await p.saisir(':focus', texte);
        await p.touches(cles.tab);
      };
      await taper(faux);
      assert.match(await refusSousLeChamp(element, tenu, quoi), horsBornes(libelle, faux), quoi);
      await taper(tenu);
      await sonder(
        () => p.executer(`const c = ${element};
          return c.value === ${JSON.stringify(tenu)} && !c.hasAttribute('aria-invalid') && !c.hasAttribute('aria-describedby')
            && !c.closest('[data-etape]').textContent.includes("${libelle} : ${faux} n'est pas possible");`),
        { attendu: `${quoi} : le refus effacé après « ${tenu} » retapé`, decrire: () => 'refus encore sous le champ, ou champ marqué invalide' },
      );
      assert.deepEqual(await etat(page), avant, `${quoi} : l'étude n'a pas changé`);
    });
  }

  // Chaque étude : sa page, son module du cœur, si son rapport imprime le
  // nom (la page de garde du champ PV n'en porte pas), sa préparation (ce
  // que son rapport demande).
  const RAPPORTS = [
    {
      nom: 'champ PV', route: '/pv-bureau-etudes', page: 'pv-bureau-etudes', module: 'pv-champ', imprime: false,
      preparer: async () => {},
    },
    {
      nom: 'installation autonome', route: '/pv-particulier', page: 'pv-particulier', module: 'pv-autonome', imprime: true,
      // Le rapport demande une simulation, qui demande les heures d'un site.
      preparer: () => ok('pv.intention', { module: 'pv-autonome', nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } }),
    },
    {
      nom: 'mini-réseau', route: '/parcours', page: 'parcours', module: 'minireseau', imprime: true,
      // Le rapport demande un dimensionnement : un site résolu et une charge, puis F9.
      preparer: async () => {
        await ok('parcours.intention', { nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
        await p.attendreEtat('parcours.etat', (x) => x.ressource.sertLeSite, { delaiMs: 120000 });
        await ok('parcours.intention', { nom: 'ajouterPoste', args: { type: 'menages' } });
        await ok('parcours.modifier', { chemin: 'charge.postes[0].energieJourKwh', valeur: 150 });
      },
    },
  ];
  for (const { nom, route, page, module, imprime, preparer } of RAPPORTS) {
    const issue = imprime ? "s'imprime dans le rapport tel que tapé" : 'laisse le rapport se compiler';
    it(`${nom} : un nom de 300 caractères chargé de balisage ${issue}, sans fuite`, async () => {
      await ouvrir(route, page);
      await preparer();
      await etape('site');
      const designation = { libelle: 'Nom de la localité' };
      await p.activerQuand(`const c = ${champ(designation)}; c?.focus(); return c;`);
      await p.saisir(':focus', NOM);
      await p.executer('document.activeElement.blur(); return 1;');
      await p.attendreEtat(module === 'minireseau' ? 'parcours.etat' : 'pv.etat', (x) => (x.etude ?? x.saisie).site.nom === NOM, {
        delaiMs: 20000, args: module === 'minireseau' ? {} : { module }, decrire: (x) => JSON.stringify((x.etude ?? x.saisie).site.nom),
      });
      assert.ok((await textePage()).includes(NOM), 'la page montre le nom tel que tapé');
      if (module === 'minireseau') {
        await p.touches(cles.f9);
        await p.attendreEtat('parcours.etat', (x) => !x.calcul.enCours && x.calcul.derniereIssue === 'pose', {
          delaiMs: 180000, pasMs: 200, decrire: (x) => JSON.stringify(x.calcul),
        });
      }
      await sansFuite(`${nom}, étude nommée`);
      await p.activerQuand(`return ${bouton('Rapport')}`, { delaiMs: 30000 });
      await p.attendreQue('return !!document.querySelector("[data-liste-briques]")', 180000);
      await p.attendreQue(
        `const a = document.querySelector("[data-apercu]");
         return a && a.dataset.compilation === "non" && Number(a.dataset.generation) > 0 && document.querySelectorAll("[data-page-apercu]").length > 0`,
        120000,
      );
      assert.equal(await p.executer('return document.querySelector("[data-erreur-apercu]")?.textContent ?? null'), null, 'l’aperçu se compile');
      await sansFuite(`${nom}, atelier du rapport`);
      const pdf = path.join(sortie, `${module}.pdf`);
      await ok('essai.repondreDialogue', { chemin: pdf });
      const derniere = (await ok('journal.lire'))[0]?.id ?? 0;
      await p.activerQuand(`return ${bouton('Exporter le rapport PDF')}`);
      const journal = await p.attendreEtat('journal.lire', (j) => entreeDuJournal(j, 'Rapport', derniere), { delaiMs: 120000 });
      assert.equal(entreeDuJournal(journal, 'Rapport', derniere).message, `Rapport exporté vers ${pdf}.`);
      const texte = execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-']).toString();
      const m = FUITES.exec(texte);
      assert.equal(m, null, `rapport ${nom} : « ${m?.[0]} » dans « ${texte.slice(Math.max(0, (m?.index ?? 0) - 80), (m?.index ?? 0) + 80)} »`);
      if (imprime) assert.ok(compacter(texte).includes(compacter(NOM)), `rapport ${nom} : le nom tel que tapé, introuvable dans « ${compacter(texte).slice(0, 600)} »`);
      await p.activerQuand(`return ${bouton("Retour à l'étude")}`);
      await p.attendreQue(`return !!document.querySelector("[data-page=${page}] [data-etape]") && !document.querySelector("[data-liste-briques]")`);
    });
  }
  // Tous les champs numériques des trois études, étape par étape : une valeur
  // possible tapée d'un champ au suivant sans attendre le cœur (ses réponses
  // retenues, comme un cœur lent) est gardée, chacune ; une impossible est
  // refusée sous son champ avec sa phrase, la valeur gardée remontrée. Pas de
  // troisième issue : une valeur perdue sans un mot fait échouer l'essai.
  // Chaque ligne : [champ, texte possible, chemin dans l'étude, valeur gardée,
  // texte impossible, phrase attendue]. Les cellules répétées (poids horaires,
  // mois, années, appareils) sont représentées par l'une d'elles.
  const l = (libelle) => ({ libelle });
  const n = (nom) => ({ nom });
  const TOUS = [
    {
      nom: 'mini-réseau', route: '/parcours', page: 'parcours', module: 'minireseau',
      preparer: async () => {
        await ok('parcours.intention', { nom: 'ajouterPoste', args: { type: 'menages' } });
        await ok('parcours.intention', { nom: 'ajouterGroupe', args: {} });
        await ok('parcours.intention', { nom: 'changerDuree', args: { annees: 2 } });
        await ok('parcours.modifier', { chemin: 'plan.actif', valeur: true });
      },
      etapes: {
        charge: [
          [n('Énergie Ménages'), '120', 'charge.postes[0].energieJourKwh', 120, '-5', horsBornes('Énergie du poste', '-5')],
          [n('Poids à 3 h'), '7', 'charge.postes[0].profil24[3]', 7, '-1', horsBornes("Poids horaire de l'allure", '-1')],
          [n('Modulation saisonnière 1'), '1,1', 'charge.facteurParMois[0]', 1.1, '-1', horsBornes('Facteur du mois', '-1')],
          [n('Année 2'), '1,02', 'charge.croissance.facteurParAnnee[1]', 1.02, '-1', horsBornes("Facteur de charge de l'année", '-1')],
          [l('Durée du projet'), '3', 'horizon.annees', 3, '-1', horsBornes('Durée du projet', '-1')],
        ],
        champ: [
          [l('Ratio de performance'), '0,8', 'champ.pr', 0.8, '0', horsBornes('Ratio de performance', '0')],
          [l('Inclinaison des modules'), '15', 'champ.inclinaisonDeg', 15, '95', horsBornes('Inclinaison des modules', '95')],
          [l('Dégradation annuelle'), '0,005', 'champ.degradationAnnuelle', 0.005, '-0,1', horsBornes('Dégradation annuelle', '-0,1')],
          [l('Orientation'), '10', 'plan.orientationDeg', 10],
          [l('Fraction diffuse'), '0,3', 'plan.fractionDiffuse', 0.3, '1,5', horsBornes('Fraction diffuse', '1,5')],
          [l('Albédo du sol'), '0,25', 'plan.albedo', 0.25, '-0,2', horsBornes('Albédo du sol', '-0,2')],
        ],
        stockage: [
          [l('Rendement de charge'), '0,95', 'stockage.etaCharge', 0.95, '0', horsBornes('Rendement de charge', '0')],
          [l('Rendement de décharge'), '0,94', 'stockage.etaDecharge', 0.94, '1,2', horsBornes('Rendement de décharge', '1,2')],
          [l('Profondeur de décharge'), '0,8', 'stockage.profondeurDecharge', 0.8, '0', horsBornes('Profondeur de décharge', '0')],
          [l('Vieillissement annuel'), '0,02', 'stockage.vieillissementAnnuel', 0.02, '-0,01', horsBornes('Vieillissement annuel', '-0,01')],
          [l('Puissance max en charge'), '40', 'stockage.puissanceChargeMaxKw', 40, '-1', horsBornes('Puissance max en charge', '-1')],
          [l('Puissance max en décharge'), '45', 'stockage.puissanceDechargeMaxKw', 45, '-3', horsBornes('Puissance max en décharge', '-3')],
        ],
        groupe: [
          [l('Puissance nominale'), '30', 'groupe.puissanceKw', 30, '-10', horsBornes('Puissance nominale du groupe', '-10')],
          [l('Charge minimale'), '0,3', 'groupe.chargeMinimale', 0.3, '1,5', horsBornes('Charge minimale du groupe', '1,5')],
          [l('Disponibilité'), '0,9', 'groupe.disponibilite', 0.9, '-0,1', horsBornes('Disponibilité du groupe', '-0,1')],
          [l('Consommation à demi-charge'), '4,5', 'groupe.consoDemiChargeLh', 4.5, '-1', horsBornes('Consommation à demi-charge', '-1')],
          [l('Consommation à pleine charge'), '8', 'groupe.consoPleineChargeLh', 8, '-1', horsBornes('Consommation à pleine charge', '-1')],
          [l('Prix du litre'), '12000', 'groupe.prixLitreCarburant', 12000, '-1', horsBornes('Prix du litre', '-1')],
          [l("Facteur d'émission"), '2,6', 'groupe.facteurEmissionKgParL', 2.6, '-1', horsBornes("Facteur d'émission", '-1')],
        ],
        simulation: [
          [n('Champ photovoltaïque, De'), '50', 'grille.champ.min', 50, '-1', horsBornes('Champ minimal de la grille', '-1')],
          [n('Champ photovoltaïque, À'), '160', 'grille.champ.max', 160, '-1', horsBornes('Champ maximal de la grille', '-1')],
          [n('Champ photovoltaïque, Pas'), '20', 'grille.champ.pas', 20, '-1', horsBornes('Pas du champ de la grille', '-1')],
          [n('Stockage, De'), '100', 'grille.stockage.min', 100, '-1', horsBornes('Stockage minimal de la grille', '-1')],
          [n('Stockage, À'), '600', 'grille.stockage.max', 600, '-1', horsBornes('Stockage maximal de la grille', '-1')],
          [n('Stockage, Pas'), '100', 'grille.stockage.pas', 100, '-1', horsBornes('Pas du stockage de la grille', '-1')],
          [l('Défaillance cible'), '0,05', 'cible.lpsp', 0.05, '1,5', horsBornes('Délestage admis \\(LPSP\\)', '1,5')],
          [l('Défaillance en puissance'), '0,01', 'cible.lpspPuissance', 0.01, '-0,1', horsBornes('Délestage admis en puissance', '-0,1')],
        ],
        couts: [
          [n('Coût par kWc'), '900', 'selection.coutParKwc', 900, '-1', horsBornes('Coût par kWc', '-1')],
          [n('Coût par kWh utile'), '350', 'selection.coutParKwhUtile', 350, '-1', horsBornes('Coût par kWh utile', '-1')],
          [n('Complément (réseau BT, pose…)'), '1000', 'economie.capexComplement', 1000, '-1', horsBornes("Complément d'investissement", '-1')],
          [l('Marge de recommandation'), '2', 'selection.margeCransRecommandation', 2, '-1', horsBornes('Marge de crans', '-1')],
          [l("Taux d'actualisation"), '0,08', 'economie.tauxActualisation', 0.08],
          [l('Charges fixes annuelles'), '5000', 'economie.opexAnnuel', 5000, '-1', horsBornes('Charges fixes annuelles', '-1')],
          [l('Année de remplacement du stockage'), '8', 'economie.anneeRemplacementStockage', 8, '-1', horsBornes('Année de remplacement du stockage', '-1')],
        ],
      },
    },
    {
      nom: 'installation autonome', route: '/pv-particulier', page: 'pv-particulier', module: 'pv-autonome',
      preparer: async () => {},
      etapes: {
        site: [
          [l('Inclinaison'), '15', 'plan.inclinaisonDeg', 15, '95', horsBornes('Inclinaison', '95')],
          [l('Orientation'), '20', 'plan.orientationDeg', 20],
        ],
        consommation: [
          [n('Puissance (W) Éclairage'), '12', 'appareils[0].puissanceW', 12, '-80', horsBornes("Puissance de l'appareil", '-80')],
          [n('Heures / jour Éclairage'), '6', 'appareils[0].heuresParJour', 6, '25', horsBornes('Heures par jour', '25')],
          [n('Quantité Éclairage'), '5', 'appareils[0].quantite', 5, '-1', horsBornes('Quantité', '-1')],
        ],
        reglages: [
          [l("Jours d'autonomie"), '2', 'joursAutonomie', 2, '0', horsBornes("Jours d'autonomie", '0')],
          [l('Puissance module'), '450', 'moduleWc', 450, '-5', horsBornes('Puissance module', '-5')],
          [l('Champ installé'), '800', 'couts.kwcInstalle', 800, '-1', horsBornes('Coût du champ installé', '-1')],
          [l('Batterie'), '350', 'couts.kwhBatterie', 350, '-1', horsBornes('Coût de la batterie', '-1')],
          [l('Onduleur'), '250', 'couts.onduleurParKw', 250, '-1', horsBornes("Coût de l'onduleur", '-1')],
          [l('Énergie évitée'), '0,5', 'couts.kwhEvite', 0.5, '-1', horsBornes("Prix de l'énergie évitée", '-1')],
        ],
      },
    },
    {
      nom: 'champ PV', route: '/pv-bureau-etudes', page: 'pv-bureau-etudes', module: 'pv-champ',
      preparer: async () => {},
      etapes: {
        site: [
          [l('Minimale, froid'), '10', 'temperaturesSaisies.tMinC', 10, '-300', horsBornes('Température minimale', '-300')],
          [l('Maximale ambiante'), '42', 'temperaturesSaisies.tMaxC', 42, '-274', horsBornes('Température maximale ambiante', '-274')],
          [l('Inclinaison'), '12', 'plan.inclinaisonDeg', 12, '91', horsBornes('Inclinaison', '91')],
          [l('Orientation'), '5', 'plan.orientationDeg', 5],
        ],
        cible: [[l('Puissance cible'), '60', 'kWcCible', 60, '-1', horsBornes('Puissance cible', '-1')]],
        module: [
          [l('Puissance crête'), '500', 'module.puissanceCreteW', 500, '0', horsBornes('Puissance crête du module', '0')],
          [l('Voc'), '49', 'module.vocV', 49, '-1', horsBornes('Voc', '-1')],
          [l('Isc'), '13,5', 'module.iscA', 13.5, '-1', horsBornes('Isc', '-1')],
          [l('Vmp'), '41', 'module.vmpV', 41, '60', /^Vmp : 60 V n'est pas possible, la tension au point de puissance maximale reste sous la tension à vide Voc \(49 V\)/],
          [l('Imp'), '12', 'module.impA', 12, '20', /^Imp : 20 A n'est pas possible, le courant au point de puissance maximale ne dépasse pas le courant de court-circuit Isc \(13,5 A\)/],
          [l('Coeff. Voc'), '-0,3', 'module.betaVocPctParC', -0.3],
          [l('Coeff. Vmp'), '-0,35', 'module.betaVmpPctParC', -0.35],
          [l('NOCT'), '44', 'module.noctC', 44, '-300', horsBornes('NOCT', '-300')],
          [l('Fusible série max'), '20', 'module.fusibleMaxA', 20],
          [l('Coeff. Pmax γ'), '-0,4', 'module.gammaPmaxPctParC', -0.4],
        ],
        // La sonde : MPPT min 900 puis MPPT max 300 et Tab ; les deux
        // gardés, la fenêtre de string se vide.
        onduleur: [
          [l('Puissance AC'), '45000', 'onduleur.puissanceAcNomW', 45000, '-1', horsBornes('Puissance AC', '-1')],
          [l('Tension DC max'), '1000', 'onduleur.tensionDcMaxV', 1000, '-1', horsBornes('Tension DC max', '-1')],
          [l('Courant MPPT max'), '25', 'onduleur.courantMpptMaxA', 25, '-1', horsBornes('Courant MPPT max', '-1')],
          [l('Nombre de MPPT'), '3', 'onduleur.nombreMppt', 3, '-1', horsBornes('Nombre de MPPT', '-1')],
          [l('Puissance DC max'), '60000', 'onduleur.puissanceDcMaxW', 60000, '-1', horsBornes('Puissance DC max', '-1')],
          [l('MPPT min'), '900', 'onduleur.mpptMinV', 900, '-1', horsBornes('MPPT min', '-1')],
          [l('MPPT max'), '300', 'onduleur.mpptMaxV', 300, '-1', horsBornes('MPPT max', '-1')],
        ],
        pertes: [
          [l('HSE moyenne au point'), '5,5', 'hseMoyenneSaisie', 5.5, '-1', horsBornes('HSE moyenne au point', '-1')],
          ...['Température', 'Salissure', 'Désappariement', 'Câblage DC', 'Câblage AC', 'Onduleur', 'Disponibilité', 'LID', 'Incidence', 'Ombrage'].map(
            (libelle, i) => [l(libelle), `${i + 1},5`, `pertes[${i}].fraction`, (i + 1.5) / 100, '150', horsBornes('Perte', '150\u00a0%')],
          ),
        ],
        nomenclature: [
          [l('Longueur string'), '25', 'nomenclature.longueurStringM', 25, '-30', horsBornes('Longueur string', '-30')],
          [l('Longueur principal DC'), '15', 'nomenclature.longueurPrincipalDcM', 15, '-1', horsBornes('Longueur principal DC', '-1')],
          [l('Longueur AC'), '20', 'nomenclature.longueurAcM', 20, '-1', horsBornes('Longueur AC', '-1')],
          [l('Chute max DC'), '1,5', 'nomenclature.chuteMaxDcPct', 1.5, '0', horsBornes('Chute max DC', '0')],
          [l('Chute max AC'), '2', 'nomenclature.chuteMaxAcPct', 2, '150', horsBornes('Chute max AC', '150')],
          [l('Facteur de dératage'), '0,9', 'nomenclature.facteurDeratage', 0.9, '1,1', horsBornes('Facteur de dératage', '1,1')],
          [l('Tension AC'), '230', 'nomenclature.tensionAcV', 230, '0', horsBornes('Tension AC', '0')],
          [l('Longueur'), '2', 'nomenclature.longueurModuleM', 2, '-1', horsBornes('Longueur du module', '-1')],
          [l('Largeur'), '1,1', 'nomenclature.largeurModuleM', 1.1, '-1', horsBornes('Largeur du module', '-1')],
        ],
      },
    },
  ];
  /** La valeur au chemin « a.b[2].c » du document. */
  const lire = (doc, chemin) => chemin.replace(/\[(\d+)\]/g, '.$1').split('.').reduce((o, k) => o?.[k], doc);
  /** Un sélecteur CSS du champ : son identifiant, ou le nom accessible de la cellule. */
  const selecteur = async (designation) =>
    designation.nom
      ? `[data-etape] input[aria-label=${JSON.stringify(designation.nom)}]`
      : `[id="${await p.executer(`return (${champ(designation)})?.id ?? null`)}"]`;
  const commandesSaisie = ['parcours.modifier', 'parcours.intention', 'pv.modifier', 'pv.intention'];
  /**
   * Tape dans le champ, amené d'abord au milieu de la fenêtre : au bord du
   * bas, la barre d'état le couvrirait et le clic irait à elle. Une action
   * qui échoue nomme le champ.
   */
  const saisirChamp = async (css, texte, quoi) => {
    await p.executer(`document.querySelector(arguments[0])?.scrollIntoView({ block: 'center' }); return 1;`, [css]);
    await p.saisir(css, texte).catch((e) => assert.fail(`${quoi} : ${e.message}`));
  };

  for (const { nom, route, page, module, preparer, etapes } of TOUS) {
    it(`${nom} : chaque champ numérique garde une valeur possible tapée sans attendre le cœur, et refuse une impossible avec sa phrase`, async () => {
      await ok('etudes.nouvelle', { module });
      await preparer();
      await ouvrir(route, page);
      for (const [cle, lignes] of Object.entries(etapes)) {
        await etape(cle);
        // Les sections repliées s'ouvrent, l'éditeur d'allure du poste aussi.
        await p.executer(`document.querySelectorAll('[data-etape] details').forEach((d) => { d.open = true; }); return 1;`);
        if (cle === 'charge') await p.activerQuand(`return ${bouton('Allure')}`);
        for (const [designation] of lignes) await p.attendreQue(`return !!(${champ(designation)})`);

        // D'un champ au suivant sans attendre : le clic sur le suivant valide
        // le précédent, Tab le dernier ; le cœur ne répond qu'ensuite.
        await p.retenirReponses(commandesSaisie);
        for (const [designation, texte] of lignes)
          await saisirChamp(await selecteur(designation), texte, `${nom} / ${cle} / ${designation.libelle ?? designation.nom}`);
        await p.touches(cles.tab);
        await p.relacherReponses();
        const ecarts = (doc) =>
          lignes.filter(([, , chemin, garde]) => lire(doc, chemin) !== garde).map(([d, t, chemin]) => `${d.libelle ?? d.nom} ← « ${t} » : ${chemin} = ${JSON.stringify(lire(doc, chemin))}`);
        let vu;
        await sonder(async () => ecarts((vu = await etat(page))).length === 0, {
          attendu: `${nom} / ${cle} : chaque valeur tapée gardée`,
          delaiMs: 20000,
          decrire: () => ecarts(vu).join(' ; '),
        });
        if (cle === 'onduleur') {
          await p.attendreQue(`return document.querySelector('[data-etape]').textContent.includes('Module et onduleur incompatibles')`);
          await p.capturesDeuxThemes('saisies-mppt-gardees');
        }

        // Une à une, chaque valeur impossible : refusée sous son champ, qui
        // remontre la valeur gardée ; l'étude ne change pas.
        const avant = await etat(page);
        for (const [designation, , , , impossible, phrase] of lignes.filter((x) => x[4] !== undefined)) {
          const quoi = `${nom} / ${cle} / ${designation.libelle ?? designation.nom} ← « ${impossible} »`;
          const css = await selecteur(designation);
          const tenu = await p.executer(`return document.querySelector(${JSON.stringify(css)}).value`);
          await saisirChamp(css, impossible, quoi);
          await p.touches(cles.tab);
          const lu = await refusSousLeChamp(`document.querySelector(${JSON.stringify(css)})`, tenu, quoi);
          assert.match(lu, phrase, quoi);
          if (cle === 'onduleur' && designation.libelle === 'MPPT min') await p.capturesDeuxThemes('saisies-mppt-refus');
        }
        assert.deepEqual(await etat(page), avant, `${nom} / ${cle} : aucune valeur refusée ne change l'étude`);
      }
    });
  }
});
