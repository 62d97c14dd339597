// La carte de ressource d'une sous-préfecture dit ce que fait son fichier de
// ressource : « établissement » tant que le cœur le bâtit, l'échec et sa
// cause quand il n'a pas pu. Les fichiers horaires incorporés sont lus comme
// absents (interrupteur de test) : la base ne peut rien établir, et une carte
// qui montrerait ses chiffres et son badge tromperait sur ce que le calcul
// aura. Captures claires et sombres des deux états.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { demarrerProgrammeOuvert, racineDepot } from '../lib/pilote.mjs';

const textes = JSON.parse(fs.readFileSync(path.join(racineDepot, 'texts/fr/etudes.json'), 'utf8')).parcours;

describe('carte de ressource d’une sous-préfecture', () => {
  let p;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const carteDit = (texte) =>
    p.attendreQue(`return document.querySelector("[data-etape=site] [data-carte-ressource]")?.textContent === ${JSON.stringify(texte)}`);
  const echec = (etat) => textes.ressource_echec.replace('{{cause}}', etat.ressource.erreur.message);
  // Ni badge, ni tableau, ni barres : rien des chiffres de la base.
  const sansChiffres = () => p.executer('return !document.querySelector("[data-etape=site] [data-carte-ressource] table, [data-etape=site] [data-carte-ressource] [data-figure]")');

  before(async () => {
    p = await demarrerProgrammeOuvert({ env: { MERIVO_ESSAI_HORAIRES_ABSENTS: '1' } });
  });
  after(async () => {
    await p?.fermer();
  });

  it('échec du fichier : la carte le dit avec la cause que porte l’étude, sans les chiffres de la base', async () => {
    await ok('parcours.intention', { nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
    const e = await p.attendreEtat('parcours.etat', (x) => x.ressource.erreur !== null && !x.ressource.enCours);
    assert.equal(e.ressource.route, 'sous-prefecture');
    await p.allerA('/parcours');
    await carteDit(echec(e));
    assert.equal(await sansChiffres(), true);
    await p.capturesDeuxThemes('carte-echec');
  });

  it('établissement en cours : la case de calage cochée, la carte attend le fichier, puis dit son échec', async () => {
    // La fin de l'établissement retenue, la carte reste sur l'attente le temps de la regarder.
    await p.retenirEvenements('etude.changement');
    await p.cliquer('[data-etape=site] input[type=checkbox]');
    await carteDit(textes.ressource_etablissement);
    assert.equal(await sansChiffres(), true);
    await p.capturesDeuxThemes('carte-etablissement');
    await p.relacherEvenements();
    const e = await p.attendreEtat('parcours.etat', (x) => x.ressource.erreur !== null && !x.ressource.enCours);
    assert.equal(e.etude.ressource.sousPrefecture.calee, true);
    await carteDit(echec(e));
  });
});
