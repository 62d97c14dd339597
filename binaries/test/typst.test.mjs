// Tests de la commande annexe binaries/typst, lancée comme le cœur la lance :
// un processus séparé, des fichiers réels, le code de sortie et la sortie
// d'erreur. Lancer avec : node --test binaries/test/
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pngRvb } from '../../tests/support/png_essai.mjs';

const TYPST = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'typst');
const BUN = path.join(path.dirname(TYPST), 'node_modules', '@oven', 'bun-linux-x64-baseline', 'bin', 'bun');

let tmp;
before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-typst-'));
});
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

// Comme le cœur, les essais nomment le programme servi : ce processus-ci.
const ENV = { ...process.env, MERIVO_TYPST_POUR: String(process.pid) };

function lancer(args, { env = ENV, cwd = tmp } = {}) {
  return new Promise((resolve, reject) => {
    const p = spawn(TYPST, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    p.stdout.on('data', (d) => (stdout += d));
    p.stderr.on('data', (d) => (stderr += d));
    p.on('error', reject);
    p.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}

// Crée les fichiers donnés (chemin relatif → contenu) dans un dossier neuf.
function projet(nom, fichiers) {
  const dossier = path.join(tmp, nom);
  for (const [rel, contenu] of Object.entries(fichiers)) {
    fs.mkdirSync(path.dirname(path.join(dossier, rel)), { recursive: true });
    fs.writeFileSync(path.join(dossier, rel), contenu);
  }
  return dossier;
}

const FIGURE = `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60" viewBox="0 0 120 60" font-family="sans-serif">
<rect x="0" y="0" width="120" height="60" fill="#2a6f97"/><text x="6" y="34" font-size="12">Énergie kWh/m²/j</text></svg>`;

// Ce que les rapports emploient et que l'ancienne version ne savait pas faire :
// context, cellule sur deux colonnes, trait défini par une fonction, image
// désignée depuis la racine du projet, texte français avec espaces insécables.
const RAPPORT = `#set page(width: 10cm, height: 8cm, margin: 1cm)
#set text(font: "New Computer Modern", size: 10pt, lang: "fr")
= Étude de Kindia
Énergie produite~: 12\u00a0345 kWh, « été » compris.
#context [Page #counter(page).display() sur #counter(page).final().first()]
#table(
  columns: 3,
  stroke: (x, y) => if y == 0 { (bottom: 1pt) } else { 0.5pt },
  table.cell(colspan: 2)[Champ PV], [Stockage],
  [12], [kWc], [48 kWh],
)
#image("/figures/courbe.svg", width: 4cm)
#pagebreak()
Deuxième page.
`;

test('compile un rapport en PDF et en pages SVG numérotées', async () => {
  const racine = projet('rapport', { 'figures/courbe.svg': FIGURE, 'source/rapport.typ': RAPPORT });
  const source = path.join(racine, 'source', 'rapport.typ');

  const pdf = path.join(racine, 'rapport.pdf');
  const r1 = await lancer(['compile', '--root', racine, source, pdf]);
  assert.equal(r1.code, 0, r1.stderr);
  const octets = fs.readFileSync(pdf);
  assert.equal(octets.subarray(0, 5).toString('latin1'), '%PDF-');
  assert.match(octets.subarray(-32).toString('latin1'), /%%EOF\s*$/);

  const modele = path.join(racine, 'apercu', 'apercu-{p}.svg');
  fs.mkdirSync(path.dirname(modele));
  const r2 = await lancer(['compile', '--format', 'svg', '--root', racine, source, modele]);
  assert.equal(r2.code, 0, r2.stderr);
  assert.deepEqual(fs.readdirSync(path.dirname(modele)).sort(), ['apercu-1.svg', 'apercu-2.svg']);
  for (const page of ['apercu-1.svg', 'apercu-2.svg']) {
    const svg = fs.readFileSync(path.join(racine, 'apercu', page), 'utf8');
    // Une page par fichier, à la taille de la page (10 cm × 8 cm en points).
    const [, l, h] = /^<svg[^>]*viewBox="0 0 (\S+) (\S+)"/.exec(svg);
    assert.ok(Math.abs(l - 283.465) < 0.01 && Math.abs(h - 226.772) < 0.01, `${page} : ${l} × ${h}`);
    assert.equal(svg.match(/<svg\b/g).length, 1);
    assert.match(svg, /<\/svg>\s*$/);
  }
  // La figure n'est que sur la première page.
  assert.match(fs.readFileSync(path.join(racine, 'apercu', 'apercu-1.svg'), 'utf8'), /<image\b/);
  assert.doesNotMatch(fs.readFileSync(path.join(racine, 'apercu', 'apercu-2.svg'), 'utf8'), /<image\b/);
});

test('modèles de nom de page et document d’une seule page', async () => {
  const racine = projet('modeles', {
    'deux.typ': 'A\n#pagebreak()\nB\n',
    'une.typ': 'Seule page\n',
  });
  const cas = [
    // [source, sortie, fichiers attendus]
    ['deux.typ', 'd-{p}-sur-{t}.svg', ['d-1-sur-2.svg', 'd-2-sur-2.svg']],
    ['une.typ', 'u.svg', ['u.svg']],
    ['une.typ', 'v-{p}.svg', ['v-1.svg']],
  ];
  for (const [source, sortie, attendus] of cas) {
    const r = await lancer(['compile', source, sortie], { cwd: racine });
    assert.equal(r.code, 0, r.stderr);
    for (const f of attendus) assert.match(fs.readFileSync(path.join(racine, f), 'utf8'), /^<svg/);
  }
  // Plusieurs pages sans modèle : refus, rien d'écrit.
  const r = await lancer(['compile', 'deux.typ', 'sans-modele.svg'], { cwd: racine });
  assert.equal(r.code, 1);
  assert.match(r.stderr, /page number template/);
  assert.ok(!fs.existsSync(path.join(racine, 'sans-modele.svg')));
});

test('la racine du projet borne les fichiers lisibles', async () => {
  const racine = projet('racine', {
    'secret.txt': 'confidentiel',
    'figures/courbe.svg': FIGURE,
    'rapport/lire.typ': '#read("../secret.txt")\n',
    'rapport/figure.typ': '#image("/figures/courbe.svg")\n',
  });
  const dossier = path.join(racine, 'rapport');
  const cas = [
    // [arguments, code attendu] ; par défaut la racine est le dossier du source
    [['compile', 'lire.typ', 'a.pdf'], 1],
    [['compile', '--root', racine, 'lire.typ', 'b.pdf'], 0],
    [['compile', 'figure.typ', 'c.pdf'], 1],
    [['compile', `--root=${racine}`, 'figure.typ', 'd.pdf'], 0],
    [['compile', '--root', path.join(racine, 'figures'), 'figure.typ', 'e.pdf'], 1],
  ];
  for (const [args, code] of cas) {
    const r = await lancer(args, { cwd: dossier });
    assert.equal(r.code, code, `${args.join(' ')}\n${r.stderr}`);
    assert.equal(fs.existsSync(path.join(dossier, args.at(-1))), code === 0, args.join(' '));
  }
  const r = await lancer(['compile', 'lire.typ', 'a.pdf'], { cwd: dossier });
  assert.match(r.stderr, /outside of project root/);
});

test('une erreur de syntaxe donne les diagnostics et ne laisse aucun fichier', async () => {
  const dossier = projet('syntaxe', {
    'erreur.typ': '= Titre\nTexte #let x = (1, 2\n',
    'ancien.pdf': 'ancienne version',
  });
  const avant = fs.readdirSync(dossier).sort();
  for (const sortie of ['erreur.pdf', 'ancien.pdf', 'page-{p}.svg']) {
    const r = await lancer(['compile', 'erreur.typ', sortie], { cwd: dossier });
    assert.equal(r.code, 1);
    assert.match(r.stderr, /^error: unclosed delimiter$/m);
    assert.match(r.stderr, /erreur\.typ:2:16/);
    assert.match(r.stderr, /^2 │ Texte #let x = \(1, 2$/m);
    // Ni sortie ni fichier temporaire ; l'ancien PDF reste intact.
    assert.deepEqual(fs.readdirSync(dossier).sort(), avant);
  }
  assert.equal(fs.readFileSync(path.join(dossier, 'ancien.pdf'), 'utf8'), 'ancienne version');
});

test('ligne de commande invalide : code 2 et usage', async () => {
  const dossier = projet('usage', { 'a.typ': 'A\n' });
  const cas = [
    [],
    ['compile'],
    ['compile', 'a.typ'],
    ['compile', 'a.typ', 'b.pdf', 'c.pdf'],
    ['rendre', 'a.typ', 'b.pdf'],
    ['compile', '--bogus', 'a.typ', 'b.pdf'],
    ['compile', '--root'],
    ['compile', '--format', 'png', 'a.typ', 'b.png'],
    ['compile', 'a.typ', 'b.png'],
    ['compile', 'a.typ', 'sans-extension'],
    ['veille', '--root', dossier, '--pour', '1'],
    ['preparer'],
    ['preparer', '--root', dossier, 'a.typ'],
    ['preparer', '--root', dossier, '--format', 'svg'],
  ];
  for (const args of cas) {
    const r = await lancer(args, { cwd: dossier });
    assert.equal(r.code, 2, args.join(' '));
    assert.match(r.stderr, /^usage : typst compile /m, args.join(' '));
  }
  assert.deepEqual(fs.readdirSync(dossier), ['a.typ']);
});

test('aucun paquet chargé ni téléchargé, même présent en cache ou réseau ouvert', async () => {
  // Un faux cache de paquets et un mandataire local qui compte les connexions :
  // la commande doit échouer sans utiliser ni l'un ni l'autre.
  const cache = projet('cache', {
    'typst/packages/preview/demo/0.1.0/typst.toml':
      '[package]\nname = "demo"\nversion = "0.1.0"\nentrypoint = "lib.typ"\nauthors = ["x"]\nlicense = "MIT"\ndescription = "d"\n',
    'typst/packages/preview/demo/0.1.0/lib.typ': '#let salut = [Salut]\n',
  });
  const dossier = projet('paquets', {
    'cache.typ': '#import "@preview/demo:0.1.0": salut\n#salut\n',
    'reseau.typ': '#import "@preview/absent:9.9.9": rien\n',
  });
  let connexions = 0;
  const mandataire = net.createServer((s) => {
    connexions += 1;
    s.destroy();
  });
  await new Promise((ok) => mandataire.listen(0, '127.0.0.1', ok));
  try {
    const adresse = `http://127.0.0.1:${mandataire.address().port}`;
    const env = { ...process.env, XDG_CACHE_HOME: cache, HTTPS_PROXY: adresse, https_proxy: adresse, NO_PROXY: '' };
    for (const source of ['cache.typ', 'reseau.typ']) {
      const r = await lancer(['compile', source, 'sortie.pdf'], { cwd: dossier, env });
      assert.equal(r.code, 1, r.stderr);
      assert.match(r.stderr, /package/);
    }
    assert.equal(connexions, 0);
    assert.ok(!fs.existsSync(path.join(dossier, 'sortie.pdf')));
  } finally {
    mandataire.close();
  }
});

// Les processus du compilateur (commandes et veilles) dont la ligne de
// commande satisfait `choisir`.
function processusTypst(choisir) {
  const r = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const args = fs.readFileSync(`/proc/${d}/cmdline`, 'utf8').split('\0');
      if (args.some((a) => a.endsWith('typst.mjs')) && choisir(args)) r.push(Number(d));
    } catch {}
  }
  return r;
}

// Les veilles vivantes pour la racine donnée qui servent ce processus (les
// essais le nomment comme programme servi).
function veilles(racine) {
  return processusTypst((args) => {
    const i = args.indexOf('veille');
    return i > 0 && args[i + 2] === racine && args[i + 4] === String(process.pid);
  });
}

// Ceux qui travaillent sous `racine`, quel que soit le programme servi.
function compilateursSous(racine) {
  return processusTypst((args) => args.some((a) => a.startsWith(racine)));
}

const attendre = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Les pages SVG passent par une veille : lancée par la première commande,
// la même sert les suivantes, voit chaque fichier changé, rend les mêmes
// codes et diagnostics que la commande seule, et n'ajoute rien au dossier.
test('pages SVG : une veille gardée, qui voit les fichiers changés', async () => {
  const racine = projet('veille', {
    'apercu.typ': '#image("f.svg")\n#pagebreak()\nB\n',
    'f.svg': FIGURE,
    'erreur.typ': '= Titre\nTexte #let x = (1, 2\n',
  });
  const page = (n) => fs.readFileSync(path.join(racine, `p-${n}.svg`), 'utf8');
  const compiler = (source, sortie) => lancer(['compile', '--format', 'svg', source, sortie], { cwd: racine });
  assert.equal((await compiler('apercu.typ', 'p-{p}.svg')).code, 0);
  const [veille] = veilles(racine);
  assert.ok(veille, 'une veille vit');
  const avant = [page(1), page(2)];
  // Une figure réécrite entre deux demandes : la page qui la montre change, pas l'autre.
  fs.writeFileSync(path.join(racine, 'f.svg'), FIGURE.replace('#2a6f97', '#ff0000'));
  assert.equal((await compiler('apercu.typ', 'p-{p}.svg')).code, 0);
  assert.notEqual(page(1), avant[0]);
  assert.equal(page(2), avant[1]);
  const r = await compiler('erreur.typ', 'e-{p}.svg');
  assert.equal(r.code, 1);
  assert.match(r.stderr, /^error: unclosed delimiter$/m);
  assert.match(r.stderr, /^2 │ Texte #let x = \(1, 2$/m);
  // Une page sans modèle pour un document de deux : refusée comme par la commande seule.
  assert.match((await compiler('apercu.typ', 'seule.svg')).stderr, /page number template/);
  assert.deepEqual(veilles(racine), [veille], 'toujours la même veille');
  assert.deepEqual(fs.readdirSync(racine).sort(), ['apercu.typ', 'erreur.typ', 'f.svg', 'p-1.svg', 'p-2.svg']);
  // Le dossier retiré, la veille part d'elle-même.
  fs.rmSync(racine, { recursive: true });
  for (let i = 0; i < 50 && veilles(racine).length > 0; i++) await attendre(100);
  assert.deepEqual(veilles(racine), []);
});

// Sans Bun (autre architecture), la commande et sa veille tournent sous Node.
test('pages SVG sous Node : la veille sert aussi', async () => {
  const racine = projet('veille-node', { 'apercu.typ': 'A\n#pagebreak()\nB\n' });
  const node = (texte) => {
    fs.writeFileSync(path.join(racine, 'apercu.typ'), texte);
    const p = spawn(process.execPath, [path.join(path.dirname(TYPST), 'typst.mjs'), 'compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], {
      cwd: racine,
      env: ENV,
      stdio: 'ignore',
    });
    return new Promise((ok) => p.on('close', ok));
  };
  assert.equal(await node('A\n#pagebreak()\nB\n'), 0);
  const premiere = veilles(racine);
  assert.equal(await node('C\n'), 0);
  assert.deepEqual(veilles(racine), premiere);
  assert.equal(premiere.length, 1);
  assert.match(fs.readFileSync(path.join(racine, 'p-1.svg'), 'utf8'), /<svg/);
  fs.rmSync(racine, { recursive: true });
});

// Une veille tuée (entre deux demandes, ou pendant une) ne prive pas
// l'utilisateur de son aperçu : la commande suivante en relance une, ou
// compile elle-même.
test('veille tuée : la commande suivante compile quand même', async () => {
  const racine = projet('veille-tuee', { 'apercu.typ': 'Bonjour\n' });
  const compiler = () => lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine });
  assert.equal((await compiler()).code, 0);
  const [premiere] = veilles(racine);
  process.kill(premiere, 'SIGKILL');
  await attendre(100);
  fs.writeFileSync(path.join(racine, 'apercu.typ'), 'Bonsoir\n');
  const r = await compiler();
  assert.equal(r.code, 0, r.stderr);
  assert.match(fs.readFileSync(path.join(racine, 'p-1.svg'), 'utf8'), /<svg/);
  const relancee = veilles(racine);
  assert.equal(relancee.length, 1);
  assert.notEqual(relancee[0], premiere);
  // Tuée pendant la compilation : la commande en cours la finit elle-même.
  fs.writeFileSync(path.join(racine, 'apercu.typ'), '#for i in range(3000) [#i ]\n');
  const enCours = compiler();
  await attendre(30);
  process.kill(relancee[0], 'SIGKILL');
  const r2 = await enCours;
  assert.equal(r2.code, 0, r2.stderr);
  fs.rmSync(racine, { recursive: true });
});

// À l'ouverture de l'atelier, le cœur fait préparer la veille : elle se
// lance sans rien compiler ni écrire, une seule même préparée deux fois, et
// sert la compilation suivante. Sans programme nommé, rien ne se lance.
test('preparer : une veille lancée sans rien compiler, qui sert l’aperçu suivant', async () => {
  const runtime = fs.mkdtempSync(path.join(tmp, 'runtime-'));
  const env = { ...ENV, XDG_RUNTIME_DIR: runtime };
  const sockets = path.join(runtime, `merivo-typst-${process.getuid()}`);
  const racine = projet('preparer', { 'apercu.typ': 'A\n' });
  const preparer = (e = env) => lancer(['preparer', '--root', racine], { env: e });
  assert.equal((await preparer()).code, 0);
  // Prête quand sa socket est là.
  const prete = () => fs.existsSync(sockets) && fs.readdirSync(sockets).some((f) => f.endsWith('.sock'));
  for (let i = 0; i < 600 && !prete(); i++) await attendre(50);
  const [veille] = veilles(racine);
  assert.ok(veille, 'une veille vit');
  assert.deepEqual(fs.readdirSync(racine), ['apercu.typ'], 'rien de compilé ni d’écrit');
  assert.equal((await preparer()).code, 0);
  const r = await lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine, env });
  assert.equal(r.code, 0, r.stderr);
  assert.ok(fs.existsSync(path.join(racine, 'p-1.svg')));
  assert.deepEqual(veilles(racine), [veille], 'la même veille, seule');
  fs.rmSync(racine, { recursive: true });

  const sansProgramme = { ...env };
  delete sansProgramme.MERIVO_TYPST_POUR;
  const seul = projet('preparer-seul', { 'apercu.typ': 'A\n' });
  assert.equal((await lancer(['preparer', '--root', seul], { env: sansProgramme })).code, 0);
  await attendre(500);
  assert.deepEqual(compilateursSous(seul), []);
  fs.rmSync(seul, { recursive: true });
});

