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
//   typst preparer --root DOSSIER
//
// Codes de sortie : 0 réussite, 1 échec de compilation ou d'écriture
// (diagnostics sur la sortie d'erreur), 2 ligne de commande invalide.
//
// Les pages SVG (l'aperçu, recompilé à chaque pause de la frappe) passent par
// une veille : lancer le moteur et charger le compilateur coûte plus que
// compiler un rapport, et un compilateur gardé en vie ne refait que ce qui a
// changé. La commande la trouve par une socket propre au programme qui l'a
// lancée et au dossier racine, dans un dossier qui n'appartient qu'à
// l'utilisateur (rien n'est ajouté au dossier du rapport), la lance au
// besoin, lui passe la demande et rend sa réponse comme si elle avait compilé
// elle-même : mêmes fichiers, même code, mêmes diagnostics. Une veille
// injoignable ou qui tombe en chemin : la commande compile elle-même. La
// veille part seule quand ce programme s'arrête, quand son dossier disparaît
// ou après dix minutes sans demande. Le PDF de l'export, rare, se compile
// toujours dans la commande même, sans garder un second compilateur en vie.
// « preparer », que le cœur lance à l'ouverture de l'atelier, lance la
// veille du dossier si elle n'y est pas et rend la main sans l'attendre ni
// rien compiler : le premier aperçu trouve le compilateur et ses polices
// déjà chargés.
//
// Le programme servi est celui que nomme MERIVO_TYPST_POUR (son numéro de
// processus, posé par le cœur), jamais le parent du moment : un programme
// mort pendant le départ de la commande ferait d'elle l'enfant adoptif du
// processus 1, qu'une veille servirait alors dix minutes. Sans la variable
// (commande lancée à la main), pas de veille. Une compilation est synchrone
// et rien d'autre ne tourne pendant ce temps dans le fil du moteur : un fil à
// part, le gardien, arrête net le processus dès que le programme, ou la
// commande dont la veille compile la demande, n'est plus là (tuée au bout du
// délai de l'aperçu, par exemple) ; une boucle sans fin d'un rapport ne
// survit ainsi ni à sa commande ni au programme.

// Seuls fs et path se chargent au départ : chaque aperçu lance la commande,
// et chaque module du moteur chargé pour rien (net, readline, util, crypto…)
// lui coûtait des dizaines de ms. Les autres viennent à la demande.
import fs from 'node:fs';
import path from 'node:path';

// Ce fichier-ci.
const ICI = decodeURIComponent(new URL(import.meta.url).pathname);

const USAGE = 'usage : typst compile [--root DOSSIER] [--format pdf|svg] ENTREE SORTIE\n        typst preparer --root DOSSIER';
const FORMATS = new Set(['pdf', 'svg']);

class ErreurUsage extends Error {}
class ErreurCompilation extends Error {}
class ErreurAutreRacine extends Error {}
class ErreurClientParti extends Error {}

// ---------------------------------------------------------------------------
// Ligne de commande

const OPTIONS = new Set(['root', 'format', 'pour']);

// Options longues à valeur (« --root D » ou « --root=D »), « -- » avant des
// chemins qui commenceraient par un tiret ; toute autre option est refusée.
function lireOptions(argv) {
  const values = {};
  const positionals = [];
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    if (a === '--') {
      positionals.push(...argv.slice(i + 1));
      break;
    }
    if (!a.startsWith('-') || a === '-') {
      positionals.push(a);
      continue;
    }
    const m = /^--([a-z]+)(?:=([\s\S]*))?$/.exec(a);
    if (!m || !OPTIONS.has(m[1])) throw new ErreurUsage(`option inconnue : ${a}`);
    if (m[2] !== undefined) values[m[1]] = m[2];
    else if (i + 1 < argv.length) values[m[1]] = argv[++i];
    else throw new ErreurUsage(`--${m[1]} demande une valeur`);
  }
  return { values, positionals };
}

function lireLigneDeCommande(argv) {
  const lu = lireOptions(argv);
  const { values, positionals } = lu;
  if (positionals.length === 0) throw new ErreurUsage('commande manquante');
  // La veille, lancée par la commande elle-même (voir lancerVeille).
  if (positionals[0] === 'veille') {
    if (positionals.length !== 1 || values.format !== undefined) throw new ErreurUsage('veille ne prend que --root et --pour');
    if (values.root === undefined || values.root === '') throw new ErreurUsage('veille demande --root');
    if (!/^[1-9][0-9]*$/.test(values.pour ?? '')) throw new ErreurUsage('veille demande --pour PID');
    if (values.pour === '1') throw new ErreurUsage('une veille ne sert jamais le processus 1');
    return { veille: true, racine: path.resolve(values.root), proprietaire: Number(values.pour) };
  }
  if (positionals[0] === 'preparer') {
    if (positionals.length !== 1 || values.format !== undefined || values.pour !== undefined) {
      throw new ErreurUsage('preparer ne prend que --root');
    }
    if (values.root === undefined || values.root === '') throw new ErreurUsage('preparer demande --root');
    return { preparer: true, racine: path.resolve(values.root) };
  }
  if (values.pour !== undefined) throw new ErreurUsage('option inconnue pour compile : --pour');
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
  process.env.XDG_CACHE_HOME = path.join(ICI, 'sans-cache');
}

