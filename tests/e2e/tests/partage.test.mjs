// Le partage sur le vrai programme, par les pages d'étude : l'avis une fois,
// la section de l'étape Site des trois études et leurs aperçus, puis ce que
// l'enregistrement depuis une page met en file et ce qui arrive au serveur
// d'essai (dépôt, retrait d'une étude devenue confidentielle).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgramme, rienPendant, sonder } from '../lib/pilote.mjs';
import { demarrerServeurEssai } from '../lib/serveur.mjs';

const cle = 'tavik_CLEDESSAIDUBOUTENBOUT1234';
const CTRL = '\uE009';
const ECHAP = '\uE00C';

// Les trois études : route, page et ce que leur aperçu montre.
const etudes = [
  {
    module: 'minireseau',
    route: '/parcours',
    sections: ['Lieu', 'Ressource', 'Champ photovoltaïque', 'Charge', 'Stockage', 'Groupe électrogène', 'Dimensionnement', 'Prix et économie', 'Résultats', 'Logiciel'],
  },
  {
    module: 'pv-autonome',
    route: '/pv-particulier',
    sections: ['Lieu', 'Panneaux', 'Ressource', 'Appareils', 'Système', 'Prix saisis', 'Résultats', 'Logiciel'],
  },
  {
    module: 'pv-champ',
    route: '/pv-bureau-etudes',
    sections: ['Lieu', 'Ressource', 'Plan des panneaux', 'Cible', 'Fiche du module', "Fiche de l'onduleur", 'Pertes', 'Longueurs et seuils', 'Réseau', 'Résultats', 'Logiciel'],
  },
];

