// Les premières minutes d'un utilisateur : création du coffre, redémarrage et
// déverrouillage, coffre abîmé, connexion au serveur d'essai puis serveur
// arrêté. Un même dossier de données traverse les démarrages successifs.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgramme, rienPendant, sonder } from '../lib/pilote.mjs';
import { demarrerServeurEssai } from '../lib/serveur.mjs';

const ECHAP = '\uE00C';
const motDePasse = 'correct cheval';
const cleAcces = 'tavik_CLEDESSAIBOUTENBOUT12345';
const panneaux = ['parametres', 'connexion', 'journal', 'apropos', 'lexique'];

const touche = (p, t) =>
  p.requete('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: t }, { type: 'keyUp', value: t }] }] });
const panneauAffiche = (p) => p.executer('return document.querySelector("[data-panneau]")?.getAttribute("data-panneau") ?? null');
const texteLigne = (p, cle) => p.texte(`[data-panneau=connexion] [data-ligne=${cle}]`);

describe('mise en route du programme', () => {
  let serveur;
  let dossier;
  let coffre;
  before(async () => {
    serveur = await demarrerServeurEssai();
    await serveur.donnees({ edition: 'x-20260912', totalSeries: 1250 });
    dossier = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-systeme-'));
    coffre = path.join(dossier, 'com.tavik.quenal', 'vault.hold');
  });
  after(async () => {
    await serveur?.fermer();
    if (dossier) fs.rmSync(dossier, { recursive: true, force: true });
  });

  it('premier démarrage : « Paramètres » s’ouvre sur la création du coffre ; 7 caractères refusés ; le coffre se crée en 0600', async () => {
    const p = await demarrerProgramme({ serveur, dossierDonnees: dossier });
    try {
      await p.dimensionner(1024, 700);
      await p.attendreQue('return !!document.querySelector("[data-panneau=parametres] #password")');
      assert.equal(await p.executer('return document.querySelector("[role=dialog] h2").textContent'), 'Système');
      assert.equal(await p.texte('[data-formulaire=parametres] button[type=submit]'), 'Créer le coffre');
      await p.capture('systeme-parametres-creation-clair');

      await p.saisir('#password', 'sept777');
      await p.saisir('#password-confirm', 'sept777');
      await p.cliquer('[data-formulaire=parametres] button[type=submit]');
      await p.attendreQue('return document.querySelector("[data-ligne=retour]").textContent !== ""');
      assert.equal(await p.texte('[data-ligne=retour]'), 'Le mot de passe doit compter au moins 8 caractères.');
      assert.equal(fs.existsSync(coffre), false);

      // L'adresse en http:// vers une autre machine : le cœur la refuse, et la
      // ligne de retour le dit, comme tout refus du formulaire.
      await p.saisir('#password', motDePasse);
      await p.saisir('#password-confirm', motDePasse);
      await p.saisir('#url', 'http://socle.exemple.org');
      await p.cliquer('[data-formulaire=parametres] button[type=submit]');
      await p.attendreQue('return document.querySelector("[data-ligne=retour]").textContent.startsWith("Adresse refusée")');
      assert.equal(
        await p.texte('[data-ligne=retour]'),
        'Adresse refusée : le serveur doit être joint en https:// (http:// seulement sur cette machine).',
      );
      await p.capture('systeme-parametres-refus-adresse-clair');
      // L'adresse du serveur de calage, quel que soit son chemin : refusée de même.
      await p.saisir('#url', `${serveur.urlCalage}/autre`);
      await p.cliquer('[data-formulaire=parametres] button[type=submit]');
      await p.attendreQue('return document.querySelector("[data-ligne=retour]").textContent.startsWith("Cette adresse")');
      assert.match(await p.texte('[data-ligne=retour]'), /^Cette adresse est celle du serveur de calage\. Le serveur de données est \S+\.$/);
      await p.capturesDeuxThemes('systeme-parametres-refus-calage');
      // Le coffre, créé avant l'adresse, l'est resté : le panneau offre maintenant de le réinitialiser.
      assert.equal(fs.statSync(coffre).mode & 0o777, 0o600);
      assert.equal((await p.appelerPont('coffre.etat')).ok.phase, 'unlocked');

      await p.saisir('#url', serveur.urlSocle);
      await p.saisir('#token', cleAcces);
      await p.cliquer('[data-formulaire=parametres] button[type=submit]');
      await p.attendreQue('return document.querySelector("[data-ligne=retour]")?.textContent === "Paramètres enregistrés."');
      assert.deepEqual((await p.appelerPont('coffre.etat')).ok, { phase: 'unlocked', cleAcces: true, jetonCalage: false });
      assert.equal(fs.statSync(coffre).mode & 0o777, 0o600);
      assert.ok(!fs.readFileSync(coffre).includes(cleAcces));

      // L'aide du jeton de calage finit sur l'adresse où le fabricant délivre les jetons.
      await p.cliquer('[data-reglage=token-calage] button[aria-label="En savoir plus"]');
      const aide = await p.attendreQue(`return [...document.querySelectorAll("[data-slot=popover-content]")].map((e) => e.textContent).find((t) => t.startsWith("Facultatif.")) ?? null`);
      assert.match(aide, /pour l'obtenir, écrivez à [^\s@]+@tavik\.example\.$/);
      await p.capturesDeuxThemes('systeme-parametres-aide-jeton');
    } finally {
      await p.fermer();
    }
  });

  it('redémarrage : « Initialisation… » seul, puis le déverrouillage ; deux mauvais mots de passe disent qu’il n’y a pas de recours', async () => {
    const p = await demarrerProgramme({ serveur, dossierDonnees: dossier, capacites: { pageLoadStrategy: 'none' } });
    try {
      // La vérification dure quelques millisecondes : on recharge la page sans
      // attendre son chargement et un observateur, posé avant que l'interface
      // se monte, note chaque état affiché. La page porte déjà l'écran de
      // vérification écrit dans son HTML : c'est le premier état noté.
      let etatsVus = null;
      for (let essai = 0; essai < 20 && !etatsVus; essai++) {
        await p.attendreQue('return document.readyState === "complete" && !!document.getElementById("root")?.childElementCount');
        await p.executer('window.__ancienDocument = true; return 1;');
        await p.requete('POST', '/url', { url: 'merivo://app/' });
        // Lu sans pause : l'écart entre le nouveau document et le montage est
        // de quelques millisecondes.
        const issue = await sonder(async () => {
          const r = await p.executer(`
            if (window.__ancienDocument) return 'ancien';
            const racine = document.getElementById('root');
            if (!racine) return 'attendre';
            const ecrit = racine.childElementCount === 1 && racine.firstElementChild.matches('[data-garde=verification]');
            if (racine.childElementCount > 0 && !ecrit) return 'tard';
            window.__etatsVus = [];
            const noter = () => {
              const e = document.querySelector('[data-garde=verification]') ? 'verification:' + racine.textContent
                : document.querySelector('[data-slot=deverrouillage]') ? 'deverrouillage'
                : racine.childElementCount ? 'autre' : null;
              if (e && e !== window.__etatsVus.at(-1)) window.__etatsVus.push(e);
            };
            new MutationObserver(noter).observe(document, { childList: true, subtree: true, characterData: true });
            noter();
            return 'pose';`).catch(() => 'attendre');
          return (r === 'pose' || r === 'tard') && r;
        }, { attendu: 'nouveau document chargé', pasMs: 0 }).catch(() => 'rate');
        if (issue !== 'pose') continue;
        await p.attendreQue('return !!document.querySelector("[data-slot=deverrouillage] input")');
        // Null si le document observé a été remplacé entre-temps : on recommence.
        etatsVus = await p.executer('return window.__etatsVus ?? null');
      }
      assert.ok(etatsVus, 'observateur jamais posé avant le montage');
      assert.deepEqual(etatsVus.slice(0, 2), ['verification:Initialisation…', 'deverrouillage']);

      await p.dimensionner(1024, 700);
      await p.attendreQue('return document.activeElement?.id === "mot-de-passe-coffre"');
      await p.capture('systeme-deverrouillage-clair');
      for (const faux of ['pas le bon', 'toujours pas']) {
        await p.saisir('#mot-de-passe-coffre', faux);
        await p.cliquer('[data-slot=deverrouillage] button[type=submit]');
        await p.attendreQue('return document.querySelector("[data-ligne=erreur]")?.textContent === "Mot de passe incorrect."');
      }
      await p.attendreQue('return !!document.querySelector("[data-ligne=sans-recours]")');
      assert.match(await p.texte('[data-ligne=sans-recours]'), /^Le mot de passe ne se récupère pas\./);
      await p.capture('systeme-deverrouillage-echecs-clair');

      await p.saisir('#mot-de-passe-coffre', motDePasse);
      await p.cliquer('[data-slot=deverrouillage] button[type=submit]');
      await p.attendreQue('return !document.querySelector("[data-slot=deverrouillage]")');
      // Un coffre ouvert qui tient sa clé : les paramètres ne s'ouvrent pas d'eux-mêmes.
      await rienPendant(300, () => panneauAffiche(p), 'les paramètres ouverts d’eux-mêmes');
      assert.equal(await panneauAffiche(p), null);
    } finally {
      await p.fermer();
    }
  });

  it('serveur d’essai : la date de l’édition, 1250 séries, puis serveur arrêté sans que la clé soit dite refusée ; captures', async () => {
    const p = await demarrerProgramme({ serveur, dossierDonnees: dossier });
    try {
      await p.dimensionner(1024, 700);
      await p.attendreQue('return !!document.querySelector("[data-slot=deverrouillage] input")');
      await p.saisir('#mot-de-passe-coffre', motDePasse);
      await p.cliquer('[data-slot=deverrouillage] button[type=submit]');
      await p.attendreQue('return !document.querySelector("[data-slot=deverrouillage]")');
      // Premier coffre ouvert avec sa clé : l'avis de partage, à lire avant tout le reste.
      await p.activerQuand(`return document.querySelector("[data-avis-partage]") && [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === "J'ai compris")`);
      await p.attendreQue('return !document.querySelector("[data-avis-partage]")');

      await p.attendreQue('return document.querySelector("[data-cellule=donnees]")?.textContent === "Données du 12/09/2026"');
      await p.attendreQue('return document.querySelector("[data-slot=barre-etat]").textContent.includes("Connecté")');
      const hote = new URL(serveur.urlSocle).host;
      assert.equal(await p.texte('[data-cellule=hote]'), hote);

      // Un journal qui tient un échec avec son détail, et une information.
      await p.appelerPont('journal.ajouter', { niveau: 'info', source: 'Application', message: 'Paramètres enregistrés.' });
      await p.appelerPont('journal.ajouter', {
        niveau: 'erreur', source: 'Étude', message: 'L’étude n’a pas pu être ouverte.', detail: '/home/essai/etudes/boffa.etude-v2.tavik.json',
      });
      // Chaque panneau, ouvert depuis le rail, en clair puis en sombre.
      await p.cliquer('[data-slot=barre-etat] button');
      await p.attendreQue('return document.querySelector("[data-panneau]")?.getAttribute("data-panneau") === "connexion"');
      await p.attendreQue(`return document.querySelector('[data-ligne=catalogue]')?.textContent.endsWith('1250 séries')`);
      assert.match(await texteLigne(p, 'cle'), /acceptée/);
      for (const theme of ['clair', 'sombre']) {
        if (theme === 'sombre') {
          await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'dark' });
          await p.attendreQue('return document.documentElement.className === "dark"');
        }
        for (const id of panneaux) {
          await p.activerQuand(
            'return [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === arguments[0])',
            { args: [{ parametres: 'Paramètres', connexion: 'Connexion au serveur', journal: 'Journal de session', apropos: 'À propos', lexique: 'Lexique' }[id]] },
          );
          await p.attendreQue(`return document.querySelector("[data-panneau]")?.getAttribute("data-panneau") === "${id}"`);
          await p.capture(`systeme-${id}-${theme}`);
        }
      }
      await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'light' });

      // Serveur arrêté : après ses essais, « Serveur injoignable », l'hôte toujours là,
      // et la clé n'est pas déclarée refusée.
      await serveur.arreter();
      await p.activerQuand(`return [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Connexion au serveur')`);
      await p.appelerPont('connexion.rafraichir');
      await p.attendreQue('return document.querySelector("[data-slot=barre-etat]").textContent.includes("Serveur injoignable")', 30000);
      assert.equal(await p.texte('[data-cellule=hote]'), hote);
      await p.attendreQue(`return document.querySelector('[data-ligne=cle]')?.textContent.includes('non vérifiée')`, 30000);
      const cle = await texteLigne(p, 'cle');
      assert.doesNotMatch(cle, /refusée/);
      assert.match(cle, /injoignable/);
      assert.match(await texteLigne(p, 'sante'), /injoignable/);
      await p.capture('systeme-connexion-injoignable-clair');
      await touche(p, ECHAP);
      await p.attendreQue('return !document.querySelector("[data-panneau]")');
      await p.capture('systeme-barre-injoignable-clair');
    } finally {
      await p.fermer();
    }
  });

  it('un « vault.hold » tronqué dit le coffre endommagé, jamais « Mot de passe incorrect. »', async () => {
    const contenu = fs.readFileSync(coffre);
    fs.writeFileSync(coffre, contenu.subarray(0, contenu.length - 20));
    const p = await demarrerProgramme({ serveur, dossierDonnees: dossier });
    try {
      await p.dimensionner(1024, 700);
      await p.attendreQue('return !!document.querySelector("[data-slot=deverrouillage] input")');
      for (let i = 0; i < 2; i++) {
        await p.saisir('#mot-de-passe-coffre', motDePasse);
        await p.cliquer('[data-slot=deverrouillage] button[type=submit]');
        await p.attendreQue('return !!document.querySelector("[data-ligne=erreur]")');
      }
      const erreur = await p.texte('[data-ligne=erreur]');
      assert.match(erreur, /^Le fichier du coffre est endommagé/);
      assert.match(erreur, /ne réinitialisez pas le coffre/);
      assert.equal(await p.executer('return !!document.querySelector("[data-ligne=sans-recours]")'), false);
      assert.equal(fs.readFileSync(coffre).length, contenu.length - 20);
      await p.capture('systeme-deverrouillage-endommage-clair');
    } finally {
      await p.fermer();
    }
  });
});