// ---------------------------------------------------------------------------
// Diagnostics

// Ce que lit l'utilisateur quand le compilateur tombe (panique du module,
// exception imprévue) : une trace ne lui dit rien. Le cœur dit la même chose
// d'un compilateur tué par un signal ou qui n'a laissé que la bannière de son
// moteur (rapports/compilation.cpp).
const PHRASE_PLANTAGE = "le compilateur de rapports s'est arrêté sur une erreur interne, sans rien produire.";
const PHRASE_SANS_PAGE = "le compilateur de rapports n'a produit aucune page.";

// Une exception du module : un refus ordinaire (fichier introuvable, source
// hors de la racine) garde son message, une panique devient la phrase.
function erreurDuModule(e) {
  const message = String(e?.message ?? e);
  return new ErreurCompilation(/\bpani(?:c|cked)\b/i.test(message) ? PHRASE_PLANTAGE : `error: ${message}`);
}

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
  // Attributs en boucle déroulée (suite sans guillemet, puis valeur entre
  // guillemets, et ainsi de suite) : un « > » entre guillemets ne ferme pas la
  // balise, et le moteur d'expressions ne choisit plus entre trois branches à
  // chaque caractère, ce qui coûtait l'essentiel de la découpe d'un rapport.
  const balise = /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<\?[\s\S]*?\?>|<(\/?)([A-Za-z][\w:.-]*)([^>"']*(?:(?:"[^"]*"|'[^']*')[^>"']*)*)>/g;
  const enfants = [];
  let ouverture = null;
  let profondeur = 0;
  let debutEnfant = -1;
  let nomEnfant = '';
  let m;
  while ((m = balise.exec(svg)) !== null) {
    if (m[2] === undefined) continue; // commentaire, CDATA, instruction
    const fermante = m[1] === '/';
    const autoFermante = m[3].endsWith('/');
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
  let octets = 0;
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
    // Le groupe sans son décalage ; vide (page blanche), il se ferme
    // lui-même et le reste.
    const groupe = p.groupe.replace(/^<g\b[^>]*?(\/?)>/, '<g$1>');
    const utiles = definitionsDeLaPage(definitions, `${p.fond ?? ''}${groupe}`);
    const page = [entete, p.fond, groupe, ...utiles, '</svg>'].filter(Boolean).join('\n') + '\n';
    octets += page.length;
    if (octets > OCTETS_PAGES_MAX) {
      // Un long rapport sans la moindre image y arrive aussi : la phrase
      // parle des pages, pas des images.
      throw new ErreurCompilation(
        `les pages du rapport sont trop lourdes pour l'aperçu : ensemble, elles pèseraient plus de ${mo(OCTETS_PAGES_MAX)} Mo. L'export PDF reste possible.`,
      );
    }
    return page;
  });
}

// ---------------------------------------------------------------------------
// Images des pages SVG

// Chaque image paraît en entier dans chaque page SVG où elle est posée (et
// dans chaque page qui se sert d'un motif qui la porte). Le cœur écrit donc,
// dans ce dossier de celui de l'aperçu (rapports/compilation.h), un
// remplaçant de chaque image sous son nom : un fichier de quelques Ko qui
// lui donne exactement la même place (taille, densité, orientation). Les
// pages SVG se compilent avec les remplaçants, que le tramage du cœur
// redessine avec les images ; un PDF, où chaque image n'est écrite qu'une
// fois, avec les images elles-mêmes.
const DOSSIER_REMPLACANTS = '.remplaçants';

// Au-delà, l'aperçu est refusé plutôt que de tenir des centaines de Mo dans
// chaque processus (compilateur, cœur, tramage) : les images posées, chacune
// comptée à chacune de ses places, et les pages découpées. Un rapport dont
// les images ont leurs remplaçants en reste très loin ; seule une image
// bâtie dans le rapport (bytes, read) ou sans remplaçant s'en approche. À
// 64 Mo d'images posées, aperçu et export tiennent ensemble sous 1 Go.
const OCTETS_IMAGES_MAX = 64 * 1024 * 1024;
const OCTETS_PAGES_MAX = 128 * 1024 * 1024;

// En Mo, au dixième, virgule décimale.
function mo(octets) {
  return String(Math.round((octets / (1024 * 1024)) * 10) / 10).replace('.', ',');
}

// La phrase que l'atelier montre après « Aperçu impossible : » quand les
// images posées dépassent leur borne.
function refusApercu(cause) {
  return `${cause}. L'export PDF, qui écrit chaque image une seule fois, reste possible.`;
}

// Les remplaçants posés sur chaque compilateur : chemin de l'image, octets.
const remplacantsPoses = new WeakMap();

