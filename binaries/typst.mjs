// Commande annexe « binaries/typst compile ».
//
// Debian ne fournit pas Typst et le paquet npm de l'outil officiel s'arrête à
// la 0.10, trop ancienne pour nos rapports (context, table.cell(colspan:),
// traits définis par une fonction, modèles {p}). Le paquet
// @myriaddreamin/typst-ts-node-compiler embarque le compilateur 0.14 sous
// forme de module natif Node : ce fichier lui donne la même ligne de commande
// que l'outil officiel pour les deux usages de l'atelier de rapport :
//
//   typst compile [--root DOSSIER] [--format pdf|svg] ENTREE SORTIE
//
// Codes de sortie : 0 réussite, 1 échec de compilation ou d'écriture
// (diagnostics sur la sortie d'erreur), 2 ligne de commande invalide.
//
// Pour l'aperçu, le cœur garde en plus un processus en veille :
//
//   typst veille --root DOSSIER
//
// Lancer Node et charger le compilateur coûte plus que compiler un rapport,
// et un compilateur gardé en vie ne refait que ce qui a changé depuis la
// compilation précédente. Chaque ligne lue sur l'entrée standard est une
// demande JSON {"entree", "sortie", "format"?} ; la réponse est une ligne
// JSON {"code", "erreurs"} sur la sortie standard, avec les codes et les
// diagnostics de « compile ». Les chemins restent sous la racine donnée au
// lancement. La fin de l'entrée standard (le cœur s'arrête) termine la veille.

import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { parseArgs } from 'node:util';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const USAGE =
  'usage : typst compile [--root DOSSIER] [--format pdf|svg] ENTREE SORTIE\n        typst veille --root DOSSIER';
const FORMATS = new Set(['pdf', 'svg']);

class ErreurUsage extends Error {}
class ErreurCompilation extends Error {}

// ---------------------------------------------------------------------------
// Ligne de commande

function lireLigneDeCommande(argv) {
  let lu;
  try {
    lu = parseArgs({
      args: argv,
      options: { root: { type: 'string' }, format: { type: 'string' } },
      allowPositionals: true,
      strict: true,
    });
  } catch (e) {
    throw new ErreurUsage(e.message);
  }
  const { values, positionals } = lu;
  if (positionals.length === 0) throw new ErreurUsage('commande manquante');
  if (positionals[0] === 'veille') {
    if (positionals.length !== 1 || values.format !== undefined) throw new ErreurUsage('veille ne prend que --root');
    if (values.root === undefined || values.root === '') throw new ErreurUsage('veille demande --root');
    return { veille: true, racine: path.resolve(values.root) };
  }
  if (positionals[0] !== 'compile') throw new ErreurUsage(`commande inconnue : ${positionals[0]}`);
  if (positionals.length !== 3) {
    throw new ErreurUsage('il faut exactement un fichier source et un chemin de sortie');
  }
  const [, entree, sortie] = positionals;
  if (entree === '' || sortie === '') throw new ErreurUsage('chemin vide');
  if (values.root === '') throw new ErreurUsage('dossier racine vide');

  const cheminEntree = path.resolve(entree);
  // La racine par défaut est le dossier du fichier source, comme l'outil officiel.
  const racine = path.resolve(values.root ?? path.dirname(cheminEntree));
  return { entree: cheminEntree, sortie: path.resolve(sortie), racine, format: formatDe(values.format, sortie) };
}

function formatDe(demande, sortie) {
  // Comme l'outil officiel : sans --format, l'extension de la sortie décide.
  if (demande === undefined) {
    const format = path.extname(sortie).slice(1).toLowerCase();
    if (!FORMATS.has(format)) {
      throw new ErreurUsage(`format impossible à déduire de « ${sortie} » : précisez --format pdf ou --format svg`);
    }
    return format;
  }
  if (!FORMATS.has(demande)) throw new ErreurUsage(`format inconnu : ${demande} (pdf ou svg)`);
  return demande;
}

// ---------------------------------------------------------------------------
// Pas de réseau

