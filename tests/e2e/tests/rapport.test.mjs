import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { demarrerProgramme, entreeDuJournal } from '../lib/pilote.mjs';
import { png, pngRvb } from '../../support/png_essai.mjs';

// Un PNG en gris dont l'en-tête annonce largeur × hauteur et dont les données
// sont `idat` : une bombe de décompression (en-tête démesuré), ou un contenu
// qui ne se décode pas derrière un en-tête valide.
const pngBombe = () => png(30000, 30000, zlib.deflateSync(Buffer.alloc(1 << 20)));
// Une photo bruitée en RVB : `cote` × `cote` pixels tirés au hasard, qui ne
// se compressent pas (1 590 de côté : 7,6 Mo).
const photoBruitee = (cote) => pngRvb(cote, (lignes, debut, n) => crypto.randomFillSync(lignes, debut, n), 1);
const pngBrouille = () => png(16, 16, Buffer.from('ce ne sont pas des données compressées'));
const pngValide = () => png(2, 2, zlib.deflateSync(Buffer.from([0, 10, 200, 0, 90, 30])));
const svgRenvoi = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><image href="file:///etc/passwd" width="40" height="20"/></svg>';
// Un GIF de 48 × 32 dont la vue d'un pixel n'a aucune table de couleurs :
// nos décodeurs le lisent, le compilateur des rapports non.
const gifSansPalette = () =>
  Buffer.from([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 48, 0, 32, 0, 0, 0, 0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b]);
const nbsp = '\u00a0';

// Le programme lancé par cet essai : reconnu à la marque qu'il hérite dans
// son environnement.
const marque = `MERIVO_ESSAI_RAPPORT=${process.pid}`;
function pidDuProgramme() {
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      if (fs.readlinkSync(`/proc/${d}/exe`).endsWith('/merivo3') && fs.readFileSync(`/proc/${d}/environ`, 'utf8').split('\0').includes(marque))
        return Number(d);
    } catch {}
  }
  return null;
}


