// Les rapports des deux études PV depuis leurs pages, sur le vrai programme :
// « Rapport » ouvre l'atelier à la place de la page, l'aperçu se compile, le
// PDF s'exporte par le dialogue (réponse du harnais) et se relit ; ses pages
// sont rendues en PNG pour relecture. Puis les deux études s'enregistrent, se
// rouvrent et se réenregistrent à l'identique, hormis l'instant d'écriture.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgrammeOuvert, dossierArtefacts, entreeDuJournal, sonder } from '../lib/pilote.mjs';

describe('rapports des études PV', () => {
  let p;
  let sortie;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const attendreEtat = (module, condition, delaiMs = 120000) =>
    p.attendreEtat('pv.etat', condition, { delaiMs, args: { module }, decrire: (e) => JSON.stringify(e.simulation ?? e.site) });
  const bouton = (texte) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(texte)})`;
  const cliquerBouton = (texte, delaiMs = 20000) => p.activerQuand(`return ${bouton(texte)}`, { delaiMs });
  const etapeRail = async (libelle, cle) => {
    await p.activerQuand(`return [...document.querySelectorAll('nav ol button')].find((b) => b.textContent.trim() === ${JSON.stringify(libelle)})`);
    await p.attendreQue(`return document.querySelector('[data-etape]')?.dataset.etape === '${cle}'`);
  };
  // L'aperçu est à jour quand aucune compilation ne tourne et que ses pages sont dessinées.
  const apercuPret = (delaiMs = 90000) =>
    p.attendreQue(
      `const a = document.querySelector("[data-apercu]");
       return a && a.dataset.compilation === "non" && Number(a.dataset.generation) > 0 &&
         document.querySelectorAll("[data-page-apercu]").length > 0 &&
         [...document.querySelectorAll("[data-page-apercu]")].every((i) => i.complete && i.naturalWidth > 0)`,
      delaiMs,
    );
  const briques = () => p.executer('return [...document.querySelectorAll("[data-brique]")].map((b) => b.dataset.brique)');
  const capturerAtelier = async (prefixe) => {
    await apercuPret();
    await p.capture(`${prefixe}-clair`);
    await p.theme('dark');
    await p.capture(`${prefixe}-sombre`);
    await p.theme('light');
  };
  // Exporte par le dialogue, rend le nom proposé, le texte du PDF et ses pages en PNG (artefacts).
  const exporter = async (fichier) => {
    const pdf = path.join(sortie, fichier);
    await ok('essai.repondreDialogue', { chemin: pdf });
    await cliquerBouton('Exporter le rapport PDF');
    // Le cœur dit l'issue au journal, réussite ou échec.
    const issue = entreeDuJournal(
      await p.attendreEtat('journal.lire', (j) => entreeDuJournal(j, 'Rapport'), {
        delaiMs: 90000, decrire: (j) => `issue de l'export jamais dite au journal : ${JSON.stringify(j[0])}`,
      }),
      'Rapport',
    );
    assert.equal(issue.message, `Rapport exporté vers ${pdf}.`, JSON.stringify(issue));
    assert.ok(fs.existsSync(pdf), `PDF absent : ${pdf}`);
    await ok('journal.vider').catch(() => undefined);
    const pages = path.join(dossierArtefacts, `pdf-${path.basename(fichier, '.pdf')}`);
    fs.rmSync(pages, { recursive: true, force: true });
    fs.mkdirSync(pages, { recursive: true });
    execFileSync('pdftoppm', ['-png', '-r', '70', pdf, path.join(pages, 'page')]);
    return {
      nomPropose: (await ok('essai.dernierDialogue')).nomPropose,
      texte: execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-']).toString().replaceAll('\u2019', "'"),
    };
  };

  before(async () => {
    sortie = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-rapports-pv-'));
    p = await demarrerProgrammeOuvert();
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(sortie, { recursive: true, force: true });
  });

  it('champ PV : « Rapport » ouvre l’atelier à la place de la page ; le PDF exporté porte les vérifications électriques', async () => {
    await p.allerA('/pv-bureau-etudes');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-bureau-etudes] [data-etape=site]")');
    // Le nom tapé dans l'étape Site, validé en quittant le champ.
    const idNom = await p.executer(
      `return [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === 'Nom de la localité').htmlFor`,
    );
    await p.saisir(`[id="${idNom}"]`, 'Centrale de Kindia');
    await p.executer('document.activeElement.blur(); return 1;');
    await attendreEtat('pv-champ', (x) => x.saisie.site.nom === 'Centrale de Kindia');
    await p.attendreQue(`return document.querySelector('nav[aria-label=Emplacement]')?.textContent.includes('Centrale de Kindia')`);
    await cliquerBouton('Rapport');
    await p.attendreQue('return !!document.querySelector("[data-liste-briques]")', 20000);
    assert.equal(await p.executer('return document.querySelectorAll("[data-rail]").length'), 0);
    assert.deepEqual(await briques(), [
      'be-couverture', 'be-site', 'be-configuration', 'be-verifications', 'be-temperature',
      'be-rendement', 'be-cables', 'be-protections', 'be-structure', 'be-donnees',
    ]);
    // Le menu « Rapport PDF… » se grise tant que l'atelier est ouvert.
    await capturerAtelier('atelier-pv-champ');
    // Une brique figée montre son Typst, éditable.
    await p.activerQuand(`return document.querySelector('[data-brique="be-verifications"] button')`);
    await p.attendreQue('return (document.querySelector("[data-editeur] textarea")?.value ?? "").startsWith("= Vérifications électriques")');

    const { nomPropose, texte } = await exporter('dimensionnement-pv.pdf');
    // Le nom que la page donne, quel que soit celui de l'étude.
    assert.equal(nomPropose, 'dimensionnement-pv-rapport.pdf');
    assert.match(texte, /Vérifications électriques/);
    assert.match(texte, /Site non posé/);
    await cliquerBouton("Retour à l'étude");
    await p.attendreQue('return !!document.querySelector("[data-page=pv-bureau-etudes] [data-etape]") && !document.querySelector("[data-liste-briques]")');
  });

  it('autonome : la simulation lit d’abord les heures du site, puis calcule', async () => {
    await p.allerA('/pv-particulier');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-particulier] [data-etape]")');
    await ok('pv.intention', { module: 'pv-autonome', nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
    await ok('pv.modifier', { module: 'pv-autonome', chemin: 'site.nom', valeur: 'Chez Mariama' });
    await etapeRail('Simulation heure par heure', 'simulation');
    // Les heures de la base intégrée sont modélisées : la page ne les dit pas réelles.
    await p.attendreQue(`return document.querySelector('[data-etape=simulation] [role=status]')?.textContent ===
      "Lancez la simulation pour éprouver l'installation proposée sur les années modélisées du site."`);
    // Chaque texte d'état montré par l'étape, dans l'ordre.
    await p.executer(`
      const vus = (window.__etatsSimulation = []);
      const noter = () => {
        const t = document.querySelector('[data-etape=simulation] [role=status]')?.textContent;
        if (t && vus[vus.length - 1] !== t) vus.push(t);
      };
      new MutationObserver(noter).observe(document.body, { childList: true, subtree: true, characterData: true });
      return 1;`);
    // Les avancées poussées par le cœur retenues : la lecture, que dit la
    // réponse au lancement, peut finir avant que la page ne l'ait montrée, et
    // la page ne montre que l'état le plus récent.
    await p.retenirEvenements('etude.changement');
    await cliquerBouton('Lancer la simulation');
    await p.attendreQue('return window.__etatsSimulation.length > 0');
    await p.relacherEvenements();
    const e = await attendreEtat('pv-autonome', (x) => x.simulation.present && !x.simulation.enCours);
    assert.equal(e.simulation.refus, null);
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation] [data-figure] svg")', 20000);
    const vus = await p.executer('return window.__etatsSimulation');
    const lecture = vus.indexOf("Lecture des heures d'ensoleillement du site…");
    assert.ok(lecture >= 0, `états vus : ${JSON.stringify(vus)}`);
    const calcul = vus.indexOf('Simulation en cours…');
    assert.ok(calcul === -1 || calcul > lecture, `états vus : ${JSON.stringify(vus)}`);
    await p.attendreQue(`return document.querySelector('[data-etape=simulation]').textContent.includes("25 années d'ensoleillement modélisé, heure par heure.")`);
    await p.capturesDeuxThemes('pv-autonome-simulation-base');
  });

  it('autonome : un rapport sans simulation fraîche la relance sans changer d’étape, puis s’ouvre et s’exporte', async () => {
    // L'inclinaison changée : la simulation est périmée.
    await ok('pv.modifier', { module: 'pv-autonome', chemin: 'plan', valeur: { inclinaisonDeg: 15, orientationDeg: 0 } });
    await etapeRail('Résultat', 'resultat');
    const avant = (await ok('pv.etat', { module: 'pv-autonome' })).simulation.numero;
    await cliquerBouton('Rapport');
    await p.attendreQue('return !!document.querySelector("[data-liste-briques]")', 120000);
    const e = await ok('pv.etat', { module: 'pv-autonome' });
    assert.equal(e.etapeActive, 'resultat');
    assert.ok(e.simulation.numero > avant && !e.simulation.perimee);
    // Les prix sont toujours là sur cette page : la brique de l'économie aussi.
    assert.deepEqual(await briques(), [
      'pa-couverture', 'pa-installation', 'pa-consommation', 'pa-mois', 'pa-simulation', 'pa-economie', 'pa-donnees',
    ]);
    await capturerAtelier('atelier-pv-autonome');
    const { nomPropose, texte } = await exporter('installation-autonome.pdf');
    assert.equal(nomPropose, 'chez-mariama-rapport.pdf');
    assert.match(texte, /Dimensionnement et simulation heure par heure/);
    assert.match(texte, /Chez Mariama/);
    assert.match(texte, /25 années d'heures modélisées/);
    await cliquerBouton("Retour à l'étude");
    await p.attendreQue('return document.querySelector("[data-page=pv-particulier] [data-etape]")?.dataset.etape === "resultat"');
  });

  it('les deux études s’enregistrent, se rouvrent et se réenregistrent en octets identiques, hormis modifieLe', async () => {
    const etudes = path.join(sortie, 'etudes');
    fs.mkdirSync(etudes);
    await ok('essai.repondreDialogue', { chemin: etudes });
    assert.equal(await ok('etudes.changerDossier'), etudes);
    const sansInstant = (t) => t.replace(/"modifieLe":\s*"[^"]*"/, '"modifieLe": "…"');
    for (const [module, route] of [['pv-autonome', '/pv-particulier'], ['pv-champ', '/pv-bureau-etudes']]) {
      await p.allerA(route);
      await p.attendreQue(`return !!document.querySelector("[data-page=${route.slice(1)}] [data-etape]")`);
      // Le bouton « Enregistrer » du bandeau, comme Ctrl+S.
      await cliquerBouton('Enregistrer');
      const s = (await p.attendreEtat('suivi.etat', (e) => e.modules[module].chemin, {
        delaiMs: 20000, decrire: (e) => `${module} non enregistrée : ${JSON.stringify(e.modules[module])}`,
      })).modules[module];
      assert.ok(s.chemin, `${module} non enregistrée`);
      assert.equal(s.modifie, false);
      const premier = fs.readFileSync(s.chemin, 'utf8');
      assert.match(premier, /"modifieLe"/);
      await ok('etudes.nouvelle', { module });
      const ouverte = await ok('etudes.ouvrir', { chemin: s.chemin });
      assert.equal(ouverte.module, module);
      await p.allerA(route);
      await p.attendreQue(`return !!document.querySelector("[data-page=${route.slice(1)}] [data-etape]")`);
      // L'horloge passée au-delà du premier instant écrit (à la milliseconde) :
      // le second enregistrement en note un autre.
      const premierInstant = Date.parse(premier.match(/"modifieLe":\s*"([^"]*)"/)[1]);
      assert.ok(Number.isFinite(premierInstant), `${module} : instant illisible`);
      await sonder(() => Date.now() > premierInstant, { attendu: 'horloge au-delà du premier enregistrement' });
      await cliquerBouton('Enregistrer');
      let second = premier;
      await sonder(() => (second = fs.readFileSync(s.chemin, 'utf8')) !== premier, {
        attendu: `${module} : le second enregistrement n'a rien écrit`, delaiMs: 20000, pasMs: 100,
      });
      assert.notEqual(second, premier, `${module} : le second enregistrement n'a rien écrit`);
      assert.equal(sansInstant(second), sansInstant(premier), module);
    }
  });
});