// Pose sur le compilateur les remplaçants du dossier de `racine` (aucun
// quand `avec` est faux) et retire ceux qui n'y sont plus. Un remplaçant
// reposé à l'identique ne change rien pour le compilateur.
function poserRemplacants(compilateur, racine, avec) {
  const avant = remplacantsPoses.get(compilateur) ?? new Map();
  const apres = new Map();
  const dossier = path.join(racine, DOSSIER_REMPLACANTS);
  let noms = [];
  if (avec) {
    try {
      noms = fs.readdirSync(dossier);
    } catch {
      noms = [];
    }
  }
  for (const nom of noms) {
    const chemin = path.join(dossier, nom);
    try {
      // Un fichier ordinaire seulement : un lien ne mène pas hors du dossier.
      if (!fs.lstatSync(chemin).isFile()) continue;
      apres.set(path.join(racine, nom), fs.readFileSync(chemin));
    } catch {
      // Retiré entre-temps : l'image elle-même sera lue.
    }
  }
  for (const chemin of avant.keys()) if (!apres.has(chemin)) compilateur.unmapShadow(chemin);
  for (const [chemin, octets] of apres) if (!avant.get(chemin)?.equals(octets)) compilateur.mapShadow(chemin, octets);
  remplacantsPoses.set(compilateur, apres);
  return apres;
}

// Ce que les images posées dans le document ajouteraient à ses pages SVG :
// les octets de chacune, à chacune de ses places (en-têtes et pieds de page
// compris). Celles d'un motif n'y sont pas : la découpe les borne.
function octetsImagesPosees(compilateur, document, { entree, racine }, remplacants) {
  let sources;
  try {
    sources = compilateur.query(document, { selector: 'image', field: 'source' });
  } catch {
    return 0;
  }
  const tailles = new Map();
  let total = 0;
  for (const source of Array.isArray(sources) ? sources : []) {
    if (typeof source !== 'string') continue;
    const m = /^bytes\((\d+)\)$/.exec(source);
    if (m) {
      total += Number(m[1]);
      continue;
    }
    // Un chemin qui commence par « / » part de la racine, les autres du
    // fichier source.
    const chemin = source.startsWith('/') ? path.join(racine, source) : path.resolve(path.dirname(entree), source);
    if (!tailles.has(chemin)) {
      let taille = remplacants.get(chemin)?.length;
      if (taille === undefined) {
        try {
          taille = fs.statSync(chemin).size;
        } catch {
          taille = 0;
        }
      }
      tailles.set(chemin, taille);
    }
    total += tailles.get(chemin);
  }
  return total;
}

// Modèles de nom des fichiers de pages, comme l'outil officiel : {p} numéro de
// page, {0p} et {n} numéro complété de zéros, {t} nombre de pages.
const MODELE_PAGE = /\{p\}|\{0p\}|\{n\}/;

// Le fichier de la page `page` sur `total` : la sortie elle-même quand elle
// n'a pas de modèle (document d'une seule page).
function cheminDePage(sortie, page, total) {
  return MODELE_PAGE.test(sortie) ? nomDePage(sortie, page, total) : sortie;
}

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
  const { createRequire } = await import('node:module');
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
  process.stderr.write(produire(await creerCompilateur(racine), { entree, sortie, racine, format }, true).avertissements);
}

function produire(compilateur, { entree, sortie, racine, format }, durable) {
  const remplacants = poserRemplacants(compilateur, racine, format === 'svg');
  let resultat;
  try {
    resultat = compilateur.compile({ mainFilePath: entree });
  } catch (e) {
    throw erreurDuModule(e);
  }
  const erreur = resultat.takeError();
  if (erreur || resultat.hasError() || !resultat.result) {
    const diags = diagnosticsDe(compilateur, erreur);
    const texte = diags.map((d) => formaterDiagnostic(d, racine)).join('\n\n');
    throw new ErreurCompilation(texte || 'error: compilation failed');
  }
  // Les avertissements vont à qui a demandé la compilation : la sortie
  // d'erreur de la commande, ou la réponse de la veille.
  const avertissements = diagnosticsDe(compilateur, resultat.takeWarnings());
  const texteAvertissements =
    avertissements.length > 0 ? avertissements.map((d) => formaterDiagnostic(d, racine)).join('\n\n') + '\n' : '';
  const document = resultat.result;

  const total = document.numOfPages;
  // Une compilation réussie a toujours au moins une page : sans page, rien
  // ne doit passer pour un rapport que l'on aurait bien compilé.
  if (!(total >= 1)) throw new ErreurCompilation(PHRASE_SANS_PAGE);

  if (format === 'pdf') {
    // Date de création : l'instant de la compilation, comme l'outil officiel.
    let pdf;
    try {
      pdf = compilateur.pdf(document, { creationTimestamp: Math.floor(Date.now() / 1000) });
    } catch (e) {
      throw erreurDuModule(e);
    }
    ecrireAtomiquement([{ chemin: sortie, contenu: pdf }], durable);
    return { avertissements: texteAvertissements, pages: total };
  }

  if (total > 1 && !MODELE_PAGE.test(sortie)) {
    throw new ErreurCompilation(
      'error: cannot export multiple images without a page number template ({p}, {0p}) in the output path',
    );
  }
  const posees = octetsImagesPosees(compilateur, document, { entree, racine }, remplacants);
  if (posees > OCTETS_IMAGES_MAX) {
    throw new ErreurCompilation(
      refusApercu(
        `les images que le rapport pose pèsent ensemble ${mo(posees)} Mo, chacune comptée à chacune de ses places ; l'aperçu en dessine au plus ${mo(OCTETS_IMAGES_MAX)} Mo`,
      ),
    );
  }
  let pages;
  try {
    pages = decouperPagesSvg(compilateur.plainSvg(document), total);
  } catch (e) {
    if (e instanceof ErreurCompilation) throw e;
    throw erreurDuModule(e);
  }
  ecrireAtomiquement(
    pages.map((contenu, i) => ({ chemin: cheminDePage(sortie, i + 1, total), contenu })),
    durable,
  );
  return { avertissements: texteAvertissements, pages: total };
}

