import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { demarrerProgramme } from '../lib/pilote.mjs';
import { demarrerServeurEssai } from '../lib/serveur.mjs';

const cle = 'tavik_CLEDESSAIDUBOUTENBOUT1234';

describe('partage : avis, aperçus, livraison', () => {
  let serveur;
  before(async () => {
    serveur = await demarrerServeurEssai();
  });
  after(async () => {
    await serveur?.fermer();
  });

  const bouton = async (p, texte) =>
    Object.values(await p.requete('POST', '/element', { using: 'xpath', value: `//button[normalize-space()="${texte}"]` }))[0];
  const cliquerBouton = async (p, texte) => p.requete('POST', `/element/${await bouton(p, texte)}/click`, {});
  const theme = async (p, valeur) => {
    await p.appelerPont('preferences.definir', { cle: 'theme', valeur });
    await p.attendreQue(`return document.documentElement.className === '${valeur}'`);
  };
  const capturesClairSombre = async (p, nom) => {
    await p.capture(`${nom}-clair`);
    await theme(p, 'dark');
    await p.capture(`${nom}-sombre`);
    await theme(p, 'light');
  };

  it('l’avis se montre une fois, « J’ai compris » l’inscrit ; l’aperçu d’une étude confidentielle ne montre que son paragraphe', async () => {
    const p = await demarrerProgramme({ serveur });
    try {
      await p.dimensionner(1024, 700);
      await p.appelerPont('coffre.creer', { motDePasse: 'mot de passe d’essai' });
      await p.appelerPont('coffre.cleAcces.definir', { valeur: cle });
      await p.allerA('/');
      await p.attendreQue('return !!document.querySelector("[data-avis-partage]")');
      assert.match(await p.texte('[role=dialog] h2'), /^Partage des études$/);
      await capturesClairSombre(p, 'partage-avis');
      await cliquerBouton(p, "J'ai compris");
      await p.attendreQue('return !document.querySelector("[data-avis-partage]")');
      assert.equal((await p.appelerPont('partage.etat')).ok.avisLu, true);

      // Inscrit dans le coffre : la page rechargée ne le remontre pas.
      await p.allerA('/essai-etude');
      await p.attendreQue('return !!document.querySelector("[data-page=essai-etude] [data-groupe-partage]")');
      await new Promise((r) => setTimeout(r, 400));
      assert.equal(await p.executer('return !!document.querySelector("[data-avis-partage]")'), false);

      await cliquerBouton(p, 'Voir ce qui est partagé');
      await p.attendreQue('return !!document.querySelector("[data-apercu-partage] table")');
      const sections = await p.executer('return [...document.querySelectorAll("[data-apercu-partage] h4")].map((h) => h.textContent)');
      assert.deepEqual(sections, ['Lieu', 'Panneaux', 'Ressource', 'Appareils', 'Système', 'Prix saisis', 'Résultats', 'Logiciel']);
      await capturesClairSombre(p, 'partage-apercu-pv-autonome');
      await p.requete('POST', '/actions', {
        actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
      });
      await p.attendreQue('return !document.querySelector("[data-apercu-partage]")');

      await p.cliquer('[data-groupe-partage] input[type=checkbox]');
      await p.attendreQue('return document.querySelector("[data-groupe-partage]").textContent.includes("Cette étude reste sur ce poste.")');
      await p.attendreQue(`return window.__merivoPageEssai?.validations.some(([c, v]) => c === 'confidentielle' && v === true)`);
      await new Promise((r) => setTimeout(r, 200));
      await cliquerBouton(p, 'Voir ce qui est partagé');
      await p.attendreQue('return !!document.querySelector("[data-apercu-partage]")');
      const apercu = await p.executer(`const a = document.querySelector("[data-apercu-partage]");
        return { tables: a.querySelectorAll("table").length, paragraphes: [...a.querySelectorAll("p")].map((x) => x.textContent) };`);
      assert.equal(apercu.tables, 0);
      assert.deepEqual(apercu.paragraphes, [
        'Cette étude est confidentielle : aucune fiche ne part. Si elle avait déjà été partagée, sa fiche est retirée au prochain enregistrement.',
        'Ne partent jamais : le nom de l\'étude, la localité, les coordonnées exactes, le dossier et le nom du fichier.',
      ]);
      await capturesClairSombre(p, 'partage-apercu-confidentielle');
    } finally {
      await p.fermer();
    }
  });

  it('sans clé, la fiche attend dans le coffre ; poser la clé lance aussitôt une tournée', async () => {
    await serveur.oublier();
    const p = await demarrerProgramme({ serveur });
    try {
      await p.appelerPont('coffre.creer', { motDePasse: 'mot de passe d’essai' });
      await p.appelerPont('partage.lireAvis');
      await p.appelerPont('pv.etat', { module: 'pv-autonome' });
      const etat = (await p.appelerPont('partage.mettreEnFile', { module: 'pv-autonome' })).ok;
      assert.equal(etat.enAttente, 1);
      await new Promise((r) => setTimeout(r, 400));
      const contributions = async () => (await serveur.requetes()).filter((q) => q.chemin.startsWith('/v1/contributions/'));
      assert.deepEqual(await contributions(), []);

      await p.appelerPont('coffre.cleAcces.definir', { valeur: cle });
      for (let i = 0; i < 100 && (await contributions()).length === 0; i++) await new Promise((r) => setTimeout(r, 50));
      const [depot] = await contributions();
      assert.equal(depot.methode, 'POST');
      assert.equal(depot.autorisation, `Bearer ${cle}`);
      const corps = JSON.parse(depot.corps);
      assert.equal(corps.module, 'pv-autonome');
      assert.equal(corps.format, 'pv-autonome@1');
      assert.equal(corps.fiche.logiciel.version, '1.1.0');
      for (let i = 0; i < 100 && (await p.appelerPont('partage.etat')).ok.enAttente !== 0; i++) await new Promise((r) => setTimeout(r, 50));
      assert.equal((await p.appelerPont('partage.etat')).ok.enAttente, 0);
      const journal = (await p.appelerPont('journal.lire')).ok;
      assert.ok(journal.some((e) => e.source === 'Partage' && e.message === '1 fiche d\'étude partagée'), JSON.stringify(journal));
    } finally {
      await p.fermer();
    }
  });
});