// Le compilateur télécharge de lui-même les paquets « @preview » et lit ceux
// déjà présents dans le cache de l'utilisateur. Un rapport doit se compiler à
// l'identique sur tout poste et hors ligne : on dirige tout trafic HTTP vers
// un mandataire au port 0 (aucun service ne peut y écouter, la connexion
// échoue aussitôt sans résolution DNS) et on pointe le cache des paquets sous
// ce fichier-ci, chemin qui ne peut pas exister puisque son parent est un
// fichier. Un document qui importe un paquet échoue donc avec un diagnostic.
const MANDATAIRES = ['HTTPS_PROXY', 'https_proxy', 'HTTP_PROXY', 'http_proxy', 'ALL_PROXY', 'all_proxy'];
const MANDATAIRE_FERME = 'http://127.0.0.1:0';

function couperLeReseau() {
  // Sous Bun, ces écritures n'atteignent pas l'environnement que lit le module
  // natif : seul le lanceur binaries/typst peut le poser. Lancé autrement, on
  // refuse plutôt que de compiler avec le réseau ouvert.
  if (
    process.versions.bun &&
    (process.env.NO_PROXY !== undefined ||
      process.env.no_proxy !== undefined ||
      MANDATAIRES.some((nom) => process.env[nom] !== MANDATAIRE_FERME) ||
      !process.env.XDG_CACHE_HOME?.endsWith(`${path.sep}typst.mjs${path.sep}sans-cache`))
  ) {
    throw new ErreurCompilation('error: sous Bun, typst.mjs se lance par binaries/typst (réseau à couper avant le départ)');
  }
  for (const nom of ['NO_PROXY', 'no_proxy']) delete process.env[nom];
  for (const nom of MANDATAIRES) process.env[nom] = MANDATAIRE_FERME;
  process.env.XDG_CACHE_HOME = path.join(fileURLToPath(import.meta.url), 'sans-cache');
}

// ---------------------------------------------------------------------------
// Diagnostics

// Mise en forme proche de celle de l'outil officiel : gravité et message,
// fichier:ligne:colonne, puis la ligne fautive soulignée. Les positions du
// module sont comptées en lignes depuis 0 et en caractères Unicode.
function formaterDiagnostic(d, racine) {
  const gravite = d.severity === 2 ? 'warning' : 'error';
  const [message, ...conseils] = String(d.message ?? '').split(', hints: ');
  const lignes = [`${gravite}: ${message}`];
  const fichier = typeof d.path === 'string' && d.path !== '' ? d.path : null;
  const debut = d.range?.start;
  if (fichier) {
    const relatif = path.relative(racine, fichier);
    const affiche = relatif !== '' && !relatif.startsWith('..') && !path.isAbsolute(relatif) ? relatif : fichier;
    if (debut) {
      lignes.push(`  ┌─ ${affiche}:${debut.line + 1}:${debut.character + 1}`);
      const extrait = extraitSource(fichier, d.range);
      if (extrait) lignes.push(...extrait);
    } else {
      lignes.push(`  ┌─ ${affiche}`);
    }
  }
  for (const c of conseils) lignes.push(`  = hint: ${c}`);
  return lignes.join('\n');
}

function extraitSource(fichier, plage) {
  let texte;
  try {
    texte = fs.readFileSync(fichier, 'utf8');
  } catch {
    return null;
  }
  const ligne = texte.split(/\r?\n/)[plage.start.line];
  if (ligne === undefined) return null;
  const car = Array.from(ligne);
  const debut = Math.min(plage.start.character, car.length);
  const fin = plage.end.line === plage.start.line ? Math.min(plage.end.character, car.length) : car.length;
  const numero = String(plage.start.line + 1);
  const marge = ' '.repeat(numero.length);
  return [
    `${marge} │`,
    `${numero} │ ${ligne}`,
    `${marge} │ ${' '.repeat(debut)}${'^'.repeat(Math.max(1, fin - debut))}`,
  ];
}

function diagnosticsDe(compilateur, erreur) {
  if (!erreur) return [];
  try {
    return compilateur.fetchDiagnostics(erreur);
  } catch {
    try {
      return erreur.shortDiagnostics;
    } catch {
      return [{ severity: 1, message: String(erreur.kind ?? erreur) }];
    }
  }
}