// L'instant de départ d'un processus, tel que /proc le donne.
function debutDe(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
}

// Une veille annoncée (elle charge encore son compilateur et n'écoute pas)
// est attendue : la commande n'en lance pas une seconde, qui chargerait un
// compilateur de plus en même temps. Partie sans avoir écouté, la commande
// compile elle-même.
test('veille annoncée qui démarre : attendue, pas doublée', { timeout: 120_000 }, async () => {
  const runtime = fs.mkdtempSync(path.join(tmp, 'runtime-'));
  const env = { ...ENV, XDG_RUNTIME_DIR: runtime };
  const sockets = path.join(runtime, `merivo-typst-${process.getuid()}`);
  const racine = projet('annoncee', { 'apercu.typ': 'A\n' });
  const compiler = () => lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine, env });
  assert.equal((await compiler()).code, 0);
  const [nom] = fs.readdirSync(sockets).filter((f) => f.endsWith('.sock'));
  for (const v of veilles(racine)) process.kill(v, 'SIGKILL');
  for (let k = 0; k < 50 && veilles(racine).length > 0; k++) await attendre(100);
  fs.rmSync(path.join(sockets, nom), { force: true });
  fs.rmSync(path.join(racine, 'p-1.svg'));
  // L'annonce d'une veille qui démarre, tenue par un processus qui vit.
  const demarrage = spawn('sleep', ['60']);
  fs.writeFileSync(path.join(sockets, `${nom}.depart`), `${demarrage.pid} ${debutDe(demarrage.pid)}`);
  try {
    const enCours = compiler();
    for (let k = 0; k < 20; k++) {
      await attendre(100);
      assert.deepEqual(veilles(racine), [], 'aucune seconde veille');
      assert.ok(!fs.existsSync(path.join(racine, 'p-1.svg')), 'la veille annoncée est attendue');
    }
    demarrage.kill('SIGKILL');
    const r = await enCours;
    assert.equal(r.code, 0, r.stderr);
    assert.ok(fs.existsSync(path.join(racine, 'p-1.svg')));
  } finally {
    demarrage.kill('SIGKILL');
  }
  fs.rmSync(racine, { recursive: true });
});

