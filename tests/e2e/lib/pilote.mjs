// Pilotage du vrai programme sous Xvfb, par WebKitWebDriver (WebDriver
// classique), sans dépendance : un client HTTP minimal suffit.
import { spawn } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ici = path.dirname(fileURLToPath(import.meta.url));
export const racineDepot = path.resolve(ici, '../../..');
export const dossierArtefacts = path.join(racineDepot, 'tests/e2e/artifacts');
const programmeParDefaut = path.join(racineDepot, process.env.MERIVO_BUILD ?? 'build', 'merivo3');

function portLibre() {
  return new Promise((resoudre, rejeter) => {
    const s = net.createServer();
    s.once('error', rejeter);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resoudre(port));
    });
  });
}

// La seule pause du pilotage : l'intervalle entre deux lectures d'un état.
// Un test n'attend jamais une durée ; il attend un état (`sonder`), ou
// constate que rien n'arrive pendant une durée (`rienPendant`).
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** Les touches spéciales du clavier de WebDriver, par leur nom. */
export const cles = {
  tab: '\uE004', entree: '\uE007', maj: '\uE008', ctrl: '\uE009', alt: '\uE00A', echap: '\uE00C', retour: '\uE003',
  espace: '\uE00D', haut: '\uE013', bas: '\uE015', gauche: '\uE012', droite: '\uE014', debut: '\uE011', fin: '\uE010',
  suppr: '\uE017', f1: '\uE031', f9: '\uE039', f10: '\uE03A',
};

/** Délai par défaut de l'attente d'un élément ou d'un état de la page. */
export const DELAI_PAGE_MS = 10000;

// L'entrée la plus récente du journal venue de `source` après l'entrée
// `apres` : d'autres sources (le partage qui livre en arrière-plan) peuvent
// écrire entre-temps, la plus récente n'est pas forcément la bonne.
export const entreeDuJournal = (journal, source, apres = 0) => journal.find((e) => e.id > apres && e.source === source);

/**
 * Relit `lire()` jusqu'à ce qu'il rende une valeur vraie, et la rend. Passé
 * `delaiMs`, échoue en nommant ce qui était `attendu` et, avec `decrire`,
 * ce que montrait la dernière lecture : un échec se lit sans relancer.
 */
export async function sonder(lire, { attendu, delaiMs = DELAI_PAGE_MS, pasMs = 50, decrire } = {}) {
  const fin = Date.now() + delaiMs;
  for (;;) {
    // L'échéance est notée avant la lecture : une lecture lente compte encore.
    const echu = Date.now() > fin;
    const v = await lire();
    if (v) return v;
    if (echu) {
      const vu = decrire ? ` ; dernier état : ${decrire(v)}` : '';
      throw new Error(`${attendu ?? 'condition'} : jamais atteint en ${delaiMs} ms${vu}`);
    }
    await pause(pasMs);
  }
}

/**
 * Constate que rien n'arrive pendant `dureeMs` : `constat()` est relu tout
 * du long et doit rester faux ; une valeur vraie (ce qui est arrivé) fait
 * échouer aussitôt, au nom de `quoi`. La seule attente d'une durée permise
 * aux tests : elle sert à vérifier qu'une chose n'a PAS lieu, qu'aucun état
 * ne signale. La dernière lecture commence après la durée écoulée.
 */
export async function rienPendant(dureeMs, constat, quoi = 'rien ne devait arriver') {
  const fin = Date.now() + dureeMs;
  for (;;) {
    const ecoule = Date.now() >= fin;
    const v = await constat();
    if (v) throw new Error(`${quoi} : arrivé en moins de ${dureeMs} ms : ${typeof v === 'string' ? v : JSON.stringify(v)}`);
    if (ecoule) return;
    await pause(Math.min(50, Math.max(0, fin - Date.now())));
  }
}

// Un sélecteur CSS, ou { xpath } quand seul le texte désigne l'élément.
const strategie = (selecteur) =>
  typeof selecteur === 'string' ? { using: 'css selector', value: selecteur } : { using: 'xpath', value: selecteur.xpath };
