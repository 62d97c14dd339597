import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import { demarrerProgramme, rienPendant } from '../lib/pilote.mjs';

describe('fondation du programme', () => {
  let p;
  before(async () => { p = await demarrerProgramme(); });
  after(async () => { await p?.fermer(); });

  it('ouvre la fenêtre « Merivo-3 » sur la page d’accueil', async () => {
    assert.equal(await p.titre(), 'Merivo-3');
    assert.equal(await p.url(), 'merivo://app/');
    await p.attendreQue('return !!document.querySelector("[data-page=accueil]")');
    const arbre = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: p.affichage } }).toString();
    assert.match(arbre, /"Merivo-3": .* 1280x800/);
  });

  it('affiche chaque route, sans égard à la casse', async () => {
    for (const [chemin, page] of [['/parcours', 'parcours'], ['/pv-particulier', 'pv-particulier'],
      ['/PV-Bureau-Etudes', 'pv-bureau-etudes'], ['/', 'accueil']]) {
      await p.allerA(chemin);
      await p.attendreQue(`return !!document.querySelector("[data-page=${page}]")`);
    }
    assert.ok(fs.statSync(await p.capture('fondation-accueil')).size > 1000);
  });

  it('répond par le pont et refuse une commande inconnue', async () => {
    assert.deepEqual(await p.appelerPont('application.echo', { a: [1, 'é'] }), { ok: { a: [1, 'é'] } });
    const id = await p.appelerPont('application.identite');
    assert.equal(id.ok.version, '1.1.0');
    const refus = await p.appelerPont('sql.execute', { requete: 'DROP TABLE x' });
    assert.equal(refus.erreur.code, 'COMMANDE_INCONNUE');
  });

  it('ne crée rien dans le dossier de données au démarrage', () => {
    assert.equal(fs.existsSync(`${p.dossierDonnees}/com.tavik.quenal`), false);
  });

  it('bloque la navigation hors de ses pages', async () => {
    await p.executer('window.location.href = "https://exemple.org/"; return 1;');
    await rienPendant(300, async () => {
      const url = await p.url();
      return !/^merivo:\/\/app\//.test(url) && url;
    }, 'navigation hors des pages du programme');
    assert.match(await p.url(), /^merivo:\/\/app\//);
  });
});