// Ce qui écoute à la socket de la veille ne tient jamais l'aperçu : sans
// accusé de réception (veille bloquée, ou autre chose), ou avec une réussite
// dont les pages manquent, la commande compile elle-même, sans lancer
// d'autre veille. Sans cela, la commande attendait une socket muette
// jusqu'à ce que le cœur la tue.
test('socket de la veille muette ou qui prétend réussir sans pages : la commande compile elle-même', { timeout: 120_000 }, async () => {
  // Un dossier des sockets à ce test : les sockets y sont faciles à trouver.
  const runtime = fs.mkdtempSync(path.join(tmp, 'runtime-'));
  const env = { ...ENV, XDG_RUNTIME_DIR: runtime };
  const sockets = path.join(runtime, `merivo-typst-${process.getuid()}`);
  const cas = [
    // [libellé, ce que le faux écrit à la demande reçue (null : rien)]
    ['muette', null],
    ['réussite sans page', '{"accuse":true}\n{"code":0,"erreurs":"","pages":0}\n'],
    ['réussite aux pages absentes', '{"accuse":true}\n{"code":0,"erreurs":"","pages":2}\n'],
  ];
  for (const [i, [libelle, reponse]] of cas.entries()) {
    const racine = projet(`socket-${i}`, { 'apercu.typ': 'A\n#pagebreak()\nB\n' });
    const compiler = () => lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine, env });
    // Une vraie veille d'abord, pour connaître sa socket ; puis un faux à sa place.
    const avant = new Set(fs.existsSync(sockets) ? fs.readdirSync(sockets) : []);
    assert.equal((await compiler()).code, 0, libelle);
    const [nom] = fs.readdirSync(sockets).filter((f) => f.endsWith('.sock') && !avant.has(f));
    assert.ok(nom, libelle);
    for (const v of veilles(racine)) process.kill(v, 'SIGKILL');
    for (let k = 0; k < 50 && veilles(racine).length > 0; k++) await attendre(100);
    fs.rmSync(path.join(sockets, nom), { force: true });
    for (const f of fs.readdirSync(racine)) if (f.startsWith('p-')) fs.rmSync(path.join(racine, f));
    let connexions = 0;
    const faux = net.createServer((c) => {
      connexions += 1;
      c.on('error', () => undefined);
      // Lue, la demande : la fin de la connexion se voit et le faux peut fermer.
      c.resume();
      if (reponse !== null) c.once('data', () => c.write(reponse));
    });
    await new Promise((ok, ko) => faux.once("error", ko).listen(path.join(sockets, nom), ok));
    try {
      const r = await compiler();
      assert.equal(r.code, 0, `${libelle} : ${r.stderr}`);
      assert.match(fs.readFileSync(path.join(racine, 'p-2.svg'), 'utf8'), /^<svg/, libelle);
      assert.equal(connexions, 1, `${libelle} : une seule demande, aucune veille relancée`);
      assert.deepEqual(veilles(racine), [], libelle);
    } finally {
      await new Promise((ok) => faux.close(ok));
    }
    fs.rmSync(racine, { recursive: true });
  }
});

