// Les études tenues par le cœur, par le pont du vrai programme : étude neuve,
// sous-préfecture calée résolue sans réseau, axes, monnaie, calcul et
// fraîcheur ; puis la mémoire du programme entier avec trois études ouvertes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { demarrerProgramme, dossierArtefacts, racineDepot } from '../lib/pilote.mjs';


// Serveur de données factice : il ne sert rien et compte ce qu'on lui demande.
function serveurCompteur() {
  const recues = [];
  const serveur = http.createServer((req, res) => {
    recues.push(req.url);
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end('{"erreur":{"code":"RESSOURCE_INTROUVABLE","message":"rien ici"}}');
  });
  return new Promise((resoudre) =>
    serveur.listen(0, '127.0.0.1', () => resoudre({ url: `http://127.0.0.1:${serveur.address().port}`, recues, fermer: () => new Promise((r) => serveur.close(r)) })),
  );
}

// PSS (Ko) d'un processus et de tous ses descendants.
function pssArbre(racine) {
  const enfants = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!enfants.has(ppid)) enfants.set(ppid, []);
      enfants.get(ppid).push(Number(d));
    } catch {}
  }
  const detail = [];
  const visiter = (pid) => {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const nom = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      detail.push({ pid, nom, pssKo: Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) });
    } catch {}
    for (const e of enfants.get(pid) ?? []) visiter(e);
  };
  visiter(racine);
  return detail;
}

function pidDuProgramme(binaire) {
  const cible = fs.realpathSync(binaire);
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      if (fs.readlinkSync(`/proc/${d}/exe`) === cible) return Number(d);
    } catch {}
  }
  return null;
}

