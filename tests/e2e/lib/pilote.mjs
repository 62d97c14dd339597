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

const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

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
  for (let i = 0; ; i++) {
    try { if ((await requete(port, 'GET', '/status', undefined, 1000))?.ready) break; } catch {}
    if (i > 100) throw new Error('WebKitWebDriver ne répond pas');
    await attendre(50);
  }
  let session;
  const fermer = async () => {
    if (session) {
      try { await requete(port, 'DELETE', `/session/${session}`, undefined, 5000); } catch {}
      session = undefined;
    }
    for (let i = 0; i < 30 && enfantsDe(pilote.pid).length; i++) await attendre(50);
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
    trouver: async (css) => {
      const r = await requete(port, 'POST', s('/element'), { using: 'css selector', value: css });
      return Object.values(r)[0];
    },
    cliquer: async (css) => requete(port, 'POST', s(`/element/${await p.trouver(css)}/click`), {}),
    /**
     * Vide un champ puis y tape le texte, au clavier comme l'utilisateur :
     * l'effacement de WebDriver ne passe pas par la frappe, et un champ tenu
     * par la vue garderait son ancienne valeur.
     */
    saisir: async (css, texte) => {
      const id = await p.trouver(css);
      await requete(port, 'POST', s(`/element/${id}/click`), {});
      await requete(port, 'POST', s('/actions'), {
        actions: [{ type: 'key', id: 'clavier', actions: [
          { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'a' }, { type: 'keyUp', value: 'a' },
          { type: 'keyUp', value: '\uE009' }, { type: 'keyDown', value: '\uE003' }, { type: 'keyUp', value: '\uE003' }] }],
      });
      if (texte !== '') await requete(port, 'POST', s(`/element/${id}/value`), { text: texte });
    },
    /** Taille de la fenêtre du programme, en pixels. */
    dimensionner: (largeur, hauteur) => requete(port, 'POST', s('/window/rect'), { width: largeur, height: hauteur }),
    texte: async (css) => requete(port, 'GET', s(`/element/${await p.trouver(css)}/text`)),
    /** Attend qu'une condition évaluée dans la page devienne vraie. */
    attendreQue: async (script, delaiMs = 10000) => {
      const fin = Date.now() + delaiMs;
      for (;;) {
        const v = await p.executer(script);
        if (v) return v;
        if (Date.now() > fin) throw new Error(`condition jamais vraie : ${script}`);
        await attendre(50);
      }
    },
    /**
     * Attend qu'un script de la page rende un élément (pas seulement qu'il
     * existe : qu'il soit celui que le script désigne, p. ex. un bouton par
     * son texte, apparu après une réponse du cœur) ; rend sa référence
     * WebDriver. Un script qui rend null fait attendre.
     */
    attendreElement: async (script, { delaiMs = 10000, args = [] } = {}) => {
      const fin = Date.now() + delaiMs;
      for (;;) {
        const r = await p.executer(script, args);
        if (r && typeof r === 'object') {
          const id = Object.values(r)[0];
          if (typeof id === 'string') return id;
        }
        if (Date.now() > fin) throw new Error(`élément jamais trouvé : ${script}`);
        await attendre(50);
      }
    },
    /**
     * Clic WebDriver (vrai pointeur) sur l'élément qu'un script désigne, dès
     * qu'il existe, amené d'abord au milieu de ce qui le fait défiler : au
     * bord, une barre collée (état, pied d'un atelier) recevrait le clic.
     */
    cliquerQuand: async (script, options) => {
      const id = await p.attendreElement(script, options);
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
    attendreEtat: async (commande, condition, { delaiMs = 60000, pasMs = 100, decrire = (e) => JSON.stringify(e).slice(0, 400), args = {} } = {}) => {
      const fin = Date.now() + delaiMs;
      for (;;) {
        const e = await p.appelerOk(commande, args);
        if (condition(e)) return e;
        if (Date.now() > fin) throw new Error(`état jamais atteint : ${decrire(e)}`);
        await attendre(pasMs);
      }
    },
    /** Capture d'écran PNG (après deux images d'animation) ; rend le chemin. */
    capture: async (nom) => {
      await p.executerAsync('const f = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => f()));');
      const b64 = await requete(port, 'GET', s('/screenshot'));
      const fichier = path.join(dossierArtefacts, `${nom}.png`);
      fs.writeFileSync(fichier, Buffer.from(b64, 'base64'));
      return fichier;
    },
    fermer,
  };
  return p;
}