// Le lanceur préfère Bun quand il démarre, et sinon laisse la main à Node :
// un Bun absent ou qui ne démarre pas sur le poste ne doit pas priver
// l'utilisateur de ses rapports. Un faux Bun trace son passage puis compile
// avec Node.
test('lanceur : Bun s’il démarre, Node sinon, et le rapport se compile dans tous les cas', async () => {
  const reel = path.dirname(TYPST);
  const cas = [
    // [nom, faux Bun (null : absent), Bun attendu]
    ['absent', null, false],
    ['en-panne', '#!/bin/sh\nexit 1\n', false],
    ['sain', '#!/bin/sh\n[ "$1" = --version ] && exit 0\necho "$XDG_CACHE_HOME $HTTPS_PROXY" >> "$(dirname "$0")/passage"\nexec node "$@"\n', true],
  ];
  for (const [nom, faux, attendu] of cas) {
    const dossier = projet(`lanceur-${nom}`, { 'doc.typ': 'Bonjour\n' });
    const binaires = path.join(dossier, 'binaires');
    fs.mkdirSync(binaires);
    fs.copyFileSync(TYPST, path.join(binaires, 'typst'));
    fs.chmodSync(path.join(binaires, 'typst'), 0o755);
    fs.symlinkSync(path.join(reel, 'typst.mjs'), path.join(binaires, 'typst.mjs'));
    const bun = path.join(binaires, 'node_modules', '@oven', 'bun-linux-x64-baseline', 'bin', 'bun');
    if (faux !== null) {
      fs.mkdirSync(path.dirname(bun), { recursive: true });
      fs.writeFileSync(bun, faux, { mode: 0o755 });
    }
    const p = spawn(path.join(binaires, 'typst'), ['compile', 'doc.typ', 'doc.pdf'], { cwd: dossier, stdio: 'ignore' });
    assert.equal(await new Promise((ok) => p.on('close', ok)), 0, nom);
    assert.equal(fs.readFileSync(path.join(dossier, 'doc.pdf')).subarray(0, 5).toString('latin1'), '%PDF-', nom);
    const passage = path.join(path.dirname(bun), 'passage');
    assert.equal(fs.existsSync(passage), attendu, nom);
    // Le réseau est coupé avant le départ du moteur, cache compris.
    if (attendu)
      assert.equal(fs.readFileSync(passage, 'utf8'), `${path.join(binaires, 'typst.mjs', 'sans-cache')} http://127.0.0.1:0\n`);
  }
});