// L'atelier de rapport ouvert depuis la page du mini-réseau, sur une étude de
// Boffa calculée dans le cœur : aperçu des pages, recompilation 400 ms après
// la dernière touche, ordre des pages, image insérée par le dialogue
// d'ouverture, export PDF ; captures en clair et en sombre.
describe('atelier de rapport', () => {
  let p;
  let sortie;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const attendreEtat = (condition, delaiMs = 120000) =>
    p.attendreEtat('parcours.etat', condition, { delaiMs, pasMs: 200, decrire: (e) => JSON.stringify(e.calcul) });
  const generation = () => p.executer('return Number(document.querySelector("[data-apercu]").dataset.generation)');
  const pagesAffichees = () => p.executer('return document.querySelectorAll("[data-page-apercu]").length');
  // L'aperçu est à jour quand aucune compilation n'est en cours et que des pages sont montrées.
  const apercuPret = (delaiMs = 60000) =>
    p.attendreQue(
      `const a = document.querySelector("[data-apercu]");
       return a && a.dataset.compilation === "non" && Number(a.dataset.generation) > 0 &&
         [...document.querySelectorAll("[data-page-apercu]")].every((i) => i.complete && i.naturalWidth > 0) &&
         document.querySelectorAll("[data-page-apercu]").length > 0`,
      delaiMs,
    );
  const cliquerTexte = (texte) =>
    p.activerQuand('return [...document.querySelectorAll("button")].find((x) => x.textContent.trim() === arguments[0])', { args: [texte] });
  /**
   * Répond `chemin` au dialogue que le bouton `texte` ouvre, le clique et rend
   * l'issue que l'atelier en écrit au journal : la première entrée « Rapport »
   * venue après le clic, réussite ou refus.
   */
  const issueAuJournal = async (chemin, texte, delaiMs = 60000) => {
    await ok('essai.repondreDialogue', { chemin });
    const derniere = (await ok('journal.lire'))[0]?.id ?? 0;
    await cliquerTexte(texte);
    const journal = await p.attendreEtat('journal.lire', (j) => entreeDuJournal(j, 'Rapport', derniere), { delaiMs });
    return entreeDuJournal(journal, 'Rapport', derniere);
  };

  before(async () => {
    sortie = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-rapport-'));
    p = await demarrerProgramme({ env: { MERIVO_ESSAI_RAPPORT: String(process.pid) } });
    await p.ouvrirCoffreDEssai();
    await p.dimensionner(1024, 700);
    await ok('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: { pcode: 'GN00100101', calee: true } });
    const choix = await ok('parcours.modifier', {
      chemin: 'site',
      valeur: { nom: 'Boffa Centre', latitudeDeg: 10.1941, longitudeDeg: -14.1287 },
    });
    await attendreEtat((x) => x.ressource.sertLeSite && x.revision > choix.revision);
    const menages = [1, 1, 1, 1, 1, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 14, 16, 15, 12, 8, 4];
    await ok('parcours.modifier', { chemin: 'charge.postes', valeur: [{ nom: 'Ménages', energieJourKwh: 150, profil24: menages }] });
    await ok('parcours.calculer');
    const e = await attendreEtat((x) => !x.calcul.enCours);
    assert.equal(e.calcul.derniereIssue, 'pose');
    await p.allerA('/parcours');
    // Le bouton « Rapport » du pied du rail n'existe qu'avec un résultat frais.
    await p.attendreQue('return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Rapport")', 30000);
    await cliquerTexte('Rapport');
    await p.attendreQue('return !!document.querySelector("[data-liste-briques]")', 20000);
    // L'atelier prend la place du rail et des étapes de l'étude.
    assert.equal(await p.executer('return document.querySelectorAll("[data-rail]").length'), 0);
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(sortie, { recursive: true, force: true });
  });

  it('les dix-sept sections et l’aperçu des pages de l’étude calculée, en clair et en sombre', async () => {
    assert.equal(await p.executer('return document.querySelectorAll("[data-brique]").length'), 17);
    // Le nom de l'étude sous le titre reste visible dans la plus petite fenêtre.
    assert.equal(
      await p.executer('const x = document.querySelector("aside p"); return x && x.getBoundingClientRect().height > 0 ? x.textContent : null'),
      'Boffa Centre',
    );
    await apercuPret(120000);
    assert.ok((await pagesAffichees()) >= 5);
    // Les pages sont tramées hors du cœur : librsvg ne s'y charge jamais,
    // et sa mémoire ne lui reste pas.
    const pid = pidDuProgramme();
    assert.ok(pid, 'programme introuvable');
    const bibliotheques = fs.readFileSync(`/proc/${pid}/maps`, 'utf8');
    assert.match(bibliotheques, /libwebkit2gtk/);
    assert.doesNotMatch(bibliotheques, /librsvg/);
    await p.capture('atelier-rapport-clair');
    // Une section générée montre le Typst qu'elle écrit maintenant.
    await cliquerTexte('Synthèse');
    await p.attendreQue('return (document.querySelector("[data-texte-section]")?.textContent ?? "").startsWith("= Synthèse")', 20000);
    await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'dark' });
    await p.attendreQue('return document.documentElement.classList.contains("dark")');
    await p.capture('atelier-rapport-sombre');
    await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'light' });
  });

  it('taper dans un bloc recompile une fois, après la dernière touche et sa dernière édition', async () => {
    const g0 = await generation();
    await cliquerTexte('Ajouter un bloc');
    await p.attendreQue('return !!document.querySelector("[data-editeur] textarea")');
    // Le bloc ajouté fait sa propre compilation : on l'attend avant de taper.
    await p.attendreQue(`return Number(document.querySelector("[data-apercu]").dataset.generation) > ${g0}`);
    await apercuPret();
    await p.executer(`
      const s = (window.__suiviAtelier = { touches: [], generations: [] });
      document.addEventListener("keydown", () => s.touches.push(performance.now()), true);
      new MutationObserver(() => s.generations.push(performance.now()))
        .observe(document.querySelector("[data-apercu]"), { attributes: true, attributeFilter: ["data-generation"] });
      return 1;`);
    const avant = await generation();
    await p.cliquer('[data-editeur] textarea');
    // Les commandes de la frappe, dans l'ordre où la vue les envoie au cœur.
    await p.espionnerPont();
    const touches = [];
    for (const c of 'Note de terrain') {
      touches.push({ type: 'keyDown', value: c }, { type: 'keyUp', value: c }, { type: 'pause', duration: 120 });
    }
    await p.requete('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: touches }] });
    // La compilation qui suit la frappe, puis plus aucune.
    await p.attendreQue('return window.__suiviAtelier.generations.length > 0', 20000);
    await p.rienPendant(1000, 'const n = window.__suiviAtelier.generations.length; return n > 1 && `${n} compilations`',
      'une compilation de plus après la frappe');
    const s = await p.executer('return window.__suiviAtelier');
    const derniere = s.touches[s.touches.length - 1];
    assert.equal(s.touches.length, 'Note de terrain'.length);
    assert.equal(await generation(), avant + 1, 'une seule compilation pour toute la frappe');
    assert.equal(s.generations.length, 1);
    // L'attente de 400 ms ne peut que s'allonger sous charge : seul son
    // plancher se juge à l'horloge. Ce que la compilation compile se juge
    // sur l'ordre des commandes : une seule, partie après la dernière
    // édition de la frappe, celle du texte entier.
    const delai = s.generations[0] - derniere;
    assert.ok(delai >= 390, `compilation ${Math.round(delai)} ms après la dernière touche, avant la fin de l'attente`);
    const appels = (await p.appelsPont()).map((a) => ({ commande: a.commande, args: a.args }));
    const apercus = appels.flatMap((a, i) => (a.commande === 'rapport.apercu' ? [i] : []));
    const editions = appels.flatMap((a, i) => (a.commande === 'rapport.operation' ? [i] : []));
    assert.equal(apercus.length, 1, `commandes : ${JSON.stringify(appels.map((a) => a.commande))}`);
    assert.ok(editions.length > 0 && apercus[0] > editions[editions.length - 1], `commandes : ${JSON.stringify(appels.map((a) => a.commande))}`);
    assert.equal(appels[editions[editions.length - 1]].args.contenu, 'Note de terrain');
    await apercuPret();
  });

  it('un aperçu de douze pages les montre de 1 à 12, dans l’ordre', async () => {
    // Toutes les sections éteintes ; le bloc libre écrit douze pages de
    // hauteurs croissantes, en Typst : l'ordre se lit sur la hauteur des
    // images, toutes à la largeur de la colonne.
    await p.executer(`
      document.querySelectorAll('[data-brique]:not([data-brique^="libre-"]) input[type=checkbox]').forEach((c) => c.checked && c.click());
      return 1;`);
    await p.attendreQue(`return [...document.querySelectorAll('[data-brique]:not([data-brique^="libre-"]) input')].every((c) => !c.checked)`);
    await p.activerQuand('return document.querySelector("[data-brique^=libre-] button")');
    await p.attendreQue('return !!document.querySelector("[role=radio]")');
    await cliquerTexte('Typst');
    await p.attendreQue('return document.querySelector("[role=radio][aria-checked=true]").textContent === "Typst"');
    const typ = Array.from({ length: 12 }, (_, i) => `#page(width: 200pt, height: ${100 + 10 * i}pt)[${i + 1}]`).join(' ');
    await p.saisir('[data-editeur] textarea', typ);
    await p.attendreQue('return document.querySelectorAll("[data-page-apercu]").length === 12', 60000);
    await apercuPret();
    const hauteurs = await p.executer('return [...document.querySelectorAll("[data-page-apercu]")].map((i) => i.getBoundingClientRect().height)');
    const alts = await p.executer('return [...document.querySelectorAll("[data-page-apercu]")].map((i) => i.alt)');
    assert.deepEqual(alts, Array.from({ length: 12 }, (_, i) => `Page ${i + 1}`));
    for (let i = 1; i < 12; i++) assert.ok(hauteurs[i] > hauteurs[i - 1], `hauteurs ${hauteurs}`);
    await p.capture('atelier-rapport-douze-pages');
  });

  it('une image choisie sous un chemin en « .. » prend un nom simple ; rien n’est écrit hors du dossier du rapport', async () => {
    const dossierImage = path.join(sortie, 'images', 'sous');
    fs.mkdirSync(dossierImage, { recursive: true });
    fs.writeFileSync(path.join(sortie, 'images', 'x.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#2c5c8f"/></svg>');
    await ok('essai.repondreDialogue', { chemin: path.join(dossierImage, '..', 'x.svg') });
    const avant = await generation();
    await cliquerTexte('Insérer une image');
    await p.attendreQue('return [...document.querySelectorAll("[data-brique]")].some((b) => b.textContent.includes("Image image-1.svg"))');
    await p.attendreQue(`return Number(document.querySelector("[data-apercu]").dataset.generation) > ${avant}`);
    await apercuPret();
    assert.equal(await p.executer('return !!document.querySelector("[data-erreur-apercu]")'), false);
    const rapports = path.join(p.dossierDonnees, 'com.tavik.quenal', 'rapports');
    assert.ok(fs.existsSync(path.join(rapports, 'apercu', 'image-1.svg')));
    assert.ok(!fs.existsSync(path.join(rapports, 'x.svg')) && !fs.existsSync(path.join(rapports, '..', 'x.svg')));
  });

  it('une photo de 7,6 Mo insérée se voit dans l’aperçu', async () => {
    const photo = path.join(sortie, 'images', 'photo.png');
    fs.mkdirSync(path.dirname(photo), { recursive: true });
    fs.writeFileSync(photo, photoBruitee(1590));
    assert.ok(fs.statSync(photo).size > 7.5e6);
    const avant = await generation();
    await ok('essai.repondreDialogue', { chemin: photo });
    const derniere = (await ok('journal.lire'))[0]?.id ?? 0;
    await cliquerTexte('Insérer une image');
    // Un refus irait au journal : il dit alors pourquoi le bloc n'est pas venu.
    await p
      .attendreQue('return [...document.querySelectorAll("[data-brique]")].some((b) => b.textContent.includes("Image image-2.png"))', 60000)
      .catch(async (e) => {
        const refus = entreeDuJournal(await ok('journal.lire'), 'Rapport', derniere);
        throw new Error(`${e.message} ; journal : ${refus?.detail}`);
      });
    await p.attendreQue(`return Number(document.querySelector("[data-apercu]").dataset.generation) > ${avant}`);
    await apercuPret(120000);
    assert.equal(await p.executer('return document.querySelector("[data-erreur-apercu]")?.textContent ?? null'), null);
    // La photo, réduite, est un gris moyen bruité : une bonne part de la
    // dernière page en est faite.
    const part = await p.executer(`
      const i = [...document.querySelectorAll("[data-page-apercu]")].at(-1);
      const c = document.createElement("canvas");
      c.width = i.naturalWidth; c.height = i.naturalHeight;
      const g = c.getContext("2d");
      g.drawImage(i, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      let gris = 0;
      for (let k = 0; k < d.length; k += 4)
        if ([0, 1, 2].every((j) => Math.abs(d[k + j] - 128) < 48)) gris++;
      return gris / (d.length / 4);`);
    assert.ok(part > 0.1, `part grise de la dernière page : ${part}`);
    await p.executer('[...document.querySelectorAll("[data-page-apercu]")].at(-1).scrollIntoView(); return 1;');
    await p.capture('atelier-photo-7-6-mo');
  });

  it('l’export écrit le PDF au chemin choisi et le dit au journal', async () => {
    const pdf = path.join(sortie, 'boffa.pdf');
    // L'issue de l'export, réussite ou échec, se dit au journal.
    await issueAuJournal(pdf, 'Exporter le rapport PDF');
    await p.attendreQue('return [...document.querySelectorAll("button")].some((b) => b.textContent === "Exporter le rapport PDF" && !b.disabled)', 60000);
    assert.ok(fs.existsSync(pdf));
    assert.equal((await ok('essai.dernierDialogue')).nomPropose, 'boffa-centre-rapport.pdf');
    const journal = await ok('journal.lire');
    assert.equal(journal[0].message, `Rapport exporté vers ${pdf}.`);
    assert.equal(journal[0].source, 'Rapport');
    // Le PDF est le rapport tel que l'aperçu le montre, page pour page.
    const pagesPdf = Number(/^Pages:\s+(\d+)$/m.exec(execFileSync('pdfinfo', [pdf]).toString())?.[1]);
    assert.equal(pagesPdf, await pagesAffichees());
  });

  it('une image qui ne se dessinerait pas est refusée en français au journal ; l’aperçu et l’export passent toujours', async () => {
    const dossierImages = path.join(sortie, 'refusees');
    fs.mkdirSync(dossierImages, { recursive: true });
    fs.writeFileSync(path.join(dossierImages, 'renvoi.svg'), svgRenvoi);
    fs.writeFileSync(path.join(dossierImages, 'bombe.png'), pngBombe());
    fs.writeFileSync(path.join(dossierImages, 'sans-palette.gif'), gifSansPalette());
    const cas = [
      ['renvoi.svg', '« renvoi.svg » n\'est pas une image SVG acceptée : elle renvoie à « file:///etc/passwd », hors d\'elle-même.'],
      ['bombe.png', `« bombe.png » compte 30${nbsp}000 × 30${nbsp}000 pixels, plus que les 50 millions permis pour une image de rapport.`],
      ['sans-palette.gif', '« sans-palette.gif » ne se dessine pas : le compilateur des rapports la refuse.'],
    ];
    const images = (await ok('rapport.etat')).images.length;
    const briques = await p.executer('return document.querySelectorAll("[data-brique]").length');
    for (const [nom, motif] of cas) {
      const entree = await issueAuJournal(path.join(dossierImages, nom), 'Insérer une image', 30000);
      assert.equal(entree.niveau, 'erreur');
      assert.equal(entree.message, 'L\'insertion de l\'image a échoué.');
      assert.equal(entree.detail, `${motif} L'image n'est pas insérée.`);
    }
    assert.equal((await ok('rapport.etat')).images.length, images);
    assert.equal(await p.executer('return document.querySelectorAll("[data-brique]").length'), briques);
    // Le refus, tel que la personne le lit : au journal de session.
    await p.executer('document.querySelector("[data-slot=barre-etat] button").click(); return 1;');
    await p.activerQuand('return [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Journal de session")');
    await p.attendreQue('return document.querySelector("[data-panneau]")?.getAttribute("data-panneau") === "journal"');
    await p.capturesDeuxThemes('atelier-image-refusee');
    await p.requete('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
    await p.attendreQue('return !document.querySelector("[data-panneau]")');
    // Le rapport n'en est pas touché : un aperçu neuf et un export aboutissent.
    const avant = await generation();
    await cliquerTexte('Ajouter un bloc');
    await p.attendreQue(`return Number(document.querySelector("[data-apercu]").dataset.generation) > ${avant}`);
    await apercuPret();
    assert.equal(await p.executer('return !!document.querySelector("[data-erreur-apercu]")'), false);
    const pdf = path.join(sortie, 'apres-refus.pdf');
    const issue = await issueAuJournal(pdf, 'Exporter le rapport PDF');
    assert.equal(issue.message, `Rapport exporté vers ${pdf}.`);
  });

  it('« Retour à l’étude » rend le rail et les résultats ; l’atelier rouvert garde les sections réglées', async () => {
    const briques = await p.executer('return document.querySelectorAll("[data-brique]").length');
    await cliquerTexte("Retour à l'étude");
    await p.attendreQue('return document.querySelectorAll("[data-rail]").length > 0 && !document.querySelector("[data-liste-briques]")');
    await cliquerTexte('Rapport');
    await p.attendreQue('return !!document.querySelector("[data-liste-briques]")', 20000);
    assert.equal(await p.executer('return document.querySelectorAll("[data-brique]").length'), briques);
    assert.equal(
      await p.executer(`return [...document.querySelectorAll('[data-brique]:not([data-brique^="libre-"]) input')].some((c) => c.checked)`),
      false,
    );
  });

  it('une étude dont le fichier garde des images illisibles, sous des noms qui ne sont pas simples, s’aperçoit et s’exporte avec leurs cadres', async () => {
    const etudes = path.join(sortie, 'etudes');
    fs.mkdirSync(etudes, { recursive: true });
    await ok('essai.repondreDialogue', { chemin: etudes });
    await ok('etudes.changerDossier');
    // Une édition de l'atelier : l'étude enregistrée emporte son rapport.
    await ok('rapport.operation', { nom: 'ajouterBloc', titre: 'Bloc libre' });
    const { chemin } = await ok('etudes.enregistrer', { module: 'minireseau' });
    const fichier = JSON.parse(fs.readFileSync(chemin, 'utf8'));
    const gardees = [
      ['mon logo.png', pngValide()],
      ['../x.png', pngBrouille()],
      ['image-7.svg', Buffer.from(svgRenvoi)],
      ['image-8.png', pngBombe()],
      // Lisible par nos décodeurs, pas par le compilateur : l'export
      // échouait pour tout le rapport.
      ['image-9.gif', gifSansPalette()],
    ];
    for (const [i, [nom, octets]] of gardees.entries()) {
      fichier.rapport.images.push({ nom, base64: octets.toString('base64') });
      fichier.rapport.briques.push({
        id: `libre-${50 + i}`, nature: 'libre', cle: null, actif: true, source: 'figee', mode: 'typst',
        titre: `Image ${nom}`, contenu: `#figure(\n  image("${nom}", width: 70%),\n  caption: [Legende],\n)`,
      });
    }
    fs.writeFileSync(chemin, JSON.stringify(fichier));
    await ok('etudes.ouvrir', { chemin });
    await p.allerA('/');
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours]")');
    // Rouverte, l'étude résout de nouveau sa ressource avant de pouvoir être calculée.
    const prete = await attendreEtat((x) => x.porte.peut && x.ressource.sertLeSite && !x.ressource.enCours);
    await ok('parcours.calculer');
    const calculee = await attendreEtat((x) => x.calcul.numero > prete.calcul.numero && !x.calcul.enCours);
    assert.equal(calculee.calcul.derniereIssue, 'pose');
    await p.attendreQue('return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Rapport")', 30000);
    await cliquerTexte('Rapport');
    await p.attendreQue('return !!document.querySelector("[data-liste-briques]")', 20000);
    await apercuPret(120000);
    assert.equal(await p.executer('return !!document.querySelector("[data-erreur-apercu]")'), false);
    // Les cadres sont en fin de rapport : la dernière page, à l'écran.
    await p.executer('const d = [...document.querySelectorAll("[data-page-apercu]")].pop(); d.scrollIntoView({ block: "end" }); return 1;');
    await p.capturesDeuxThemes('atelier-image-illisible-cadre');
    const pdf = path.join(sortie, 'cadres.pdf');
    const issue = await issueAuJournal(pdf, 'Exporter le rapport PDF');
    assert.equal(issue.message, `Rapport exporté vers ${pdf}.`, issue.detail);
    const texte = execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-']).toString();
    for (const [nom] of gardees.slice(1)) assert.ok(texte.includes(`Image illisible : ${nom}`), nom);
    // Un nom qui n'est pas simple suffit au cadre, même sur une image lisible.
    assert.ok(texte.includes('Image illisible : mon logo.png'));
    // Rien n'est écrit hors du dossier du rapport.
    const rapports = path.join(p.dossierDonnees, 'com.tavik.quenal', 'rapports');
    assert.ok(!fs.existsSync(path.join(rapports, 'x.png')) && !fs.existsSync(path.join(rapports, 'mon logo.png')));
  });
});
