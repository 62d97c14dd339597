import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { demarrerProgramme } from '../lib/pilote.mjs';

describe('textes du catalogue', () => {
  let p;
  before(async () => { p = await demarrerProgramme(); });
  after(async () => { await p?.fermer(); });

  it("l'accueil montre ses textes, tirés du catalogue par le traducteur", async () => {
    await p.attendreQue('return !!document.querySelector("[data-page=accueil] h1")');
    assert.equal(await p.texte('[data-page=accueil] h1'), 'Vos études');
    assert.equal(await p.executer('return document.querySelector("[data-page=accueil]").getAttribute("aria-label")'), 'Accueil');
  });
});