test('sous Bun, typst.mjs lancé sans le lanceur refuse de compiler', { skip: !fs.existsSync(BUN) && 'Bun absent' }, async () => {
  const dossier = projet('bun-direct', { 'doc.typ': 'Bonjour\n' });
  const p = spawn(BUN, [path.join(path.dirname(TYPST), 'typst.mjs'), 'compile', 'doc.typ', 'doc.pdf'], {
    cwd: dossier,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let erreurs = '';
  p.stderr.on('data', (d) => (erreurs += d));
  assert.equal(await new Promise((ok) => p.on('close', ok)), 1);
  assert.match(erreurs, /binaries\/typst/);
  assert.ok(!fs.existsSync(path.join(dossier, 'doc.pdf')));
});

// Une seconde après chaque réponse, la veille rend au système la mémoire que
// Typst a libérée : l'aperçu suivant doit être servi comme avant, et la
// veille ne doit pas tomber en le faisant (elle serait relancée à froid).
test('veille : après le rendu de la mémoire, la demande suivante est servie', async () => {
  const racine = projet('veille-rendu', { 'apercu.typ': 'Bonjour\n' });
  let veille;
  for (const texte of ['Bonjour\n', 'Bonsoir\n']) {
    fs.writeFileSync(path.join(racine, 'apercu.typ'), texte);
    const r = await lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine });
    assert.equal(r.code, 0, r.stderr);
    veille ??= veilles(racine)[0];
    await attendre(1500);
  }
  assert.deepEqual(veilles(racine), [veille]);
  fs.rmSync(racine, { recursive: true });
});