const nommer = (selecteur) => (typeof selecteur === 'string' ? selecteur : selecteur.xpath);
const REF = 'element-6066-11e4-a52e-4f735466cecf';
// Conditions d'un élément trouvé, évaluées dans la page sur `arguments[0]`.
const ACTIF = 'e.disabled !== true && e.getAttribute("aria-disabled") !== "true"';
// Aucune animation finie en cours sur lui ni ses ancêtres : une fenêtre qui
// s'ouvre part de l'opacité nulle, et WebDriver ne lit pas le texte d'un
// élément invisible (il rend « »).
const POSE = `(() => {
  for (let a = e; a; a = a.parentElement)
    if (a.getAnimations().some((n) => n.playState === 'running' && n.effect?.getComputedTiming().iterations !== Infinity)) return false;
  return true;
})()`;
// Refus de WebDriver après lesquels l'action n'a pas eu lieu et peut se refaire.
const REESSAYABLES = ['stale element reference', 'element click intercepted', 'element not interactable'];

/**
 * Requête HTTP vers la boucle locale, sans connexion gardée ouverte (une
 * connexion gardée retiendrait « node --test » après la fin des tests) ;
 * rend le statut et le corps.
 */
export function requeteLocale(port, methode, chemin, corps, delaiMs = 30000) {
  return new Promise((resoudre, rejeter) => {
    const donnees = corps === undefined ? undefined : JSON.stringify(corps);
    const req = http.request(
      {
        host: '127.0.0.1', port, method: methode, path: chemin, agent: false,
        headers: donnees ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(donnees) } : {},
      },
      (res) => {
        let texte = '';
        res.setEncoding('utf8');
        res.on('data', (m) => (texte += m));
        res.on('end', () => resoudre({ statut: res.statusCode, texte }));
      },
    );
    req.setTimeout(delaiMs, () => req.destroy(new Error(`délai dépassé : ${methode} ${chemin}`)));
    req.on('error', rejeter);
    if (donnees) req.write(donnees);
    req.end();
  });
}

async function requete(port, methode, chemin, corps, delaiMs = 30000) {
  const { statut, texte } = await requeteLocale(port, methode, chemin, corps, delaiMs);
  let json;
  try { json = JSON.parse(texte); } catch { json = { value: texte }; }
  if (statut >= 400) {
    const e = new Error(`WebDriver ${methode} ${chemin} : ${json?.value?.error ?? statut} ${json?.value?.message ?? ''}`);
    e.webdriver = json?.value;
    throw e;
  }
  return json.value;
}

function terminer(proc) {
  return new Promise((resoudre) => {
    if (!proc || proc.exitCode !== null || proc.signalCode !== null) return resoudre();
    const minuteur = setTimeout(() => { try { proc.kill('SIGKILL'); } catch {} }, 3000);
    minuteur.unref();
    proc.once('exit', () => { clearTimeout(minuteur); resoudre(); });
    try { proc.kill('SIGTERM'); } catch { resoudre(); }
  });
}

function enfantsDe(pid) {
  const r = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) r.push(Number(d));
    } catch {}
  }
  return r;
}

/**
 * Le programme prêt pour les essais qui ne portent pas sur sa mise en route :
 * démarré (mêmes options que `demarrerProgramme`), le coffre d'essai ouvert,
 * la fenêtre à la plus petite taille permise (1024 × 700).
 */
export async function demarrerProgrammeOuvert(options) {
  const p = await demarrerProgramme(options);
  try {
    await p.ouvrirCoffreDEssai();
    await p.dimensionner(1024, 700);
  } catch (e) {
    await p.fermer();
    throw e;
  }
  return p;
}

/**
 * Démarre Xvfb, le pilote et une session sur le programme ; rend un objet de
 * pilotage. Toujours appeler `fermer()` (dans un finally / after).
 * `serveur` (voir serveur.mjs) mène le programme vers le serveur d'essai ;
 * `capacites` s'ajoute aux capacités de la session (pageLoadStrategy…).
 */