// ---------------------------------------------------------------------------
// Veille

// Le dossier des sockets des veilles : à l'utilisateur seul, sans quoi un
// autre compte de la machine pourrait y placer la sienne et recevoir les
// demandes (nul alors, et la commande compile elle-même).
function dossierVeilles() {
  try {
    const uid = process.getuid();
    const dossier = path.join(process.env.XDG_RUNTIME_DIR || process.env.TMPDIR || '/tmp', `merivo-typst-${uid}`);
    fs.mkdirSync(dossier, { recursive: true, mode: 0o700 });
    const s = fs.lstatSync(dossier);
    return s.isDirectory() && s.uid === uid && (s.mode & 0o077) === 0 ? dossier : null;
  } catch {
    return null;
  }
}

// FNV-1a sur 64 bits : de quoi nommer une socket par dossier sans charger le
// module de hachage du moteur. Une collision n'est pas une faute : la veille
// refuse une demande d'une autre racine et la commande compile elle-même.
function empreinteTexte(texte) {
  let h = 0xcbf29ce484222325n;
  for (const o of Buffer.from(texte)) h = ((h ^ BigInt(o)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return h.toString(16).padStart(16, '0');
}

// La socket d'une veille : une par programme qui la demande et par dossier
// racine. Un chemin de socket est borné à 107 octets : au-delà, pas de veille.
function cheminSocket(racine, proprietaire) {
  const dossier = dossierVeilles();
  if (dossier === null) return null;
  const empreinte = empreinteTexte(racine);
  const chemin = path.join(dossier, `${proprietaire}-${empreinte}.sock`);
  return Buffer.byteLength(chemin) <= 100 ? chemin : null;
}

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
  const { entree, sortie, format, client } = d;
  if (typeof entree !== 'string' || entree === '' || typeof sortie !== 'string' || sortie === '') {
    throw new ErreurUsage('il faut exactement un fichier source et un chemin de sortie');
  }
  if (format !== undefined && typeof format !== 'string') throw new ErreurUsage('format inconnu');
  // La commande qui attend la réponse : sa compilation ne lui survit pas.
  if (!Number.isSafeInteger(client) || client <= 1) throw new ErreurUsage('demande sans numéro de commande');
  const commande = {
    entree: path.resolve(racine, entree),
    sortie: path.resolve(racine, sortie),
    racine,
    format: formatDe(format, sortie),
    client,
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
// rend sa mémoire ; la commande suivante en relance une.
const REPOS_MAX_MS = 10 * 60 * 1000;
// Intervalle auquel la veille regarde si son programme vit encore.
const SURVEILLANCE_MS = 1000;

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
    // Les textes du document (le SVG entier, ses pages) restent dans le tas
    // du moteur jusqu'à son prochain ramassage : ramassés d'abord, leurs
    // pages sont rendues avec celles de Typst.
    return () => {
      Bun.gc(true);
      libc.symbols.malloc_trim(0);
    };
  } catch {
    // Sans libc glibc (ou sans bun:ffi), la veille marche comme sous Node.
    return null;
  }
}

// L'instant de départ d'un processus, en tops d'horloge depuis le démarrage
// de la machine : il le distingue d'un autre venu plus tard sous le même
// numéro. Nul quand le processus n'existe plus ou n'est plus qu'un zombie
// que son parent n'a pas encore ramassé. Le gardien la lit aussi, dans son
// fil : elle ne s'appuie que sur fs.
function debutProcessus(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return champs[0] === 'Z' || champs[0] === 'X' ? null : Number(champs[19]);
  } catch {
    return null;
  }
}