// Chaque balise ouverte se referme, dans l'ordre : la page se lit comme du XML.
function bienFormee(svg) {
  const pile = [];
  for (const [, fermante, nom, auto] of svg.matchAll(/<(\/?)([A-Za-z][\w:.-]*)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g)) {
    if (fermante) {
      if (pile.pop() !== nom) return false;
    } else if (!auto) pile.push(nom);
  }
  return pile.length === 0;
}

// Une page sans rien (un rapport dont toutes les sections ont disparu, une
// page laissée blanche entre deux autres) reste une page, par la veille comme
// par la commande seule.
test('une page vide donne une page SVG bien formée', async () => {
  const sansProgramme = { ...process.env };
  delete sansProgramme.MERIVO_TYPST_POUR;
  const cas = [
    // [source, pages, environnement]
    ['#set page(width: 5cm, height: 3cm)\n', 1, ENV],
    ['#set page(width: 5cm, height: 3cm)\n', 1, sansProgramme],
    ['#set page(width: 5cm, height: 3cm)\nA\n#pagebreak()\n#pagebreak()\nC\n', 3, ENV],
  ];
  for (const [i, [source, pages, env]] of cas.entries()) {
    const racine = projet(`page-vide-${i}`, { 'apercu.typ': source });
    const r = await lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine, env });
    assert.equal(r.code, 0, r.stderr);
    for (let p = 1; p <= pages; p++) {
      const svg = fs.readFileSync(path.join(racine, `p-${p}.svg`), 'utf8');
      assert.ok(bienFormee(svg), `cas ${i}, page ${p} :\n${svg.slice(0, 600)}`);
    }
    assert.ok(!fs.existsSync(path.join(racine, `p-${pages + 1}.svg`)));
    fs.rmSync(racine, { recursive: true });
  }
});