// ---------------------------------------------------------------------------
// Pages SVG

// Le module ne rend en SVG simple que le document entier, pages empilées :
// balise racine, puis pour chaque page un fond facultatif (<path>) et un
// groupe <g> décalé verticalement, enfin les définitions partagées (glyphes,
// découpes, dégradés). On rebâtit un SVG par page avec ses seules
// dimensions, comme l'outil officiel, en gardant toutes les définitions.
function enfantsDeLaRacine(svg, racine = 'svg') {
  const balise = /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<\?[\s\S]*?\?>|<(\/?)([A-Za-z][\w:.-]*)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>/g;
  const enfants = [];
  let ouverture = null;
  let profondeur = 0;
  let debutEnfant = -1;
  let nomEnfant = '';
  let m;
  while ((m = balise.exec(svg)) !== null) {
    if (m[2] === undefined) continue; // commentaire, CDATA, instruction
    const fermante = m[1] === '/';
    const autoFermante = m[4] === '/';
    if (fermante) {
      profondeur -= 1;
      if (profondeur === 1) {
        enfants.push({ nom: nomEnfant, texte: svg.slice(debutEnfant, balise.lastIndex) });
      } else if (profondeur === 0) {
        return { ouverture, enfants };
      }
      continue;
    }
    if (profondeur === 0) {
      if (m[2] !== racine) break;
      ouverture = m[0];
      profondeur = 1;
      continue;
    }
    if (profondeur === 1) {
      debutEnfant = m.index;
      nomEnfant = m[2];
      if (autoFermante) {
        enfants.push({ nom: nomEnfant, texte: m[0] });
        continue;
      }
    }
    if (!autoFermante) profondeur += 1;
  }
  throw new Error('SVG du document illisible');
}

function attribut(balise, nom) {
  const m = new RegExp(`\\s${nom}="([^"]*)"`).exec(balise);
  return m ? m[1] : null;
}

function remplacerAttribut(balise, nom, valeur) {
  return balise.replace(new RegExp(`(\\s${nom}=)"[^"]*"`), `$1"${valeur}"`);
}

// Les définitions partagées (glyphes, découpes, dégradés) ne vont qu'aux
// pages qui s'en servent, directement ou par une autre définition : une page
// ne change alors que si ce qu'elle montre change, et reste légère.
const REFERENCE = /(?:href="#|url\(#)([^")]+)/g;

// Les définitions partagées, lues une fois pour tout le document (et non à
// chaque page : elles pèsent l'essentiel du SVG), indexées par leur id.
function lireDefinitions(partages) {
  const parId = new Map();
  const blocs = partages.map((texte) => {
    if (!/^<defs\b/.test(texte)) return { texte };
    const { ouverture, enfants } = enfantsDeLaRacine(texte, 'defs');
    for (const e of enfants) {
      e.id = attribut(/^<[^>]*>/.exec(e.texte)[0], 'id');
      if (e.id !== null) parId.set(e.id, e);
    }
    return { ouverture, enfants };
  });
  return { blocs, parId };
}

function definitionsDeLaPage({ blocs, parId }, contenu) {
  const utiles = new Set();
  const aVoir = [contenu];
  while (aVoir.length > 0) {
    for (const [, id] of aVoir.pop().matchAll(REFERENCE)) {
      const e = parId.get(id);
      if (e && !utiles.has(e)) {
        utiles.add(e);
        aVoir.push(e.texte);
      }
    }
  }
  return blocs.flatMap((b) => {
    if (!b.enfants) return [b.texte];
    const gardes = b.enfants.filter((e) => utiles.has(e) || e.id === null);
    return gardes.length > 0 ? [[b.ouverture, ...gardes.map((e) => e.texte), '</defs>'].join('\n')] : [];
  });
}