function identiteFichier(chemin) {
  try {
    const s = fs.statSync(chemin);
    return `${s.dev}:${s.ino}`;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------
// Gardien

// Intervalle auquel le gardien regarde, pendant une compilation, si ceux
// pour qui elle se fait sont encore là.
const GARDE_MS = 50;

// Le travail du gardien, dans son propre fil. Endormi hors des
// compilations ; pendant chacune, il regarde toutes les `pasMs` ms si le
// programme et la commande servie vivent encore, et sinon tue tout le
// processus : seul un signal arrête une compilation en cours (la socket
// d'une veille ainsi tuée reste ; ecouter la reprend). Sa source part telle
// quelle dans le fil (creerGardien) : elle ne lit que ses arguments, fs et la
// fonction qu'on lui joint.
//   etat[0] : numéro de la compilation en cours, 0 hors compilation ;
//   etat[1] : la commande servie (0 : aucune), debutClient[0] son départ.
function garder({ etat, debutClient, proprietaire, debutProprietaire, pasMs }) {
  for (;;) {
    const compilation = Atomics.load(etat, 0);
    if (compilation === 0) {
      Atomics.wait(etat, 0, 0);
      continue;
    }
    const client = Atomics.load(etat, 1);
    const parti =
      debutProcessus(proprietaire) !== debutProprietaire || (client !== 0 && debutProcessus(client) !== debutClient[0]);
    // Une commande servie part dès sa réponse, écrite après la fin de sa
    // compilation : seule une compilation qui tourne encore est arrêtée.
    if (parti && Atomics.load(etat, 0) === compilation) process.kill(process.pid, 'SIGKILL');
    Atomics.wait(etat, 0, compilation, pasMs);
  }
}

// Lance le gardien des compilations faites pour le programme `pid`, parti
// à l'instant `debut`.
async function creerGardien({ pid, debut }) {
  const { Worker } = await import('node:worker_threads');
  const memoire = new SharedArrayBuffer(16);
  const etat = new Int32Array(memoire, 0, 2);
  const debutClient = new Float64Array(memoire, 8, 1);
  const source = [
    "const fs = require('node:fs');",
    String(debutProcessus),
    String(garder),
    "garder(require('node:worker_threads').workerData);",
  ].join('\n');
  const fil = new Worker(source, {
    eval: true,
    workerData: {
      etat,
      debutClient,
      proprietaire: pid,
      debutProprietaire: debut,
      pasMs: GARDE_MS,
    },
  });
  // Endormi ou non, le gardien ne retient pas le processus.
  fil.unref();
  let compilation = 0;
  return {
    // La compilation qui commence, faite pour le programme et, dans la
    // veille, pour la commande `client` ({pid, debut}).
    garder(client = null) {
      Atomics.store(etat, 1, client?.pid ?? 0);
      debutClient[0] = client?.debut ?? 0;
      compilation = (compilation % 0x7fffffff) + 1;
      Atomics.store(etat, 0, compilation);
      Atomics.notify(etat, 0);
    },
    // Avant la réponse : la commande qui la reçoit peut partir.
    relacher() {
      Atomics.store(etat, 0, 0);
      Atomics.notify(etat, 0);
    },
  };
}

// Écoute sur la socket de la veille. Une socket déjà là est soit celle d'une
// veille vivante (elle répond : rien à faire ici, on part), soit celle d'une
// veille tuée (personne ne répond : on prend sa place).
async function ecouter(net, serveur, nom) {
  for (let essai = 0; ; essai += 1) {
    const erreur = await new Promise((ok) => {
      serveur.once('error', ok);
      serveur.listen(nom, () => {
        serveur.off('error', ok);
        ok(null);
      });
    });
    if (erreur === null) return true;
    if (erreur.code !== 'EADDRINUSE' || essai > 0) throw erreur;
    if (await quelquUnEcoute(nom)) return false;
    fs.rmSync(nom, { force: true });
  }
}

// L'annonce d'une veille qui démarre : à côté de sa socket, son numéro et
// son instant de départ. Retirée quand elle écoute ou part, et seulement si
// c'est encore la sienne.
function annoncerVeille(nom) {
  const chemin = `${nom}.depart`;
  const texte = `${process.pid} ${debutProcessus(process.pid)}`;
  try {
    fs.writeFileSync(chemin, texte, { mode: 0o600 });
  } catch {
    // Sans annonce, une commande pressée lancera une seconde veille, qui
    // partira en trouvant la socket prise.
  }
  return {
    retirer() {
      try {
        if (fs.readFileSync(chemin, 'utf8') === texte) fs.rmSync(chemin, { force: true });
      } catch {
        // Déjà retirée.
      }
    },
  };
}

// La veille annoncée à la socket `nom` quand elle vit encore ({partie},
// vrai dès qu'elle n'est plus là), nul sinon. Une annonce laissée par une
// veille tuée en démarrant ne compte pas : son processus n'est plus là.
function veilleAnnoncee(nom) {
  let pid;
  let debut;
  try {
    [pid, debut] = fs.readFileSync(`${nom}.depart`, 'utf8').split(' ').map(Number);
  } catch {
    return null;
  }
  if (!(pid > 1) || debutProcessus(pid) !== debut) return null;
  return {
    get partie() {
      return debutProcessus(pid) !== debut;
    },
  };
}

// Quelqu'un écoute-t-il à la socket `nom` ? Une veille qui charge encore
// son compilateur n'écoute pas encore.
async function quelquUnEcoute(nom) {
  if (process.versions.bun) {
    try {
      const s = await Bun.connect({ unix: nom, socket: { data() {}, close() {}, error() {} } });
      s.end();
      return true;
    } catch {
      return false;
    }
  }
  const net = await import('node:net');
  return new Promise((ok) => {
    const c = net.connect(nom);
    c.once('connect', () => {
      c.destroy();
      ok(true);
    });
    c.once('error', () => ok(false));
  });
}

async function veiller({ racine, proprietaire }) {
  const debut = debutProcessus(proprietaire);
  const dossier = identiteFichier(racine);
  const nom = cheminSocket(racine, proprietaire);
  if (debut === null || dossier === null || nom === null) return;
  // Annoncée tant qu'elle charge son compilateur et n'écoute pas encore :
  // une commande venue entre-temps l'attend au lieu de charger un second
  // compilateur en même temps qu'elle (veilleAnnoncee).
  const annonce = annoncerVeille(nom);
  try {
    await servirVeille({ racine, proprietaire, debut, dossier, nom, annonce });
  } finally {
    annonce.retirer();
  }
}

async function servirVeille({ racine, proprietaire, debut, dossier, nom, annonce }) {
  // Le compilateur (module, polices) est prêt avant la première demande :
  // une commande qui se connecte n'attend plus que sa compilation.
  const compilateur = await creerCompilateur(racine);
  const rendre = await preparerRendu();
  const gardien = await creerGardien({ pid: proprietaire, debut });
  const net = await import('node:net');
  const readline = await import('node:readline');

  let repos;
  let rendu;
  let surveillance;
  // Une compilation est synchrone : deux commandes simultanées sont servies
  // l'une après l'autre, jamais mêlées.
  const servir = (ligne, connexion) => {
    // La commande a cessé d'attendre (pas d'accusé à temps : elle compile
    // elle-même) : rien à faire pour elle.
    if (connexion.destroyed || connexion.readableEnded) {
      reposer();
      return;
    }
    let reponse;
    try {
      // Une autre racine (deux dossiers de même empreinte) : la commande
      // compilera elle-même.
      if (JSON.parse(ligne)?.racine !== racine) throw new ErreurAutreRacine();
      const commande = lireDemande(ligne, racine);
      verifierRacine(racine, commande.entree);
      const client = { pid: commande.client, debut: debutProcessus(commande.client) };
      // Une commande déjà partie (tuée pendant qu'elle attendait son
      // tour) : rien à compiler pour elle.
      if (client.debut === null) throw new ErreurClientParti();
      gardien.garder(client);
      try {
        const { avertissements, pages } = produire(compilateur, commande, false);
        reponse = { code: 0, erreurs: avertissements, pages };
      } finally {
        gardien.relacher();
      }
    } catch (e) {
      if (e instanceof ErreurAutreRacine) reponse = { code: -1, erreurs: '' };
      else if (e instanceof ErreurClientParti) reponse = null;
      else if (e instanceof ErreurUsage) reponse = { code: 2, erreurs: `typst : ${e.message}\n${USAGE}\n` };
      else if (e instanceof ErreurCompilation) reponse = { code: 1, erreurs: `${e.message}\n` };
      else reponse = { code: 1, erreurs: `${PHRASE_PLANTAGE}\n` };
    }
    compilateur.evictCache(AGE_CACHE_MAX);
    // Une commande tuée entre-temps ne lit plus : sa réponse se perd.
    if (reponse === null) connexion.destroy();
    else connexion.write(`${JSON.stringify(reponse)}\n`, () => undefined);
    reposer();
    if (rendre) rendu = setTimeout(rendre, DELAI_RENDU_MS);
  };
  const serveur = net.createServer((connexion) => {
    const lignes = readline.createInterface({ input: connexion, crlfDelay: Infinity });
    lignes.on('line', (ligne) => {
      if (ligne.trim() === '') return;
      clearTimeout(repos);
      clearTimeout(rendu);
      // L'accusé part avant la compilation, et la compilation attend qu'il
      // soit parti : une commande qui ne le reçoit pas vite ne reste pas
      // suspendue à une socket muette.
      connexion.write(`${ACCUSE}\n`, () => servir(ligne, connexion));
    });
    connexion.on('error', () => undefined);
  });

  const partir = () => {
    clearTimeout(repos);
    clearTimeout(rendu);
    clearInterval(surveillance);
    // La socket n'est retirée que si c'est encore la nôtre.
    if (identiteFichier(nom) === maSocket) fs.rmSync(nom, { force: true });
    process.exit(0);
  };
  const reposer = () => {
    clearTimeout(repos);
    repos = setTimeout(partir, REPOS_MAX_MS);
  };

  // Seul l'utilisateur peut se connecter à la socket (son dossier déjà le
  // garde) ; les pages écrites ensuite gardent les droits ordinaires.
  const umask = process.umask(0o077);
  const ecoute = await ecouter(net, serveur, nom);
  process.umask(umask);
  annonce.retirer();
  if (!ecoute) return;
  const maSocket = identiteFichier(nom);
  reposer();
  // Entre deux compilations, le gardien dort : le programme parti, le
  // dossier retiré ou la socket prise par une autre veille, plus personne ne
  // demandera rien à celle-ci.
  surveillance = setInterval(() => {
    if (
      debutProcessus(proprietaire) !== debut ||
      identiteFichier(racine) !== dossier ||
      identiteFichier(nom) !== maSocket
    )
      partir();
  }, SURVEILLANCE_MS);
}

// ---------------------------------------------------------------------------
// Compilation par la veille

// Le temps laissé à une veille neuve pour charger le compilateur et ouvrir sa
// socket ; au-delà, la commande compile elle-même.
const ATTENTE_VEILLE_MS = 30_000;

// Ce qu'une veille répond dès qu'elle lit une demande, avant de compiler :
// quelques ms d'ordinaire. Sans cet accusé dans ATTENTE_ACCUSE_MS, ce qui
// écoute à sa socket ne répond pas (veille bloquée, ou autre chose) et la
// commande compile elle-même, au lieu de tenir l'aperçu jusqu'à la borne du
// cœur.
const ACCUSE = '{"accuse":true}';
const ATTENTE_ACCUSE_MS = 1000;

// Une réponse de la veille, {code, erreurs, pages}, ou nul quand elle ne se
// lit pas.
function lireReponse(ligne) {
  try {
    const r = JSON.parse(ligne);
    return Number.isInteger(r?.code) && r.code >= 0 && typeof r.erreurs === 'string' ? r : null;
  } catch {
    return null;
  }
}

// Envoie la demande à la veille. Rend {reponse} ; {absente} quand personne
// n'écoute à sa socket ; {muette} quand ce qui écoute n'accuse pas réception
// à temps ; {tombee} quand la veille part ou répond de travers (tuée, d'une
// autre racine). Sous Bun, sa socket native : le module net du moteur
// coûterait à lui seul des dizaines de ms à chaque aperçu.
async function demanderALaVeille(nom, commande) {
  const { racine, entree, sortie, format } = commande;
  const demande = `${JSON.stringify({ racine, entree, sortie, format, client: process.pid })}\n`;
  let recu = '';
  let accuse = false;
  let finir;
  const fin = new Promise((ok) => (finir = ok));
  let attente = null;
  const envoyee = () => (attente = setTimeout(() => finir({ muette: true }), ATTENTE_ACCUSE_MS));
  const recevoir = (d) => {
    recu += d;
    for (let saut = recu.indexOf('\n'); saut >= 0; saut = recu.indexOf('\n')) {
      const ligne = recu.slice(0, saut);
      recu = recu.slice(saut + 1);
      if (accuse) {
        const reponse = lireReponse(ligne);
        finir(reponse === null ? { tombee: true } : { reponse });
        return;
      }
      if (ligne !== ACCUSE) {
        finir({ tombee: true });
        return;
      }
      accuse = true;
      clearTimeout(attente);
    }
  };
  let r;
  if (process.versions.bun) {
    let socket;
    try {
      socket = await Bun.connect({
        unix: nom,
        socket: {
          data: (_s, d) => recevoir(new TextDecoder().decode(d)),
          close: () => finir({ tombee: true }),
          error: () => finir({ tombee: true }),
        },
      });
    } catch {
      return { absente: true };
    }
    socket.write(demande);
    envoyee();
    r = await fin;
    socket.end();
  } else {
    const net = await import('node:net');
    const c = net.connect(nom);
    let connectee = false;
    c.on('connect', () => {
      connectee = true;
      c.write(demande);
      envoyee();
    });
    c.on('data', (d) => recevoir(String(d)));
    c.on('error', () => finir(connectee ? { tombee: true } : { absente: true }));
    c.on('close', () => finir(connectee ? { tombee: true } : { absente: true }));
    r = await fin;
    c.destroy();
  }
  clearTimeout(attente);
  return r;
}

async function lancerVeille(racine, proprietaire) {
  const { spawn } = await import('node:child_process');
  const enfant = spawn(
    process.execPath,
    [ICI, 'veille', '--root', racine, '--pour', String(proprietaire)],
    // Détachée : elle survit à la commande, et un signal envoyé au groupe de
    // la commande ne l'atteint pas.
    { detached: true, stdio: 'ignore' },
  );
  const etat = { partie: false };
  enfant.on('exit', () => (etat.partie = true));
  enfant.on('error', () => (etat.partie = true));
  enfant.unref();
  return etat;
}

// Une réussite de la veille vaut si les pages qu'elle annonce sont là : au
// moins une (une compilation en a toujours), chacune à sa place.
function pagesEcrites({ sortie }, { code, pages }) {
  if (code !== 0) return true;
  if (!Number.isSafeInteger(pages) || pages < 1) return false;
  for (let p = 1; p <= pages; p += 1) if (!fs.existsSync(cheminDePage(sortie, p, pages))) return false;
  return true;
}

// La veille de `racine` lancée si elle n'écoute pas déjà, pour le programme
// `pour`, sans l'attendre : rien n'est compilé. Sans programme nommé (ou
// pour le processus 1), pas de veille, comme pour « compile ».
async function preparer(racine, pour) {
  if (pour === null || pour.pid === 1) return;
  verifierRacine(racine);
  const nom = cheminSocket(racine, pour.pid);
  if (nom === null || veilleAnnoncee(nom) !== null || (await quelquUnEcoute(nom))) return;
  await lancerVeille(racine, pour.pid);
}

async function compilerParLaVeille(commande, pour) {
  verifierRacine(commande.racine, commande.entree);
  const nom = cheminSocket(commande.racine, pour.pid);
  if (nom === null) return compilerSeul(commande, pour);
  let r = await demanderALaVeille(nom, commande);
  // Muette, la veille n'est pas relancée : une autre veille trouverait sa
  // socket occupée et partirait.
  if (r.absente || r.tombee) {
    const veille = veilleAnnoncee(nom) ?? (await lancerVeille(commande.racine, pour.pid));
    const limite = Date.now() + ATTENTE_VEILLE_MS;
    while ((r.absente || r.tombee) && Date.now() < limite) {
      await new Promise((ok) => setTimeout(ok, 20));
      // Le programme parti pendant que la veille démarre : plus personne
      // n'attend cette compilation.
      verifierProprietaire(pour);
      r = await demanderALaVeille(nom, commande);
      // Partie sans répondre (une autre veille a pris la place, ou elle est
      // tombée) : encore un essai, puis la commande compile elle-même.
      if ((r.absente || r.tombee) && veille.partie) {
        r = await demanderALaVeille(nom, commande);
        break;
      }
    }
  }
  // Une réussite sans ses pages n'en est pas une : la commande compile
  // elle-même.
  if (!r.reponse || !pagesEcrites(commande, r.reponse)) return compilerSeul(commande, pour);
  const { reponse } = r;
  process.stderr.write(reponse.erreurs);
  if (reponse.code === 2) throw new ErreurUsageRendue();
  if (reponse.code !== 0) throw new ErreurCompilationRendue();
}

// ---------------------------------------------------------------------------
// Compilation dans la commande

// Le numéro du programme pour qui compiler, posé par le cœur dans
// l'environnement (la ligne de commande reste celle de l'outil officiel).
const VARIABLE_PROPRIETAIRE = 'MERIVO_TYPST_POUR';

function erreurProgrammeParti(pid) {
  return new ErreurCompilation(`error: le programme ${pid} qui demandait la compilation est parti`);
}

// Le programme pour qui la commande compile, {pid, debut} ; nul sans la
// variable (commande lancée à la main : ni veille ni gardien). Un programme
// déjà parti n'attend plus rien : la commande s'arrête sans compiler.
function lireProprietaire(valeur) {
  if (valeur === undefined) return null;
  if (!/^[1-9][0-9]*$/.test(valeur)) {
    throw new ErreurUsage(`${VARIABLE_PROPRIETAIRE} doit être un numéro de processus`);
  }
  const pid = Number(valeur);
  const debut = debutProcessus(pid);
  if (debut === null) throw erreurProgrammeParti(pid);
  return { pid, debut };
}

function verifierProprietaire({ pid, debut }) {
  if (debutProcessus(pid) !== debut) throw erreurProgrammeParti(pid);
}

// Compile dans la commande même : le PDF, une page SVG sans veille, ou
// quand la veille n'a pas répondu. Faite pour un programme, la compilation
// ne lui survit pas.
async function compilerSeul(commande, pour) {
  if (pour !== null) {
    verifierProprietaire(pour);
    (await creerGardien(pour)).garder();
  }
  await compiler(commande);
}

// ---------------------------------------------------------------------------

// Une erreur déjà écrite sur la sortie d'erreur (par la veille) : seul son
// code reste à rendre.
class ErreurUsageRendue extends Error {}
class ErreurCompilationRendue extends Error {}

async function principal() {
  try {
    const commande = lireLigneDeCommande(process.argv.slice(2));
    if (commande.veille) {
      await veiller(commande);
      return 0;
    }
    const pour = lireProprietaire(process.env[VARIABLE_PROPRIETAIRE]);
    if (commande.preparer) {
      await preparer(commande.racine, pour);
      return 0;
    }
    // Jamais de veille pour le processus 1 : elle ne partirait qu'au bout de
    // dix minutes sans demande.
    if (commande.format === 'svg' && pour !== null && pour.pid !== 1) await compilerParLaVeille(commande, pour);
    else await compilerSeul(commande, pour);
    return 0;
  } catch (e) {
    if (e instanceof ErreurUsage) {
      process.stderr.write(`typst : ${e.message}\n${USAGE}\n`);
      return 2;
    }
    if (e instanceof ErreurUsageRendue) return 2;
    if (e instanceof ErreurCompilationRendue) return 1;
    process.stderr.write(`${e instanceof ErreurCompilation ? e.message : PHRASE_PLANTAGE}\n`);
    return 1;
  }
}

process.exitCode = await principal();
