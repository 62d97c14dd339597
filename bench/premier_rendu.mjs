// Mesure de bout en bout sur le vrai programme (pas un test : rien n'y est
// jugé, les chiffres sont imprimés) :
//   - F9 → résultat posé : de la touche F9 sur la synthèse d'une étude périmée
//     à la première image calme (ni changement de la page ni animation ou
//     transition CSS en cours) après la dernière qui ne l'était pas ; et
//     F9 → résultat dans la page (premier changement qui le montre frais) ;
//   - aperçu du rapport : premier aperçu après l'ouverture de l'atelier (le
//     compilateur part de rien), puis les suivants après une section
//     basculée ; temps pris entre le départ de la compilation (fin de
//     l'attente de 400 ms) et les pages toutes dessinées ;
//   - mémoire : PSS additionnée des processus du programme (cœur, processus
//     web et réseau, compilateur en veille), atelier fermé puis aperçu ouvert.
// Chaque tour démarre un programme neuf. Médiane et minimum de chaque mesure
// sur tous les tours, avec la charge de la machine.
//
//   node bench/premier_rendu.mjs [tours=5]
// (programme : build/merivo3, ou MERIVO_BUILD / MERIVO_PROGRAMME_BIN comme
// pour les essais de bout en bout)
import fs from 'node:fs';
import os from 'node:os';
import { demarrerProgramme } from '../tests/e2e/lib/pilote.mjs';

const tours = Number(process.argv[2] ?? 5);
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
const chargeMachine = () => os.loadavg().map((x) => x.toFixed(2)).join(' ');

// Processus descendants d'un processus, lui compris.
function descendance(racine) {
  const parents = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parents.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const r = [racine];
  for (let i = 0; i < r.length; i++) for (const [pid, ppid] of parents) if (ppid === r[i]) r.push(pid);
  return r;
}

function pss(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

function nomDe(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean).map((x) => x.split('/').pop()).slice(0, 2).join(' ');
  } catch {
    return '?';
  }
}

// Le programme : l'enfant du pilote dont l'exécutable est merivo3.
function processusProgramme() {
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      if (fs.readlinkSync(`/proc/${d}/exe`).endsWith('/merivo3') && fs.readFileSync(`/proc/${d}/environ`, 'utf8').includes(`MERIVO_MESURE=${process.pid}`))
        return Number(d);
    } catch {}
  }
  return null;
}

// Le compilateur en veille de ce tour : détaché du programme, il n'en
// descend plus ; il hérite de son environnement (MERIVO_MESURE), comme le
// pilote et l'affichage, que l'on ne compte pas.
function veilleDuTour() {
  const r = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      if (
        fs.readFileSync(`/proc/${d}/cmdline`, 'utf8').split('\0').some((a) => a.endsWith('/typst.mjs')) &&
        fs.readFileSync(`/proc/${d}/environ`, 'utf8').split('\0').includes(`MERIVO_MESURE=${process.pid}`)
      )
        r.push(Number(d));
    } catch {}
  }
  return r;
}

function memoire() {
  const pid = processusProgramme();
  if (!pid) return { total: NaN, detail: '' };
  const pids = [...new Set([...descendance(pid), ...veilleDuTour()])];
  const parts = pids.map((x) => [nomDe(x), pss(x)]);
  return { total: parts.reduce((s, [, v]) => s + v, 0), detail: parts.map(([n, v]) => `${n} ${v.toFixed(0)}`).join(', ') };
}

const mesures = { f9: [], f9Donnees: [], apercuPremier: [], apercuSuivant: [], memoireSans: [], memoireApercu: [] };