function decouperPagesSvg(svg, nombrePages) {
  const { ouverture, enfants } = enfantsDeLaRacine(svg);
  const [, , largeurDoc, hauteurDoc] = (attribut(ouverture, 'viewBox') ?? '').split(/\s+/).map(Number);
  const pages = [];
  const partages = [];
  let fond = null;
  for (const e of enfants) {
    if (e.nom === 'path' && pages.length < nombrePages && /^<path\s+class="typst-shape"/.test(e.texte)) {
      fond = e.texte;
    } else if (e.nom === 'g') {
      pages.push({ fond, groupe: e.texte });
      fond = null;
    } else {
      partages.push(e.texte);
    }
  }
  if (pages.length !== nombrePages || !(largeurDoc > 0) || !(hauteurDoc > 0)) {
    throw new Error(`SVG du document inattendu (${pages.length} groupes pour ${nombrePages} pages)`);
  }
  // Position verticale de chaque page, lue dans le décalage de son groupe.
  const y = pages.map((p) => {
    const ouv = /^<g\b[^>]*>/.exec(p.groupe)[0];
    const t = attribut(ouv, 'transform');
    if (t === null) return 0;
    const m = /^matrix\(1 0 0 1 0 (\S+)\)$/.exec(t);
    if (!m) throw new Error(`décalage de page inattendu : ${t}`);
    return Number(m[1]);
  });
  const definitions = lireDefinitions(partages);
  return pages.map((p, i) => {
    let largeur = largeurDoc;
    let hauteur = (i + 1 < y.length ? y[i + 1] : hauteurDoc) - y[i];
    // Le fond, présent sauf « fill: none », donne la taille exacte de la page ;
    // sans lui, une page plus étroite que la plus large prend sa largeur.
    const f = p.fond && /\sd="M 0 0v (\S+) h (\S+) v /.exec(p.fond);
    if (f) {
      hauteur = Number(f[1]);
      largeur = Number(f[2]);
    }
    let entete = remplacerAttribut(ouverture, 'viewBox', `0 0 ${largeur} ${hauteur}`);
    entete = remplacerAttribut(entete, 'width', `${largeur}pt`);
    entete = remplacerAttribut(entete, 'height', `${hauteur}pt`);
    const groupe = p.groupe.replace(/^<g\b[^>]*>/, '<g>');
    const utiles = definitionsDeLaPage(definitions, `${p.fond ?? ''}${groupe}`);
    return [entete, p.fond, groupe, ...utiles, '</svg>'].filter(Boolean).join('\n') + '\n';
  });
}

// Modèles de nom des fichiers de pages, comme l'outil officiel : {p} numéro de
// page, {0p} et {n} numéro complété de zéros, {t} nombre de pages.
const MODELE_PAGE = /\{p\}|\{0p\}|\{n\}/;

function nomDePage(modele, page, total) {
  const largeur = String(total).length;
  return modele
    .replaceAll('{p}', String(page))
    .replaceAll('{0p}', String(page).padStart(largeur, '0'))
    .replaceAll('{n}', String(page).padStart(largeur, '0'))
    .replaceAll('{t}', String(total));
}

// ---------------------------------------------------------------------------
// Écriture atomique

// Tout est d'abord écrit dans des fichiers temporaires du même dossier, puis
// renommé : un échec (compilation, disque plein, interruption) ne laisse
// jamais de PDF ou de page SVG à moitié écrits à la place attendue.
// `durable` : attendre que le disque ait les octets avant de renommer ; la
// veille s'en passe, ses pages d'aperçu sont refaites à chaque demande et le
// renommage suffit à ce qu'aucune ne soit lue à moitié écrite.
function ecrireAtomiquement(fichiers, durable = true) {
  const temporaires = [];
  let enCours = fichiers[0]?.chemin;
  try {
    for (const { chemin, contenu } of fichiers) {
      enCours = chemin;
      const temporaire = path.join(
        path.dirname(chemin),
        `.${path.basename(chemin)}.${process.pid}.${temporaires.length}.tmp`,
      );
      temporaires.push(temporaire);
      const fd = fs.openSync(temporaire, 'wx', 0o644);
      try {
        fs.writeFileSync(fd, contenu);
        if (durable) fs.fsyncSync(fd);
      } finally {
        fs.closeSync(fd);
      }
    }
    fichiers.forEach(({ chemin }, i) => {
      enCours = chemin;
      fs.renameSync(temporaires[i], chemin);
    });
  } catch (e) {
    for (const t of temporaires) fs.rmSync(t, { force: true });
    throw new ErreurCompilation(`error: failed to write ${enCours} (${e.code ?? e.message})`);
  }
}

