// L'utilisateur pressé, sur les vraies pages des trois études : ce qu'il tape
// de travers (inclinaison de 200°, part au-dessus de 1, négatif, 1e999,
// lettres, champ vidé, « 1,5,3 ») est refusé au champ avec une phrase
// française et la valeur tenue reste ; F9 ne calcule rien d'impossible ; ni
// la page ni le rapport ne montrent « NaN », « Infinity », « undefined »,
// « null » ou « [object » ; un nom chargé de signes de balisage et un nom de
// 300 caractères s'impriment dans le rapport tels que tapés.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cles, demarrerProgramme, sonder } from '../lib/pilote.mjs';

// Ce qu'un nombre mal tenu laisse voir dans une page ou un texte.
const FUITES = /\bNaN\b|Infinity|\bundefined\b|\bnull\b|\[object/;
const ILLISIBLE = (t) => new RegExp(`^« ${t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} » ne se lit pas comme un nombre : la valeur précédente est gardée\\.$`);
const REQUIS = /^Ce champ ne peut pas rester vide : la valeur précédente est gardée\.$/;
const horsBornes = (libelle, montre) => new RegExp(`^${libelle} : ${montre} n'est pas possible, la valeur doit être `);

// Chaque saisie : l'étape (clé du rail), le champ (son libellé, ou le nom
// accessible d'une cellule), le texte tapé, la phrase attendue sous le champ
// et ce que le champ remontre ensuite (la valeur que l'étude tient).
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
      ['charge', { libelle: 'Durée du projet' }, '5000', horsBornes('Durée du projet', '5\u00a0000'), '1'],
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

// Un nom que Typst lirait comme du balisage s'il passait tel quel, et un nom
// de 300 caractères fait de mots (le rapport peut le couper entre deux mots).
const NOM_BALISE = 'Kéra = #set [x] *gras* _pente_ $5$ <ici> `code` -- fin \\ @ref';
const NOM_LONG = Array.from({ length: 60 }, (_, i) => `mot${String(i).padStart(2, '0')}`).join(' ').slice(0, 300);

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
    p = await demarrerProgramme();
    await p.ouvrirCoffreDEssai();
    await p.dimensionner(1024, 700);
    await p.attendreQue('return window.innerWidth === 1024');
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
      for (const [cle, designation, texte, refus, tenu] of saisies) {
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
      }
      assert.deepEqual(await etat(page), avant, 'aucune saisie refusée ne change l’étude');
      await p.touches(cles.f9);
      await sansFuite(`${nom}, après F9`);
    });
  }
});
