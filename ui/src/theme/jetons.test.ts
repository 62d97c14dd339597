import fs from 'node:fs';
import { describe, expect, it } from 'vitest';
// @ts-expect-error module JavaScript du générateur, sans déclarations
import { cheminCpp, cheminCss, cheminJetons, genererCss, genererEnTeteCpp } from '../../scripts/jetons.mjs';

describe('jetons de dessin', () => {
  const jetons = JSON.parse(fs.readFileSync(cheminJetons, 'utf8'));

  it('la feuille et la table du cœur suivent la source (node scripts/jetons.mjs)', () => {
    expect(fs.readFileSync(cheminCss, 'utf8')).toBe(genererCss(jetons));
    expect(fs.readFileSync(cheminCpp, 'utf8')).toBe(genererEnTeteCpp(jetons));
  });

  it('le premier bloc :root porte les couleurs claires des figures', () => {
    const css = fs.readFileSync(cheminCss, 'utf8');
    const racine = css.slice(css.indexOf(':root {'), css.indexOf('}'));
    expect(racine).toContain('--fig-serie-1: #2a78d6;');
    expect(racine).toContain('--bandeau: #1f3352;');
    const sombre = css.slice(css.indexOf('.dark {'));
    expect(sombre).toContain('--fig-serie-1: #3987e5;');
  });
});
