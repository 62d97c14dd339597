// Sous l'interrupteur de test, le programme parle au serveur d'essai local :
// le serveur de données et le service de calage, chacun sur son port.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { demarrerProgramme } from '../lib/pilote.mjs';
import { demarrerServeurEssai } from '../lib/serveur.mjs';

describe('serveur d’essai', () => {
  let p;
  let serveur;
  before(async () => {
    serveur = await demarrerServeurEssai();
    p = await demarrerProgramme({ serveur });
  });
  after(async () => {
    await p?.fermer();
    await serveur?.fermer();
  });

  it('le programme vise le serveur d’essai sans qu’aucune préférence soit écrite', async () => {
    const c = (await p.appelerPont('connexion.configuration')).ok;
    assert.equal(c.url, serveur.urlSocle);
    assert.equal(c.urlCalage, serveur.urlCalage);
    await serveur.donnees({ edition: 'x-20260912', totalSeries: 1250 });
    assert.equal((await p.appelerPont('connexion.edition')).ok.edition_id, 'x-20260912');
    // La vue interroge aussi le serveur (santé, édition) ; le catalogue, elle
    // ne le lit pas sans clé : ces requêtes-là viennent de l'appel du test.
    await serveur.oublier();
    assert.equal((await p.appelerPont('connexion.catalogue')).ok.series, 1250);
    assert.deepEqual((await serveur.requetes()).filter((r) => r.chemin === '/v1/series').map((r) => r.requete),
      ['limit=1000&offset=0', 'limit=1000&offset=1000']);
    assert.equal(fs.existsSync(`${p.dossierDonnees}/com.tavik.quenal/preferences.json`), false);
  });

  it('réglé par le test : une panne, puis le serveur arrêté', async () => {
    await serveur.regler({ chemin: '/v1/health', status: 503, code: 'INFRASTRUCTURE_BASE_INDISPONIBLE' });
    const panne = (await p.appelerPont('connexion.sante')).erreur;
    assert.equal(panne.codeErreurSocle, 'INFRASTRUCTURE_BASE_INDISPONIBLE');
    await serveur.retablir();
    assert.equal((await p.appelerPont('connexion.sante')).ok.statut, 'ok');
    await serveur.arreter();
    const arrete = (await p.appelerPont('connexion.sante')).erreur;
    assert.equal(arrete.code, 'RESEAU');
  });
});
