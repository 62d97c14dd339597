// Les vecteurs partagés avec le cœur (tests/vectors) : la vue rend les mêmes
// textes au caractère près. Les fonctions « exactes JS » du cœur sont ici
// confrontées au moteur JavaScript lui-même, ce qui garantit les vecteurs.
import { describe, expect, it } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decimalesAdaptees, formaterAvecUnite, formaterNombre, formaterPourcent, virguleDecimale } from './format';
import { creerTraducteur, type CatalogueTextes, type OptionsTraduction } from './traduction';
import { catalogueFr } from './catalogue';
import { formaterUneDecimale } from '../etude/nombres';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
const vecteurs = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../tests/vectors');
// eslint-disable-next-line @typescript-eslint/no-explicit-any
const lire = (nom: string): any => JSON.parse(fs.readFileSync(path.join(vecteurs, nom), 'utf8'));
const nombre = (t: string) => Number(t);
const texte = (x: number) => (Object.is(x, -0) ? '-0' : String(x));

describe('vecteurs : nombres du langage d’origine', () => {
  const v = lire('nombre_js.json');
  it('String(x)', () => {
    for (const c of v.texteNombreJs) expect(String(nombre(c.x)), c.x).toBe(c.attendu);
  });
  it('Math.round', () => {
    for (const c of v.arrondiJs) expect(texte(Math.round(nombre(c.x))), c.x).toBe(c.attendu);
  });
  it('toFixed', () => {
    for (const c of v.toFixedJs) expect(nombre(c.x).toFixed(c.d), c.x).toBe(c.attendu);
  });
  it('parseFloat', () => {
    for (const c of v.lireNombreEnTete) expect(texte(parseFloat(c.texte)), c.texte).toBe(c.attendu);
  });
  it('lecture stricte d’une cellule', () => {
    for (const c of v.lireNombreStrict) {
      const coeur = c.texte.trim();
      const ok = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(coeur) && Number.isFinite(Number(coeur));
      expect(ok ? texte(Number(coeur)) : null, c.texte).toBe(c.attendu);
    }
  });
});

describe('vecteurs : écriture française', () => {
  const v = lire('format_fr.json');
  it('formaterNombre', () => {
    for (const c of v.formaterNombre)
      expect(c.d === undefined ? formaterNombre(nombre(c.x)) : formaterNombre(nombre(c.x), c.d), c.x).toBe(c.attendu);
  });
  it('formaterUneDecimale', () => {
    for (const c of v.formaterUneDecimale) expect(formaterUneDecimale(nombre(c.x)), c.x).toBe(c.attendu);
  });
  it('formaterPourcent', () => {
    for (const c of v.formaterPourcent)
      expect(c.d === undefined ? formaterPourcent(nombre(c.x)) : formaterPourcent(nombre(c.x), c.d), c.x).toBe(c.attendu);
  });
  it('formaterAvecUnite', () => {
    for (const c of v.formaterAvecUnite) {
      const r = c.d === undefined ? formaterAvecUnite(nombre(c.x), c.unite) : formaterAvecUnite(nombre(c.x), c.unite, c.d);
      expect(r, c.x).toBe(c.attendu);
    }
  });
  it('decimalesAdaptees', () => {
    for (const c of v.decimalesAdaptees) expect(decimalesAdaptees(nombre(c.x)), c.x).toBe(c.attendu);
  });
  it('virguleDecimale', () => {
    for (const c of v.virguleDecimale) expect(virguleDecimale(c.texte), c.texte).toBe(c.attendu);
  });
});

describe('vecteurs : traduction', () => {
  const v = lire('traduction.json');
  it('sur le petit catalogue', () => {
    for (const c of v.cas)
      expect(creerTraducteur(v.catalogue as CatalogueTextes, c.espace)(c.cle, c.options as OptionsTraduction), c.cle).toBe(c.attendu);
  });
  it('sur le catalogue du programme', () => {
    for (const c of v.reel)
      expect(creerTraducteur(catalogueFr, c.espace)(c.cle, c.options as OptionsTraduction), c.cle).toBe(c.attendu);
  });
});
