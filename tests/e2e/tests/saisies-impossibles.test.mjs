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
import { cles, demarrerProgrammeOuvert, sonder } from '../lib/pilote.mjs';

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
      ['consommation', { nom: 'Puissance (W) Éclairage' }, '', REQUIS, '15'],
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
      ['module', { libelle: 'Isc' }, '', REQUIS, '14'],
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
      ? `document.getElementById([...document.querySelectorAll('[data-etape] label')].find((l) => l.textContent === ${JSON.stringify(libelle)})?.htmlFor)`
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
      await p.allerA(route);
      await p.attendreQue(`return !!document.querySelector("[data-page=${page}] [data-etape]")`);
      const avant = await etat(page);
      for (const [cle, designation, texte, refus, tenu, capture] of saisies) {
        const quoi = `${cle} / ${designation.libelle ?? designation.nom} ← « ${texte} »`;
        await etape(cle);
        await p.attendreQue(`return !!${champ(designation)}`);
        await p.activerQuand(`const c = ${champ(designation)}; c?.focus(); return c;`);
        await p.saisir(':focus', texte);
        await p.touches(cles.entree);
        // Le refus est lié au champ (aria-describedby) et le champ remontre la valeur tenue.
        const phrase = await sonder(
          () =>
            p.executer(`const c = ${champ(designation)};
              const d = c && c.getAttribute('aria-describedby');
              return c && d && c.value === ${JSON.stringify(tenu)} ? document.getElementById(d)?.textContent ?? null : null;`),
          {
            attendu: `${quoi} : refus sous le champ, qui remontre « ${tenu} »`,
            decrire: () => 'pas de refus lié au champ, ou une autre valeur montrée',
          },
        );
        assert.match(phrase, refus, quoi);
        await sansFuite(quoi);
        if (capture) await p.capturesDeuxThemes(capture);
      }
      assert.deepEqual(await etat(page), avant, 'aucune saisie refusée ne change l’étude');
      await p.touches(cles.f9);
      await sansFuite(`${nom}, après F9`);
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
      await p.allerA(route);
      await p.attendreQue(`return !!document.querySelector("[data-page=${page}] [data-etape]")`);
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
      const journal = await p.attendreEtat('journal.lire', (j) => j[0]?.id > derniere && j[0].source === 'Rapport', { delaiMs: 120000 });
      assert.equal(journal[0].message, `Rapport exporté vers ${pdf}.`);
      const texte = execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-']).toString();
      const m = FUITES.exec(texte);
      assert.equal(m, null, `rapport ${nom} : « ${m?.[0]} » dans « ${texte.slice(Math.max(0, (m?.index ?? 0) - 80), (m?.index ?? 0) + 80)} »`);
      if (imprime) assert.ok(compacter(texte).includes(compacter(NOM)), `rapport ${nom} : le nom tel que tapé, introuvable dans « ${compacter(texte).slice(0, 600)} »`);
      await p.activerQuand(`return ${bouton("Retour à l'étude")}`);
      await p.attendreQue(`return !!document.querySelector("[data-page=${page}] [data-etape]") && !document.querySelector("[data-liste-briques]")`);
    });
  }
});