export async function demarrerProgramme({ env = {}, dossierDonnees, serveur, capacites = {} } = {}) {
  const donnees = dossierDonnees ?? fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-'));
  fs.mkdirSync(dossierArtefacts, { recursive: true });
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const affichage = await new Promise((resoudre, rejeter) => {
    let t = '';
    xvfb.stdio[3].on('data', (m) => {
      t += m;
      if (t.includes('\n')) resoudre(`:${t.trim()}`);
    });
    xvfb.once('exit', () => rejeter(new Error('Xvfb ne démarre pas')));
  });
  const port = await portLibre();
  const journalPilote = fs.createWriteStream(path.join(dossierArtefacts, `pilote-${port}.log`));
  const pilote = spawn(process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver', [`--port=${port}`, '--host=local'], {
    env: {
      ...process.env, DISPLAY: affichage, GDK_BACKEND: 'x11', WAYLAND_DISPLAY: '', NO_AT_BRIDGE: '1',
      MERIVO_AUTOMATISATION: '1', XDG_DATA_HOME: donnees, ...serveur?.env, ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  pilote.stdout.pipe(journalPilote);
  pilote.stderr.pipe(journalPilote);
  await sonder(
    // Tant que le pilote n'écoute pas, la connexion est refusée : c'est « pas encore ».
    () => requete(port, 'GET', '/status', undefined, 1000).then((e) => e?.ready, () => false),
    { attendu: 'WebKitWebDriver prêt à répondre', delaiMs: 10000 },
  );
  let session;
  const fermer = async () => {
    if (session) {
      try { await requete(port, 'DELETE', `/session/${session}`, undefined, 5000); } catch {}
      session = undefined;
    }
    // Le programme se ferme avec sa session ; celui qui traîne est tué ensuite.
    await sonder(() => !enfantsDe(pilote.pid).length, { delaiMs: 1500 }).catch(() => {});
    for (const pid of enfantsDe(pilote.pid)) { try { process.kill(pid, 'SIGKILL'); } catch {} }
    await terminer(pilote);
    await terminer(xvfb);
    journalPilote.end();
    if (!dossierDonnees) fs.rmSync(donnees, { recursive: true, force: true });
  };
  try {
    const programme = process.env.MERIVO_PROGRAMME_BIN ?? programmeParDefaut;
    const r = await requete(port, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: programme, args: ['--automatisation'] }, ...capacites } },
    }, 20000);
    session = r.sessionId;
  } catch (e) {
    await fermer();
    throw e;
  }
  const s = (chemin) => `/session/${session}${chemin}`;
  const p = {
    affichage, dossierDonnees: donnees,
    requete: (methode, chemin, corps) => requete(port, methode, s(chemin), corps),
    titre: () => requete(port, 'GET', s('/title')),
    url: () => requete(port, 'GET', s('/url')),
    executer: (script, args = []) => requete(port, 'POST', s('/execute/sync'), { script, args }),
    executerAsync: (script, args = []) => requete(port, 'POST', s('/execute/async'), { script, args }),
    /** Navigue dans l'application (routeur côté page, sans recharger). */
    allerA: async (chemin) => {
      await requete(port, 'POST', s('/url'), { url: `merivo://app${chemin}` });
    },
    /**
     * Référence WebDriver de l'élément que désigne `selecteur` (CSS, ou
     * { xpath }), attendu jusqu'à ce qu'il existe — avec `actif`, qu'il ne
     * soit pas désactivé ; avec `pose`, qu'aucune animation ne le fasse
     * encore apparaître — au plus `delaiMs` : la page se met à jour après
     * chaque réponse du cœur, un élément cherché tout de suite peut ne pas
     * y être encore.
     */
    trouver: (selecteur, { delaiMs = DELAI_PAGE_MS, actif = false, pose = false } = {}) => {
      const conditions = [actif && ACTIF, pose && POSE].filter(Boolean);
      const attendu = ['présent', actif && 'actif', pose && 'hors animation'].filter(Boolean).join(', ');
      let vu = 'absent';
      return sonder(async () => {
        let id;
        try {
          id = Object.values(await requete(port, 'POST', s('/element'), strategie(selecteur)))[0];
        } catch (e) {
          if (e.webdriver?.error === 'no such element') return (vu = 'absent', null);
          throw e;
        }
        if (!conditions.length) return id;
        const pret = await p.executer(`const e = arguments[0]; return ${conditions.join(' && ')};`, [{ [REF]: id }]).catch((e) => {
          // Remplacé par la vue entre les deux requêtes : on le recherche.
          if (e.webdriver?.error === 'stale element reference') return false;
          throw e;
        });
        vu = 'présent seulement';
        return pret ? id : null;
      }, {
        attendu: `élément « ${nommer(selecteur)} » ${attendu}`,
        delaiMs,
        decrire: () => vu,
      });
    },
    /**
     * Applique `action(id)` à l'élément désigné, attendu comme par `trouver`.
     * Remplacé par la vue entre la recherche et l'action, ou encore couvert
     * (une fenêtre qui achève de se fermer) : l'action n'a pas eu lieu, on
     * recommence jusqu'au délai.
     */
    surElement: (selecteur, action, { delaiMs = DELAI_PAGE_MS, ...conditions } = {}) => {
      let refus;
      const fin = Date.now() + delaiMs;
      return sonder(async () => {
        const id = await p.trouver(selecteur, { ...conditions, delaiMs: Math.max(0, fin - Date.now()) });
        try {
          return { valeur: await action(id) };
        } catch (e) {
          if (!REESSAYABLES.includes(e.webdriver?.error)) throw e;
          refus = e.message;
          return null;
        }
      }, { attendu: `action sur « ${nommer(selecteur)} »`, delaiMs, decrire: () => refus }).then((r) => r.valeur);
    },
    /** Clic WebDriver (vrai pointeur) sur l'élément, dès qu'il existe et est actif. */
    cliquer: (selecteur, options) =>
      p.surElement(selecteur, (id) => requete(port, 'POST', s(`/element/${id}/click`), {}), { ...options, actif: true }),
    /**
     * Vide un champ puis y tape le texte, au clavier comme l'utilisateur :
     * l'effacement de WebDriver ne passe pas par la frappe, et un champ tenu
     * par la vue garderait son ancienne valeur.
     */
    saisir: async (css, texte) => {
      await p.cliquer(css);
      await requete(port, 'POST', s('/actions'), {
        actions: [{ type: 'key', id: 'clavier', actions: [
          { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'a' }, { type: 'keyUp', value: 'a' },
          { type: 'keyUp', value: '\uE009' }, { type: 'keyDown', value: '\uE003' }, { type: 'keyUp', value: '\uE003' }] }],
      });
      // Frappé touche par touche, chacune suivie du rendu de la vue : un long
      // texte sur une machine chargée prend plus que le délai d'une requête.
      if (texte !== '')
        await p.surElement(css, (id) => requete(port, 'POST', s(`/element/${id}/value`), { text: texte }, 30000 + 200 * texte.length));
    },
    /**
     * Frappe au clavier, comme l'utilisateur : chaque argument est une touche
     * ou un accord ([cles.ctrl, 's'] pour Ctrl+S), enfoncé dans l'ordre puis
     * relâché dans l'ordre inverse ; tout part dans une seule requête, sans
     * pause entre les touches.
     */
    touches: (...accords) =>
      requete(port, 'POST', s('/actions'), {
        actions: [{ type: 'key', id: 'clavier', actions: accords.flatMap((accord) => {
          const liste = Array.isArray(accord) ? accord : [accord];
          return [...liste.map((t) => ({ type: 'keyDown', value: t })), ...[...liste].reverse().map((t) => ({ type: 'keyUp', value: t }))];
        }) }],
      }),
    /**
     * Taille de la fenêtre du programme, en pixels. La page ne la voit
     * qu'après la réponse du pilote : on attend qu'elle l'ait prise, pour que
     * les captures et les mesures qui suivent portent sur la nouvelle taille.
     */
    dimensionner: async (largeur, hauteur) => {
      await requete(port, 'POST', s('/window/rect'), { width: largeur, height: hauteur });
      await p.attendreQue(`return window.innerWidth === ${Number(largeur)}`);
    },
    /** Le texte visible de l'élément, dès qu'il existe et a fini d'apparaître. */
    texte: (css) => p.surElement(css, (id) => requete(port, 'GET', s(`/element/${id}/text`)), { pose: true }),
    /** Attend qu'une condition évaluée dans la page devienne vraie ; rend sa valeur. */
    attendreQue: (script, delaiMs = DELAI_PAGE_MS) =>
      sonder(
        () =>
          p.executer(script).catch((e) => {
            // La page se recharge (allerA) pendant la lecture : pas encore.
            if (e.webdriver?.error === 'no such frame') return null;
            throw e;
          }),
        { attendu: `condition de la page « ${script} »`, delaiMs },
      ),
    /**
     * Constate que le script de la page reste faux pendant `dureeMs` (voir
     * `rienPendant`) : ce qu'il rend de vrai est ce qui est arrivé.
     */
    rienPendant: (dureeMs, script, quoi) => rienPendant(dureeMs, () => p.executer(script), quoi ?? script),
    /**
     * Attend qu'un script de la page rende un élément (pas seulement qu'il
     * existe : qu'il soit celui que le script désigne, p. ex. un bouton par
     * son texte, apparu après une réponse du cœur) ; rend sa référence
     * WebDriver. Un script qui rend null fait attendre.
     */
    attendreElement: (script, { delaiMs = DELAI_PAGE_MS, args = [] } = {}) =>
      sonder(async () => {
        const r = await p.executer(script, args);
        const id = r && typeof r === 'object' ? Object.values(r)[0] : null;
        return typeof id === 'string' ? id : null;
      }, { attendu: `élément désigné par « ${script} »`, delaiMs }),
    /**
     * Clic WebDriver (vrai pointeur) sur l'élément qu'un script désigne, dès
     * qu'il existe et n'est plus désactivé, amené d'abord au milieu de ce qui le fait défiler : au
     * bord, une barre collée (état, pied d'un atelier) recevrait le clic.
     */
    cliquerQuand: async (script, options) => {
      const id = await p.attendreElement(
        `const e = (() => { ${script} })(...arguments); return e && ${ACTIF} ? e : null;`,
        options,
      );
      await requete(port, 'POST', s('/execute/sync'), {
        script: 'arguments[0].scrollIntoView({ block: "center", inline: "center" }); return 1;',
        args: [{ 'element-6066-11e4-a52e-4f735466cecf': id }],
      });
      const ref = { 'element-6066-11e4-a52e-4f735466cecf': id };
      try {
        return await requete(port, 'POST', s(`/element/${id}/click`), {});
      } catch (e) {
        // Ce qui a reçu le clic à sa place, pour le dire.
        const dessus = await p.executer(`const r = arguments[0].getBoundingClientRect();
          const d = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
          return d ? d.outerHTML.slice(0, 200) : null;`, [ref]).catch(() => null);
        throw new Error(`${e.message} ; sous le pointeur : ${dessus}`);
      }
    },
    /**
     * Clic de la page (`element.click()`, sans pointeur) sur l'élément qu'un
     * script désigne, dès qu'il existe et n'est plus désactivé : pour ce
     * qu'un vrai pointeur n'atteint pas à coup sûr (sous une barre collée,
     * hors de la vue défilée).
     */
    activerQuand: (script, { delaiMs = DELAI_PAGE_MS, args = [] } = {}) => {
      let vu;
      // Cherché, vérifié et cliqué dans le même script : la vue ne peut pas
      // le remplacer entre-temps.
      return sonder(async () => {
        vu = await p.executer(`const e = (() => { ${script} })(...arguments);
          if (!e) return 'absent';
          if (!(${ACTIF})) return 'désactivé';
          e.click();
          return true;`, args);
        return vu === true;
      }, { attendu: `élément à cliquer désigné par « ${script} »`, delaiMs, decrire: () => vu });
    },
    /**
     * Note dans la page chaque commande envoyée au cœur et, une fois là, sa
     * réponse (`reponse` ou `rejet`), sans rien changer à ce que la vue
     * reçoit : un test y lit ce que la vue a demandé (une saisie validée, ou
     * aucune) et attend la réponse au lieu d'un délai. Un rechargement de la
     * page l'efface.
     */
    espionnerPont: () =>
      p.executer(`const g = window.webkit.messageHandlers.merivo;
        if (!window.__appelsPont) {
          window.__appelsPont = [];
          // WebKit ne garde l'objet du gestionnaire que tant qu'on le tient :
          // relâché, il en refait un neuf, sans l'espion.
          window.__gestionnaireEspionne = g;
          const envoyer = g.postMessage.bind(g);
          g.postMessage = (texte) => {
            let appel = null;
            try { appel = JSON.parse(texte); window.__appelsPont.push(appel); } catch {}
            const reponse = envoyer(texte);
            reponse.then((r) => { if (appel) { try { appel.reponse = JSON.parse(r); } catch { appel.reponse = r; } } },
              (e) => { if (appel) appel.rejet = String(e); });
            return reponse;
          };
        }
        window.__appelsPont.length = 0;
        return 1;`),
    /**
     * Garde de côté les événements `nom` que le cœur pousse vers la page,
     * comme un cœur lent à répondre : l'état qu'ils terminent (un calcul en
     * cours…) reste à l'écran le temps de l'examiner. `relacherEvenements`
     * les livre, dans l'ordre.
     */
    retenirEvenements: (nom) =>
      p.executer(`const recevoir = window.__merivoRecevoir, retenu = arguments[0];
        window.__evenementsRetenus = [];
        window.__relacherEvenements = () => {
          window.__merivoRecevoir = recevoir;
          for (const m of window.__evenementsRetenus.splice(0)) recevoir(m);
        };
        window.__merivoRecevoir = (message) => {
          let e = null;
          try { e = JSON.parse(message).evenement; } catch {}
          if (e === retenu) window.__evenementsRetenus.push(message);
          else recevoir(message);
        };
        return 1;`, [nom]),
    relacherEvenements: () => p.executer('window.__relacherEvenements?.(); return 1;'),
    /**
     * Retient les réponses du cœur aux commandes nommées, comme un cœur lent
     * à répondre : la commande part, sa réponse n'arrive à la page qu'à
     * `relacherReponses`, dans l'ordre. L'utilisateur qui passe d'un champ à
     * l'autre plus vite que le cœur ne répond se rejoue ainsi à coup sûr.
     */
    retenirReponses: (commandes) =>
      p.executer(`const g = window.webkit.messageHandlers.merivo;
        // Tenu, comme pour l'espion : relâché, WebKit referait un gestionnaire neuf.
        window.__gestionnaireRetenu = g;
        const envoyer = g.postMessage.bind(g);
        const retenues = arguments[0];
        const enAttente = [];
        window.__relacherReponses = () => {
          g.postMessage = envoyer;
          for (const f of enAttente.splice(0)) f();
        };
        g.postMessage = (texte) => {
          let commande = null;
          try { commande = JSON.parse(texte).commande; } catch {}
          const reponse = envoyer(texte);
          if (!retenues.includes(commande)) return reponse;
          return new Promise((tenir, rompre) => enAttente.push(() => reponse.then(tenir, rompre)));
        };
        return 1;`, [commandes]),
    relacherReponses: () => p.executer('window.__relacherReponses?.(); return 1;'),
    /** Les commandes notées depuis `espionnerPont` (celles d'un nom seulement, s'il est donné). */
    appelsPont: (commande) =>
      p.executer('return (window.__appelsPont ?? []).filter((a) => !arguments[0] || a.commande === arguments[0])', [commande ?? null]),
    /**
     * Pour les tests qui ne portent pas sur la mise en route : un coffre créé
     * et ouvert avec une clé, l'avis de partage lu, puis la page rechargée. Sans cela, un dossier
     * de données neuf ouvre les paramètres par-dessus l'interface à chaque
     * chargement de page (`allerA` recharge la page).
     */
    ouvrirCoffreDEssai: async () => {
      await p.appelerPont('coffre.creer', { motDePasse: 'mot de passe d’essai' });
      await p.appelerPont('coffre.cleAcces.definir', { valeur: 'tavik_CLEDESSAIDUBOUTENBOUT1234' });
      // L'avis de partage, lu : il couvrirait sinon chaque page.
      await p.appelerPont('partage.lireAvis');
      await p.allerA('/');
      await p.attendreQue('return !!document.querySelector("[data-page=accueil]")');
    },
    /** Appelle une commande du cœur par le pont, comme la vue le fait. */
    appelerPont: (commande, args = {}) =>
      p.executerAsync(
        `const [c, a, fini] = arguments;
         window.webkit.messageHandlers.merivo.postMessage(JSON.stringify({commande: c, args: a}))
           .then((r) => fini(JSON.parse(r)), (e) => fini({rejet: String(e)}));`,
        [commande, args],
      ),
    /** Appel du pont qui doit réussir : rend sa valeur, ou échoue avec la réponse du cœur. */
    appelerOk: async (commande, args = {}) => {
      const r = await p.appelerPont(commande, args);
      if (!(r && 'ok' in r)) throw new Error(`${commande} : ${JSON.stringify(r).slice(0, 300)}`);
      return r.ok;
    },
    /**
     * Relit `commande` jusqu'à ce que `condition` tienne ; `decrire` dit ce
     * que montrait la dernière lecture quand le délai est passé.
     */
    attendreEtat: (commande, condition, { delaiMs = 60000, pasMs = 100, decrire = (e) => JSON.stringify(e).slice(0, 400), args = {} } = {}) => {
      let e;
      return sonder(async () => (condition((e = await p.appelerOk(commande, args))) ? e : null), {
        attendu: `état de « ${commande} »`, delaiMs, pasMs, decrire: () => decrire(e),
      });
    },
    /** Passe au thème `valeur` (« light » ou « dark ») par les préférences, et attend que la page l'ait pris. */
    theme: async (valeur) => {
      await p.appelerOk('preferences.definir', { cle: 'theme', valeur });
      const autre = valeur === 'dark' ? 'light' : 'dark';
      await p.attendreQue(
        `const c = document.documentElement.classList; return c.contains(${JSON.stringify(valeur)}) && !c.contains(${JSON.stringify(autre)})`,
      );
    },
    /** Captures `nom-clair` puis `nom-sombre` de ce qui est à l'écran ; la page revient ensuite au clair. */
    capturesDeuxThemes: async (nom) => {
      for (const [t, suffixe] of [['light', 'clair'], ['dark', 'sombre']]) {
        await p.theme(t);
        await p.capture(`${nom}-${suffixe}`);
      }
      await p.theme('light');
    },
    /** Capture d'écran PNG (après deux images d'animation) ; rend le chemin. */
    capture: async (nom) => {
      // Sans composition des calques (machine sans processeur graphique),
      // WebKit ne rend la capture qu'au dessin suivant de la page : une page
      // immobile la faisait attendre sans fin. Un point transparent, hors du
      // corps de la page (que les essais observent), change de couleur toutes
      // les 50 ms le temps de la capture ; rien de visible n'est dessiné.
      await p.executerAsync(`const f = arguments[0];
        const d = document.createElement("div");
        d.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:rgba(0,0,0,0)";
        document.documentElement.append(d);
        let n = 0;
        window.__relanceDessin = { d, minuterie: setInterval(() => { d.style.background = ++n % 2 ? "rgba(255,255,255,0)" : "rgba(0,0,0,0)"; }, 50) };
        requestAnimationFrame(() => requestAnimationFrame(() => f()));`);
      let b64;
      try {
        b64 = await requete(port, 'GET', s('/screenshot'));
      } finally {
        await p.executer('const r = window.__relanceDessin; if (r) { clearInterval(r.minuterie); r.d.remove(); delete window.__relanceDessin; } return 1;');
      }
      const fichier = path.join(dossierArtefacts, `${nom}.png`);
      fs.writeFileSync(fichier, Buffer.from(b64, 'base64'));
      return fichier;
    },
    fermer,
  };
  return p;
}