describe('études tenues par le cœur, par le pont', () => {
  let p;
  let serveur;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const attendreEtat = (condition, delaiMs = 60000) =>
    p.attendreEtat('parcours.etat', condition, { delaiMs, decrire: (e) => JSON.stringify(e.ressource ?? e).slice(0, 400) });

  before(async () => {
    serveur = await serveurCompteur();
    p = await demarrerProgramme();
    await ok('preferences.definir', { cle: 'socle.url', valeur: serveur.url });
  });
  after(async () => {
    await p?.fermer();
    await serveur?.fermer();
  });

  it('une étude neuve attend sa charge et sa ressource', async () => {
    const e = await ok('parcours.etat');
    assert.deepEqual(e.porte.motifs.map((m) => [m.code, m.maillons]), [['champs_a_remplir', ['charge']], ['ressource_non_resolue', []]]);
    assert.equal((await ok('suivi.etat')).modules.minireseau.modifie, false);
  });

  it('GN00100101 calée se résout sans réseau, sans marquer l’étude par la résolution', async () => {
    // Le choix, puis le point de la sous-préfecture, comme l'étape du site les
    // écrit (un point posé seul irait au serveur).
    await ok('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: { pcode: 'GN00100101', calee: true } });
    const choix = await ok('parcours.modifier', { chemin: 'site', valeur: { nom: 'Boffa Centre', latitudeDeg: 10.1941, longitudeDeg: -14.1287 } });
    const modifieApresChoix = (await ok('suivi.etat')).modules.minireseau.modifie;
    const e = await attendreEtat((x) => x.ressource.sertLeSite && x.revision > choix.revision);
    assert.equal(e.ressource.mode, 'cale');
    assert.equal(e.etude.ressource.editionId, 'base-sous-prefectures:calage-guinee-v3:2026-09-12');
    assert.equal(e.etude.ressource.serieClimatologie, 'GN00100101_ghi_normale_1991_2020');
    assert.equal((await ok('suivi.etat')).modules.minireseau.modifie, modifieApresChoix);
    // La barre d'état interroge la santé et l'édition du serveur d'elle-même ;
    // la résolution, elle, ne doit rien lui demander.
    assert.deepEqual(serveur.recues.filter((c) => !['/v1/health', '/v1/edition'].includes(c)), []);
    // Ni série horaire ni texte de ressource dans une réponse.
    assert.ok(JSON.stringify(e).length < 16000, `réponse de ${JSON.stringify(e).length} octets`);
  });

  it('un axe {70, 155, 10} a 9 valeurs jusqu’à 150 ; EUR → GNF ne convertit que les défauts', async () => {
    await ok('parcours.modifier', { chemin: 'grille.auto', valeur: false });
    const e = await ok('parcours.modifier', { chemin: 'grille.champ', valeur: { min: 70, max: 155, pas: 10 } });
    assert.equal(e.axes.champ.length, 9);
    assert.equal(e.axes.champ.at(-1), 150);

    await ok('parcours.intention', { nom: 'choisirMonnaie', args: { monnaie: 'EUR' } });
    let x = await ok('parcours.intention', { nom: 'choisirMonnaie', args: { monnaie: 'GNF' } });
    assert.equal(x.etude.selection.coutParKwc, 5160000);
    await ok('parcours.intention', { nom: 'choisirMonnaie', args: { monnaie: 'EUR' } });
    await ok('parcours.modifier', { chemin: 'selection.coutParKwc', valeur: 553 });
    x = await ok('parcours.intention', { nom: 'choisirMonnaie', args: { monnaie: 'GNF' } });
    assert.equal(x.etude.selection.coutParKwc, 553);
    await ok('parcours.intention', { nom: 'choisirMonnaie', args: { monnaie: 'EUR' } });
    await ok('parcours.modifier', { chemin: 'selection.coutParKwc', valeur: 552 });
    x = await ok('parcours.intention', { nom: 'choisirMonnaie', args: { monnaie: 'GNF' } });
    assert.equal(x.etude.selection.coutParKwc, 5160000);
  });

  it('un calcul rend un résultat frais ; la monnaie le laisse frais, un poids de charge le périme', async () => {
    const menages = [1, 1, 1, 1, 1, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 14, 16, 15, 12, 8, 4];
    const productif = [0, 0, 0, 0, 0, 0, 0, 2, 8, 12, 13, 13, 11, 12, 12, 10, 5, 2, 0, 0, 0, 0, 0, 0];
    let e = await ok('parcours.modifier', {
      chemin: 'charge.postes',
      valeur: [
        { nom: 'Ménages', energieJourKwh: 150, profil24: menages },
        { nom: 'Usages productifs', energieJourKwh: 40, profil24: productif },
      ],
    });
    assert.equal(e.porte.peut, true, JSON.stringify(e.porte));
    e = await ok('parcours.calculer');
    assert.equal(e.calcul.enCours, true);
    e = await attendreEtat((x) => !x.calcul.enCours);
    assert.equal(e.calcul.derniereIssue, 'pose');
    assert.equal(e.resultat.fraicheur, 'frais');
    // La monnaie seule (le changement de monnaie des écrans convertit aussi les
    // poids de choix encore égaux aux défauts, qui sont des entrées du moteur).
    e = await ok('parcours.modifier', { chemin: 'monnaie', valeur: 'USD' });
    assert.equal(e.resultat.fraicheur, 'frais');
    e = await ok('parcours.modifier', { chemin: 'charge.postes[0].profil24[3]', valeur: 2 });
    assert.equal(e.resultat.fraicheur, 'perime');
  });

  it('trois études ouvertes, une calculée : le programme entier tient sous 500 Mo', async () => {
    await ok('pv.etat', { module: 'pv-autonome' });
    await ok('pv.etat', { module: 'pv-champ' });
    await ok('pv.modifier', { module: 'pv-champ', chemin: 'kWcCible', valeur: 80 });
    const binaire = process.env.MERIVO_PROGRAMME_BIN ?? path.join(racineDepot, process.env.MERIVO_BUILD ?? 'build', 'merivo3');
    const pid = pidDuProgramme(binaire);
    assert.ok(pid, 'programme introuvable');
    const detail = pssArbre(pid);
    const totalMo = detail.reduce((s, x) => s + x.pssKo, 0) / 1024;
    const ligne = `PSS du programme entier : ${totalMo.toFixed(1)} Mo (${detail.map((x) => `${x.nom} ${(x.pssKo / 1024).toFixed(1)}`).join(', ')})`;
    console.log(ligne);
    fs.mkdirSync(dossierArtefacts, { recursive: true });
    fs.writeFileSync(path.join(dossierArtefacts, 'memoire-etudes.txt'), ligne + '\n');
    assert.ok(detail.length >= 2, 'processus de la vue introuvables');
    assert.ok(totalMo < 500, ligne);
  });

  it('le fil d’Ariane dit l’étude non enregistrée, d’après le suivi du cœur', async () => {
    await p.allerA('/parcours');
    await p.attendreQue(`return document.querySelector('[data-fil=modifiee]')?.textContent === 'non enregistrée'`);
    for (const theme of ['light', 'dark']) {
      await p.theme(theme);
      await p.capture(`etudes-coeur-fil-${theme}`);
    }
    // Revenue à sa base, l'étude ne l'est plus.
    await ok('parcours.nouvelle');
    await p.attendreQue(`return !document.querySelector('[data-fil=modifiee]')`);
  });
});