// ---------------------------------------------------------------------------
// Compilation

async function chargerCompilateur() {
  const require = createRequire(import.meta.url);
  try {
    return require('@myriaddreamin/typst-ts-node-compiler').NodeCompiler;
  } catch (e) {
    throw new ErreurCompilation(
      `error: Typst compiler module unavailable (${e.message.split('\n')[0]}); run: npm ci --prefix binaries`,
    );
  }
}

function verifierRacine(racine, ...chemins) {
  let stat;
  try {
    stat = fs.statSync(racine);
  } catch {
    stat = null;
  }
  if (!stat?.isDirectory()) throw new ErreurCompilation(`error: project root not found: ${racine}`);
  for (const chemin of chemins) {
    const relatif = path.relative(racine, chemin);
    if (relatif.startsWith('..') || path.isAbsolute(relatif)) {
      throw new ErreurCompilation('error: source file must be contained in project root');
    }
  }
}

async function creerCompilateur(racine) {
  couperLeReseau();
  const NodeCompiler = await chargerCompilateur();
  return NodeCompiler.create({ workspace: racine });
}

async function compiler({ entree, sortie, racine, format }) {
  verifierRacine(racine, entree);
  produire(await creerCompilateur(racine), { entree, sortie, racine, format }, true);
}

function produire(compilateur, { entree, sortie, racine, format }, durable) {
  let resultat;
  try {
    resultat = compilateur.compile({ mainFilePath: entree });
  } catch (e) {
    throw new ErreurCompilation(`error: ${e.message}`);
  }
  const erreur = resultat.takeError();
  if (erreur || resultat.hasError() || !resultat.result) {
    const diags = diagnosticsDe(compilateur, erreur);
    const texte = diags.map((d) => formaterDiagnostic(d, racine)).join('\n\n');
    throw new ErreurCompilation(texte || 'error: compilation failed');
  }
  const avertissements = diagnosticsDe(compilateur, resultat.takeWarnings());
  if (avertissements.length > 0) {
    process.stderr.write(avertissements.map((d) => formaterDiagnostic(d, racine)).join('\n\n') + '\n');
  }
  const document = resultat.result;

  if (format === 'pdf') {
    // Date de création : l'instant de la compilation, comme l'outil officiel.
    const pdf = compilateur.pdf(document, { creationTimestamp: Math.floor(Date.now() / 1000) });
    ecrireAtomiquement([{ chemin: sortie, contenu: pdf }], durable);
    return;
  }

  const total = document.numOfPages;
  const avecModele = MODELE_PAGE.test(sortie);
  if (total > 1 && !avecModele) {
    throw new ErreurCompilation(
      'error: cannot export multiple images without a page number template ({p}, {0p}) in the output path',
    );
  }
  let pages;
  try {
    pages = decouperPagesSvg(compilateur.plainSvg(document), total);
  } catch (e) {
    throw new ErreurCompilation(`error: ${e.message}`);
  }
  ecrireAtomiquement(
    pages.map((contenu, i) => ({ chemin: avecModele ? nomDePage(sortie, i + 1, total) : sortie, contenu })),
    durable,
  );
}

// ---------------------------------------------------------------------------
// Veille

// Une demande de la veille, lue comme la ligne de commande de « compile » :
// mêmes contrôles, et la sortie aussi doit rester sous la racine.
function lireDemande(ligne, racine) {
  let d;
  try {
    d = JSON.parse(ligne);
  } catch {
    throw new ErreurUsage('demande illisible (une ligne JSON attendue)');
  }
  if (d === null || typeof d !== 'object') throw new ErreurUsage('demande illisible (objet JSON attendu)');
  const { entree, sortie, format } = d;
  if (typeof entree !== 'string' || entree === '' || typeof sortie !== 'string' || sortie === '') {
    throw new ErreurUsage('il faut exactement un fichier source et un chemin de sortie');
  }
  if (format !== undefined && typeof format !== 'string') throw new ErreurUsage('format inconnu');
  const commande = {
    entree: path.resolve(racine, entree),
    sortie: path.resolve(racine, sortie),
    racine,
    format: formatDe(format, sortie),
  };
  const relatif = path.relative(racine, path.dirname(commande.sortie));
  if (relatif.startsWith('..') || path.isAbsolute(relatif)) {
    throw new ErreurUsage('la sortie doit rester sous la racine de la veille');
  }
  return commande;
}