describe('partage : avis, section de l’étape Site, aperçus, file et livraison', () => {
  let serveur;
  before(async () => {
    serveur = await demarrerServeurEssai();
  });
  after(async () => {
    await serveur?.fermer();
  });

  const cliquerBouton = (p, texte) => p.cliquer({ xpath: `//button[normalize-space()="${texte}"]` });
  const ouvrirPage = async (p, { route }) => {
    await p.allerA(route);
    await p.attendreQue(`return !!document.querySelector("[data-page=${route.slice(1)}] [data-etape=site] [data-groupe-partage]")`);
  };
  const fermerApercu = async (p) => {
    await p.touches(ECHAP);
    await p.attendreQue('return !document.querySelector("[data-apercu-partage]")');
  };
  const contenuApercu = (p) =>
    p.executer(`const a = document.querySelector("[data-apercu-partage]");
      return { sections: [...a.querySelectorAll("h4")].map((h) => h.textContent), tables: a.querySelectorAll("table").length,
               paragraphes: [...a.querySelectorAll("p")].map((x) => x.textContent), premiere: a.querySelector("td")?.textContent ?? null };`);

  it('l’avis se montre une fois ; chaque étape Site porte la section ; l’aperçu d’une étude confidentielle ne montre que son paragraphe', async () => {
    const p = await demarrerProgramme({ serveur });
    try {
      await p.dimensionner(1024, 700);
      await p.appelerOk('coffre.creer', { motDePasse: 'mot de passe d’essai' });
      await p.appelerOk('coffre.cleAcces.definir', { valeur: cle });
      await p.allerA('/');
      await p.attendreQue('return !!document.querySelector("[data-avis-partage]")');
      assert.match(await p.texte('[role=dialog] h2'), /^Partage des études$/);
      await p.capturesDeuxThemes('partage-avis');
      await cliquerBouton(p, "J'ai compris");
      await p.attendreQue('return !document.querySelector("[data-avis-partage]")');
      assert.equal((await p.appelerOk('partage.etat')).avisLu, true);

      // Une sous-préfecture de la base, pour que l'aperçu la nomme.
      await p.appelerOk('parcours.intention', { nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
      for (const etude of etudes) {
        // Inscrit dans le coffre : la page rechargée ne remontre pas l'avis.
        await ouvrirPage(p, etude);
        await p.rienPendant(300, 'return !!document.querySelector("[data-avis-partage]")', 'l’avis de partage remontré');
        assert.equal(await p.executer('return !!document.querySelector("[data-avis-partage]")'), false);
        assert.equal(await p.executer('return document.querySelector("[data-groupe-partage]").textContent.includes("La fiche de cette étude est partagée à chaque enregistrement.")'), true);
        await p.executer('document.querySelector("[data-groupe-partage]").scrollIntoView({ block: "center" }); return 1;');
        await p.capturesDeuxThemes(`partage-section-${etude.module}`);

        await cliquerBouton(p, 'Voir ce qui est partagé');
        await p.attendreQue('return !!document.querySelector("[data-apercu-partage] table")');
        const apercu = await contenuApercu(p);
        assert.deepEqual(apercu.sections, etude.sections, etude.module);
        if (etude.module === 'minireseau') assert.equal(apercu.premiere, 'Sous-préfecture');
        // Seules les sections défilent : le corps de la fenêtre tient sa note de bas sans seconde barre.
        assert.equal(
          await p.executer('const c = document.querySelector("[data-apercu-partage]").parentElement; return c.scrollHeight <= c.clientHeight;'),
          true,
          etude.module,
        );
        await p.capturesDeuxThemes(`partage-apercu-${etude.module}`);
        await fermerApercu(p);
      }

      // La case passe au cœur : l'étude est modifiée, l'aperçu se tait.
      await ouvrirPage(p, etudes[1]);
      assert.equal((await p.appelerOk('suivi.etat')).modules['pv-autonome'].modifie, false);
      await p.cliquer('[data-groupe-partage] input[type=checkbox]');
      await p.attendreQue('return document.querySelector("[data-groupe-partage]").textContent.includes("Cette étude reste sur ce poste.")');
      await p.attendreEtat('suivi.etat', (s) => s.modules['pv-autonome'].modifie, { delaiMs: 10000 });
      assert.equal((await p.appelerOk('pv.etat', { module: 'pv-autonome' })).saisie.partage.confidentielle, true);
      await cliquerBouton(p, 'Voir ce qui est partagé');
      await p.attendreQue('return !!document.querySelector("[data-apercu-partage]")');
      const apercu = await contenuApercu(p);
      assert.equal(apercu.tables, 0);
      assert.deepEqual(apercu.paragraphes, [
        'Cette étude est confidentielle : aucune fiche ne part. Si elle avait déjà été partagée, sa fiche est retirée au prochain enregistrement.',
        "Ne partent jamais : le nom de l'étude, la localité, les coordonnées exactes, le dossier et le nom du fichier.",
      ]);
      await p.capturesDeuxThemes('partage-apercu-confidentielle');
      await fermerApercu(p);
    } finally {
      await p.fermer();
    }
  });

  it('enregistrer depuis la page met la fiche en file ; sans clé elle attend, poser la clé la livre ; confidentielle, elle est retirée', async () => {
    await serveur.oublier();
    const dossier = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-partage-'));
    const p = await demarrerProgramme({ serveur });
    const contributions = async () => (await serveur.requetes()).filter((q) => q.chemin.startsWith('/v1/contributions/'));
    const attendreContributions = async (n) => {
      let vues = [];
      return sonder(async () => ((vues = await contributions()).length >= n ? vues : null), {
        attendu: `${n} dépôt(s) reçu(s) par le serveur`, delaiMs: 10000, decrire: () => JSON.stringify(vues.map((q) => q.chemin)),
      });
    };
    const enregistrerDepuisLaPage = async (etude, nom) => {
      await ouvrirPage(p, etude);
      await p.touches([CTRL, 's']);
      await p.attendreQue(`return [...document.querySelectorAll('[data-slot=notification]')].some((n) => n.textContent.includes(${JSON.stringify(`Étude ${nom} enregistrée`)}))`);
    };
    const uid = async (module) =>
      module === 'minireseau' ? (await p.appelerOk('parcours.etat')).etude.partage.uid : (await p.appelerOk('pv.etat', { module })).saisie.partage.uid;
    try {
      await p.dimensionner(1024, 700);
      await p.appelerOk('coffre.creer', { motDePasse: 'mot de passe d’essai' });
      await p.appelerOk('partage.lireAvis');
      await p.appelerOk('essai.repondreDialogue', { chemin: dossier });
      await p.appelerOk('etudes.changerDossier');
      await p.appelerOk('pv.modifier', { module: 'pv-autonome', chemin: 'site.nom', valeur: 'Foyer de Kindia' });
      // Sans clé, les paramètres s'ouvrent d'eux-mêmes : on les ferme.
      await p.allerA('/pv-particulier');
      await p.attendreQue('return !!document.querySelector("[role=dialog]")');
      await p.touches(ECHAP);
      await p.attendreQue('return !document.querySelector("[role=dialog]")');

      await enregistrerDepuisLaPage(etudes[1], 'Foyer de Kindia');
      await p.attendreEtat('partage.etat', (e) => e.enAttente === 1, { delaiMs: 10000 });
      await rienPendant(400, async () => (await contributions()).length && 'une fiche est partie sans clé', 'dépôt sans clé');
      assert.deepEqual(await contributions(), []);

      await p.appelerOk('coffre.cleAcces.definir', { valeur: cle });
      const [depot] = await attendreContributions(1);
      const uidAutonome = await uid('pv-autonome');
      assert.equal(depot.methode, 'POST');
      assert.equal(depot.chemin, `/v1/contributions/${uidAutonome}`);
      assert.equal(depot.autorisation, `Bearer ${cle}`);
      const corps = JSON.parse(depot.corps);
      assert.equal(corps.module, 'pv-autonome');
      assert.equal(corps.format, 'pv-autonome@1');
      assert.equal(corps.fiche.logiciel.version, '1.1.0');
      // Anonyme : le nom de l'étude ne part pas.
      assert.doesNotMatch(depot.corps, /Kindia/);
      await p.attendreEtat('partage.etat', (e) => e.enAttente === 0, { delaiMs: 10000 });
      assert.deepEqual(Object.keys(await serveur.contributions()), [uidAutonome]);
      const journal = async () => (await p.appelerOk('journal.lire')).filter((e) => e.source === 'Partage').map((e) => e.message);
      assert.deepEqual(await journal(), ["1 fiche d'étude partagée"]);

      // Devenue confidentielle puis enregistrée : son retrait part, le serveur l'oublie.
      await ouvrirPage(p, etudes[1]);
      await p.cliquer('[data-groupe-partage] input[type=checkbox]');
      await p.attendreEtat('pv.etat', (e) => e.saisie.partage.confidentielle, { delaiMs: 10000, args: { module: 'pv-autonome' } });
      await enregistrerDepuisLaPage(etudes[1], 'Foyer de Kindia');
      const retrait = (await attendreContributions(2))[1];
      assert.equal(retrait.chemin, `/v1/contributions/${uidAutonome}/retrait`);
      assert.equal(retrait.corps, '');
      await p.attendreEtat('partage.etat', (e) => e.enAttente === 0, { delaiMs: 10000 });
      assert.deepEqual(await serveur.contributions(), {});
      assert.ok((await journal()).includes("1 fiche d'étude retirée"), JSON.stringify(await journal()));

      // Les deux autres études, chacune depuis sa page, chacune au format de son module.
      await p.appelerOk('parcours.modifier', { chemin: 'site', valeur: { nom: 'Mini-réseau de Boffa', latitudeDeg: null, longitudeDeg: null } });
      await p.appelerOk('pv.modifier', { module: 'pv-champ', chemin: 'site.nom', valeur: 'Champ de Boké' });
      await enregistrerDepuisLaPage(etudes[0], 'Mini-réseau de Boffa');
      await enregistrerDepuisLaPage(etudes[2], 'Champ de Boké');
      await attendreContributions(4);
      await p.attendreEtat('partage.etat', (e) => e.enAttente === 0, { delaiMs: 10000 });
      const recues = await serveur.contributions();
      assert.deepEqual(Object.keys(recues).sort(), [await uid('minireseau'), await uid('pv-champ')].sort());
      assert.equal(recues[await uid('minireseau')].format, 'minireseau@1');
      assert.equal(recues[await uid('pv-champ')].format, 'pv-champ@1');
    } finally {
      await p.fermer();
      fs.rmSync(dossier, { recursive: true, force: true });
    }
  });
});