async function tour(numero) {
  const p = await demarrerProgramme({ env: { MERIVO_MESURE: String(process.pid) } });
  try {
    const ok = (commande, args = {}) => p.appelerOk(commande, args);
    const attendreEtat = (condition) => p.attendreEtat('parcours.etat', condition, { delaiMs: 120000 });
    await p.ouvrirCoffreDEssai();
    await p.dimensionner(1024, 700);
    await ok('parcours.modifier', { chemin: 'ressource.sousPrefecture', valeur: { pcode: 'GN00100101', calee: true } });
    const choix = await ok('parcours.modifier', {
      chemin: 'site',
      valeur: { nom: 'Boffa Centre', latitudeDeg: 10.1941, longitudeDeg: -14.1287 },
    });
    await attendreEtat((x) => x.ressource.sertLeSite && x.revision > choix.revision);
    const menages = [1, 1, 1, 1, 1, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 14, 16, 15, 12, 8, 4];
    const charge = (kwh) => ok('parcours.modifier', { chemin: 'charge.postes', valeur: [{ nom: 'Ménages', energieJourKwh: kwh, profil24: menages }] });
    await charge(150);
    await ok('parcours.calculer');
    await attendreEtat((x) => !x.calcul.enCours);
    await p.allerA('/parcours');
    await p.attendreQue('return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Rapport")', 30000);
    await p.executer(`[...document.querySelectorAll("nav ol button")].find((b) => b.textContent === "Synthèse").click(); return 1;`);
    await p.attendreQue('return !!document.querySelector("[data-vue=synthese]")', 30000);

    // Suivi dans la page, image par image après la touche : une image est
    // « occupée » quand la page a changé depuis la précédente ou qu'une
    // animation ou une transition CSS tourne encore. Posé : la première image
    // calme après la dernière occupée. Données : le premier changement qui
    // montre le résultat frais.
    await p.executer(`
      const m = (window.__mesure = { touche: null, pose: null, donnees: null, fini: false, change: false });
      new MutationObserver(() => {
        m.change = true;
        if (m.touche !== null && m.donnees === null && document.querySelector("[data-resultats]")?.dataset.fraicheur === "frais")
          m.donnees = performance.now();
      }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      document.addEventListener("keydown", (e) => {
        if (e.key !== "F9") return;
        const debut = (m.touche = performance.now());
        Object.assign(m, { pose: null, donnees: null, fini: false, change: false });
        const image = (t) => {
          const occupee = m.change || document.getAnimations().some((a) => a.playState === "running");
          m.change = false;
          if (occupee) m.pose = null;
          else if (m.pose === null) m.pose = t;
          if (t - debut < 3000) requestAnimationFrame(image);
          else m.fini = true;
        };
        requestAnimationFrame(image);
      }, true);
      return 1;`);
    for (let i = 0; i < 5; i++) {
      // Une charge changée périme le résultat ; F9 le remplace.
      await charge(150 + ((i + numero) % 2 ? 1 : 2));
      await attendreEtat((x) => x.resultat?.fraicheur === 'perime');
      await attendre(600);
      await p.requete('POST', '/actions', {
        actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: '\uE039' }, { type: 'keyUp', value: '\uE039' }] }],
      });
      await p.attendreQue('return window.__mesure.fini && window.__mesure.pose !== null', 60000);
      const m = await p.executer('return window.__mesure');
      if (m.donnees === null) throw new Error('F9 : le résultat frais ne s’est jamais montré');
      mesures.f9.push(m.pose - m.touche);
      mesures.f9Donnees.push(m.donnees - m.touche);
    }

    await attendre(1000);
    const sans = memoire();
    mesures.memoireSans.push(sans.total);

    // L'atelier : la génération change quand la compilation part.
    await p.executer(`
      const a = (window.__apercu = { departs: [] });
      new MutationObserver((liste) => {
        for (const r of liste)
          if (r.type === "attributes" && r.attributeName === "data-generation") a.departs.push(performance.now());
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-generation"] });
      [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Rapport").click();
      return 1;`);
    const sources = () => p.executer('return [...document.querySelectorAll("[data-page-apercu]")].map((i) => i.src).join(" ")');
    // Prêt : la compilation n° n est partie, ses pages (autres que celles
    // d'avant) sont toutes dessinées ; rend le temps depuis son départ, à la
    // lecture qui l'a vu (50 ms près, par excès).
    const pret = (n, avant) =>
      p.attendreQue(
        `const a = document.querySelector("[data-apercu]");
         const pages = [...document.querySelectorAll("[data-page-apercu]")];
         if (!a || window.__apercu.departs.length < ${n} || pages.length === 0 ||
             pages.map((i) => i.src).join(" ") === arguments[0] || !pages.every((i) => i.complete && i.naturalWidth > 0)) return null;
         return performance.now() - window.__apercu.departs[${n} - 1];`.replace('arguments[0]', JSON.stringify(avant)),
        120000,
      );
    mesures.apercuPremier.push(await pret(1, ''));
    await attendre(1500);
    for (let n = 2; n <= 4; n++) {
      const avant = await sources();
      // Une section basculée : le rapport change, une nouvelle compilation part 400 ms plus tard.
      await p.executer(`document.querySelectorAll("[data-brique] input[type=checkbox]")[${n}].click(); return 1;`);
      mesures.apercuSuivant.push(await pret(n, avant));
      await attendre(1000);
    }
    await attendre(1500);
    const avec = memoire();
    mesures.memoireApercu.push(avec.total);
    console.log(`tour ${numero} : charge ${chargeMachine()} ; mémoire ${sans.total.toFixed(0)} → ${avec.total.toFixed(0)} Mo (${avec.detail})`);
  } finally {
    await p.fermer();
  }
}

const mediane = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

console.log(`charge au départ : ${chargeMachine()} (${os.cpus().length} processeurs)`);
for (let i = 1; i <= tours; i++) await tour(i);
const ligne = (nom, v, unite) =>
  console.log(`${nom.padEnd(34)} médiane ${mediane(v).toFixed(0).padStart(5)} ${unite}, min ${Math.min(...v).toFixed(0).padStart(5)} ${unite} (${v.length} mesures)`);
ligne('F9 → résultat dans la page', mesures.f9Donnees, 'ms');
ligne('F9 → résultat posé', mesures.f9, 'ms');
ligne('aperçu, premier', mesures.apercuPremier, 'ms');
ligne('aperçu, suivants', mesures.apercuSuivant, 'ms');
ligne('mémoire, étude calculée', mesures.memoireSans, 'Mo');
ligne('mémoire, aperçu ouvert', mesures.memoireApercu, 'Mo');
console.log(`charge à la fin : ${chargeMachine()}`);