// Temps de calcul consommé par un processus, en secondes (0 s'il est parti).
function tempsCalcul(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(champs[11]) + Number(champs[12])) / 100;
  } catch {
    return 0;
  }
}

// Un programme comme le cœur : il se nomme dans l'environnement de la
// commande, l'attend, puis reste là ; il donne sur sa sortie le numéro de la
// commande.
function lancerProgramme(commande) {
  const script = 'MERIVO_TYPST_POUR=$$ "$0" "$@" & echo $!; wait; exec sleep 60';
  const programme = spawn('/bin/sh', ['-c', script, ...commande], { stdio: ['ignore', 'pipe', 'ignore'] });
  const client = new Promise((ok) => programme.stdout.once('data', (d) => ok(Number(String(d).trim()))));
  return { programme, client };
}

// Une boucle sans fin dans un bloc du rapport : sa compilation s'arrête dès
// que sa commande est tuée (le délai de l'aperçu dépassé) ou que le
// programme part, tué lui aussi, et aucun processus du compilateur ne reste.
test('une compilation sans fin ne survit ni à sa commande ni au programme', async () => {
  const BOUCLE = '#for i in range(100000) { for j in range(100000) { } }\n';
  const node = [process.execPath, path.join(path.dirname(TYPST), 'typst.mjs')];
  const cas = [
    // [nom, commande, sortie, tué]
    ['apercu-commande', [TYPST], ['--format', 'svg'], 'p-{p}.svg', 'commande'],
    ['apercu-programme', [TYPST], ['--format', 'svg'], 'p-{p}.svg', 'programme'],
    ['apercu-programme-node', node, ['--format', 'svg'], 'p-{p}.svg', 'programme'],
    ['export-programme', [TYPST], [], 'rapport.pdf', 'programme'],
  ];
  for (const [nom, moteur, format, sortie, tue] of cas) {
    const racine = projet(`boucle-${nom}`, { 'apercu.typ': BOUCLE });
    const { programme, client } = lancerProgramme([
      ...moteur,
      'compile',
      ...format,
      path.join(racine, 'apercu.typ'),
      path.join(racine, sortie),
    ]);
    // La fin du programme tué n'est connue qu'à l'événement « exit », qui
    // peut suivre la fin des compilateurs sur une machine chargée.
    const sortieProgramme = new Promise((ok) => programme.once('exit', ok));
    try {
      // La boucle tourne : un processus du compilateur calcule depuis plus
      // longtemps qu'il n'en faut pour charger le compilateur.
      const limite = Date.now() + 60_000;
      while (!compilateursSous(racine).some((p) => tempsCalcul(p) > 1.5) && Date.now() < limite) await attendre(100);
      assert.ok(compilateursSous(racine).some((p) => tempsCalcul(p) > 1.5), `${nom} : la boucle ne tourne pas`);
      if (tue === 'commande') process.kill(await client, 'SIGKILL');
      else programme.kill('SIGKILL');
      for (let i = 0; i < 50 && compilateursSous(racine).length > 0; i++) await attendre(100);
      assert.deepEqual(compilateursSous(racine), [], nom);
      if (tue === 'programme') await sortieProgramme;
      const fin = programme.exitCode ?? programme.signalCode ?? 'en vie';
      assert.equal(fin, tue === 'commande' ? 'en vie' : 'SIGKILL', nom);
    } finally {
      programme.kill('SIGKILL');
      for (const p of compilateursSous(racine)) process.kill(p, 'SIGKILL');
    }
  }
});