// Au-delà de ce nombre de compilations sans s'en servir, un résultat gardé
// par le compilateur est oublié : la mémoire de la veille reste bornée.
const AGE_CACHE_MAX = 30;
// Sans demande pendant ce temps (l'atelier est quitté), la veille part et
// rend sa mémoire ; le cœur la relance à la demande suivante.
const REPOS_MAX_MS = 10 * 60 * 1000;

// Typst alloue par malloc de la glibc, qui garde dans son tas les pages que
// le compilateur libère d'une compilation à l'autre (caches oubliés puis
// refaits) : ~10 Mo qu'elle n'utilise plus dès quatre aperçus, ~15 après une
// trentaine. malloc_trim les rend. Node n'a pas d'accès à la libc ; sous
// Bun, bun:ffi en donne un. Fait une seconde après la dernière réponse, pour
// ne jamais retarder un aperçu enchaîné.
const DELAI_RENDU_MS = 1000;

async function preparerRendu() {
  if (!process.versions.bun) return null;
  try {
    const { dlopen, FFIType } = await import('bun:ffi');
    const libc = dlopen('libc.so.6', { malloc_trim: { args: [FFIType.u64], returns: FFIType.i32 } });
    return () => libc.symbols.malloc_trim(0);
  } catch {
    // Sans libc glibc (ou sans bun:ffi), la veille marche comme sous Node.
    return null;
  }
}

async function veiller({ racine }) {
  // Le compilateur (module, polices) se prépare avant la première demande :
  // le cœur lance la veille dès l'ouverture de l'atelier, avant d'avoir rien
  // écrit ; la racine n'est donc exigée qu'à chaque demande.
  const compilateur = await creerCompilateur(racine);
  const rendre = await preparerRendu();
  let rendu;
  const lignes = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
  let repos;
  const reposer = () => {
    repos = setTimeout(() => process.exit(0), REPOS_MAX_MS);
  };
  reposer();
  for await (const ligne of lignes) {
    clearTimeout(repos);
    clearTimeout(rendu);
    reposer();
    if (ligne.trim() === '') continue;
    let reponse;
    try {
      const commande = lireDemande(ligne, racine);
      verifierRacine(racine, commande.entree);
      produire(compilateur, commande, false);
      reponse = { code: 0, erreurs: '' };
    } catch (e) {
      if (e instanceof ErreurUsage) reponse = { code: 2, erreurs: `typst : ${e.message}` };
      else if (e instanceof ErreurCompilation) reponse = { code: 1, erreurs: e.message };
      else reponse = { code: 1, erreurs: `error: ${e.stack ?? e}` };
    }
    compilateur.evictCache(AGE_CACHE_MAX);
    await new Promise((fini) => process.stdout.write(`${JSON.stringify(reponse)}\n`, fini));
    clearTimeout(repos);
    reposer();
    if (rendre) rendu = setTimeout(rendre, DELAI_RENDU_MS);
  }
  clearTimeout(repos);
  clearTimeout(rendu);
}

// ---------------------------------------------------------------------------

async function principal() {
  let commande;
  try {
    commande = lireLigneDeCommande(process.argv.slice(2));
  } catch (e) {
    if (!(e instanceof ErreurUsage)) throw e;
    process.stderr.write(`typst : ${e.message}\n${USAGE}\n`);
    return 2;
  }
  try {
    if (commande.veille) await veiller(commande);
    else await compiler(commande);
    return 0;
  } catch (e) {
    process.stderr.write(`${e instanceof ErreurCompilation ? e.message : `error: ${e.stack ?? e}`}\n`);
    return 1;
  }
}

process.exitCode = await principal();