// Le programme servi est celui que nomme le cœur : sans lui, ou pour le
// processus 1 (le parent d'adoption d'une commande dont le programme est
// mort), la commande compile seule, sans veille ; pour un programme déjà
// parti, elle ne compile rien.
test('programme servi : nommé par le cœur, jamais le processus 1', async () => {
  const court = spawn('/bin/true');
  await new Promise((ok) => court.on('close', ok));
  const cas = [
    // [MERIVO_TYPST_POUR, code, page écrite, veille]
    [String(process.pid), 0, true, true],
    [undefined, 0, true, false],
    ['1', 0, true, false],
    [String(court.pid), 1, false, false],
    ['12a', 2, false, false],
  ];
  for (const [i, [pour, code, page, veille]] of cas.entries()) {
    const racine = projet(`pour-${i}`, { 'apercu.typ': 'Bonjour\n' });
    const env = { ...process.env };
    delete env.MERIVO_TYPST_POUR;
    if (pour !== undefined) env.MERIVO_TYPST_POUR = pour;
    const r = await lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine, env });
    assert.equal(r.code, code, `${pour} : ${r.stderr}`);
    assert.equal(fs.existsSync(path.join(racine, 'p-1.svg')), page, pour);
    assert.equal(compilateursSous(racine).length, veille ? 1 : 0, pour);
    // Le dossier retiré, une veille part d'elle-même.
    fs.rmSync(racine, { recursive: true });
  }
});

// Un PNG de bruit de `cote` × `cote` pixels, non compressé : il pèse ce que
// pèsent ses pixels.
function pngBruit(cote) {
  return pngRvb(cote, (lignes, debut, n) => {
    for (let i = debut; i < debut + n; i++) lignes[i] = (i * 2654435761) >>> 24;
  }, 0);
}

// Une image lourde posée sur de nombreuses pages s'écrirait en entier dans
// chacune des pages SVG : au-delà de la borne, l'aperçu est refusé par une
// phrase, et l'export PDF, qui ne l'écrit qu'une fois, passe. Sous la borne,
// les pages s'écrivent. Des pages trop lourdes ensemble (ici un motif, que la
// borne des images ne compte pas, répété sur 110 pages ; ailleurs un très
// long texte) sont refusées par une phrase qui parle des pages.
test('images posées ou pages au-delà de leur borne : aperçu refusé, export possible', async () => {
  const photo = pngBruit(640); // 1,2 Mo
  const IMAGES = /^les images que le rapport pose pèsent ensemble \d+,?\d* Mo, chacune comptée à chacune de ses places ; l'aperçu en dessine au plus 64 Mo\. L'export PDF, qui écrit chaque image une seule fois, reste possible\.\n$/;
  const PAGES = /^les pages du rapport sont trop lourdes pour l'aperçu : ensemble, elles pèseraient plus de 128 Mo\. L'export PDF reste possible\.\n$/;
  const cas = [
    // [libellé, source, pages, refus attendu (null : pas de refus)]
    ['chemin, 60 places', '#for i in range(60) { image("photo.png", width: 2cm); pagebreak(weak: true) }\n', 60, IMAGES],
    ['octets lus, 60 places', '#let b = read("photo.png", encoding: none)\n#for i in range(60) { image(b, width: 2cm); pagebreak(weak: true) }\n', 60, IMAGES],
    ['chemin, 20 places', '#for i in range(20) { image("photo.png", width: 2cm); pagebreak(weak: true) }\n', 20, null],
    ['motif sur 110 pages', '#let m = tiling(size: (2cm, 2cm))[#image("photo.png", width: 2cm)]\n#for i in range(110) { rect(width: 2cm, height: 2cm, fill: m); pagebreak(weak: true) }\n', 110, PAGES],
  ];
  for (const [i, [libelle, source, pages, refus]] of cas.entries()) {
    const racine = projet(`images-posees-${i}`, { 'apercu.typ': `#set page(width: 5cm, height: 5cm)\n${source}`, 'photo.png': photo });
    const r = await lancer(['compile', '--format', 'svg', 'apercu.typ', 'p-{p}.svg'], { cwd: racine });
    if (refus) {
      assert.equal(r.code, 1, libelle);
      assert.match(r.stderr, refus, libelle);
      assert.ok(!fs.existsSync(path.join(racine, 'p-1.svg')), libelle);
    } else {
      assert.equal(r.code, 0, `${libelle} : ${r.stderr}`);
      assert.ok(fs.existsSync(path.join(racine, `p-${pages}.svg`)), libelle);
    }
    const pdf = await lancer(['compile', 'apercu.typ', 'r.pdf'], { cwd: racine });
    assert.equal(pdf.code, 0, `${libelle} : ${pdf.stderr}`);
    fs.rmSync(racine, { recursive: true });
  }
});
