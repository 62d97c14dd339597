import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cles, demarrerProgramme, sonder } from '../lib/pilote.mjs';

// Un dossier où plus rien ne s'écrit : root passe outre les droits, pas
// l'attribut immuable.
function figer(dossier, fige) {
  if (process.getuid?.() === 0) execFileSync('chattr', [fige ? '+i' : '-i', dossier]);
  else fs.chmodSync(dossier, fige ? 0o555 : 0o755);
}

// Le cadre sur la vraie page de l'étude de mini-réseau : ses actions (Ctrl+S,
// F9, menus), ses questions et ses notifications viennent de ce que fait
// l'étude (enregistrer, calculer, repartir de zéro).

describe('cadre de l’application', () => {
  let p;
  const etudes = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-cadre-'));

  const focaliser = (css) => p.executer(`document.querySelector(arguments[0]).focus(); return true;`, [css]);
  const actif = () => p.executer('const a = document.activeElement; return a ? (a.getAttribute("data-slot") || a.tagName) + "|" + a.textContent.trim() : null;');
  const entreesMenu = () =>
    p.executer(`return [...document.querySelectorAll('[data-slot=menubar-content] [role^=menuitem]')]
      .map((e) => e.textContent.replace(/(Ctrl\\+.|F9|Alt\\+F4|\\?)$/, '').trim() + (e.hasAttribute('data-disabled') ? ' [inactif]' : ''));`);
  const ouvrirMenu = async (titre) => {
    await p.executer(`[...document.querySelectorAll('[data-slot=menubar-trigger]')].find((e) => e.textContent === arguments[0]).focus(); return 1;`, [titre]);
    await p.touches(cles.entree);
    // Ouvert au clavier, le menu prend le focus : les flèches qui suivent s'y appliquent.
    await p.attendreQue('return !!document.activeElement?.closest("[data-slot=menubar-content]")');
  };
  // Le sous-menu « Nouvelle étude » du menu Fichier, au clavier : chaque touche
  // attend que la précédente ait porté (le focus), sinon une machine chargée
  // envoie la flèche avant que le menu ait pris le focus.
  const ouvrirSousMenuNouvelle = async () => {
    await ouvrirMenu('Fichier');
    await p.touches(cles.bas);
    await p.attendreQue('return document.activeElement?.textContent.startsWith("Nouvelle étude")');
    await p.touches(cles.droite);
    await p.attendreQue('return !!document.querySelector("[data-slot=menubar-sub-content]")');
  };
  const fermerMenus = async () => {
    // Un Échap par niveau ouvert (sous-menu, puis menu), chacun attendu
    // refermé avant le suivant : une touche de trop irait à la page.
    const ouverts = 'return document.querySelectorAll("[data-slot=menubar-content], [data-slot=menubar-sub-content]").length';
    for (let n; (n = await p.executer(ouverts)) > 0;) {
      await p.touches(cles.echap);
      await p.attendreQue(`${ouverts} < ${n}`);
    }
  };

  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const titresNotifications = () =>
    p.executer('return [...document.querySelectorAll("[data-slot=notification]")].map((n) => n.firstChild.nextSibling.firstChild.textContent)');
  // Le nom de l'étude tenue, que dit la notification d'un enregistrement réussi.
  let nomEtude = 'Boffa Centre';
  const enregistree = () => `Étude ${nomEtude} enregistrée`;
  const echec = 'L\'enregistrement de l\'étude a échoué.';
  /**
   * Ctrl+S, puis la notification qu'il doit laisser. Chaque notification
   * posée est notée à son arrivée : sur une machine chargée, un succès
   * (effacé après 4,5 s) pourrait passer entre deux lectures.
   */
  const enregistrer = async (titre) => {
    await p.executer(`if (!window.__notificationsVues) {
        window.__notificationsVues = [];
        new MutationObserver((changements) => {
          for (const c of changements) for (const n of c.addedNodes)
            if (n.nodeType === 1) for (const e of [n, ...n.querySelectorAll('[data-slot=notification]')])
              if (e.matches('[data-slot=notification]')) window.__notificationsVues.push(e.firstChild.nextSibling.firstChild.textContent);
        }).observe(document.body, { childList: true, subtree: true });
      }
      window.__notificationsVues.length = 0;
      return 1;`);
    await p.espionnerPont();
    await p.touches([cles.ctrl, 's']);
    try {
      await p.attendreQue(`return window.__notificationsVues.includes(${JSON.stringify(titre)})`, 30000);
    } catch (e) {
      const vues = await p.executer('return window.__notificationsVues');
      throw new Error(`${e.message} ; notifications vues : ${JSON.stringify(vues)} ; réponses : ${JSON.stringify(await p.appelsPont('etudes.enregistrer'))}`);
    }
  };
  const fermerNotifications = async () => {
    // Une à une, chacune attendue fermée ; un succès peut s'effacer seul entre-temps.
    const nombre = 'return document.querySelectorAll("[data-slot=notification]").length';
    for (let n; (n = await p.executer(nombre)) > 0;) {
      await p.executer('document.querySelector("[data-slot=notification] button")?.click(); return 1;');
      await p.attendreQue(`${nombre} < ${n}`);
    }
  };

  // La balise racine de la page telle que le cœur la sert maintenant.
  const racineServie = () => p.executer('return fetch("/").then((r) => r.text()).then((t) => t.match(/<html[^>]*>/)[0])');

  before(async () => {
    p = await demarrerProgramme();
    await p.ouvrirCoffreDEssai();
  });
  after(async () => {
    try { figer(etudes, false); } catch {}
    await p?.fermer();
    fs.rmSync(etudes, { recursive: true, force: true });
  });

  it('montre le bandeau dans ses couleurs, malgré la politique de sécurité du contenu', async () => {
    const c = await p.executer(`return [getComputedStyle(document.querySelector('header')).backgroundColor,
      getComputedStyle(document.body).backgroundColor, document.documentElement.className]`);
    assert.deepEqual(c, ['rgb(31, 51, 82)', 'rgb(236, 238, 241)', 'light']);
    await p.capture('cadre-clair');
  });

  // Une commande qui devient indisponible se grise en fondu comme le reste :
  // ni l'opacité ni le filtre ne sautent.
  it('les surfaces interactives glissent couleurs, ombre, opacité et filtre en 0,12 s', async () => {
    const transitions = await p.executer(`const boite = document.body.appendChild(document.createElement('div'));
      boite.innerHTML = '<button></button><a href="#x">a</a><input><select></select><textarea></textarea><div role="button"></div><details><summary>s</summary></details>';
      const r = [...boite.querySelectorAll('button, a, input, select, textarea, [role=button], summary')]
        .map((e) => { const c = getComputedStyle(e); return [e.outerHTML.slice(0, 20), c.transitionProperty, c.transitionDuration]; });
      boite.remove();
      return r;`);
    assert.equal(transitions.length, 7);
    for (const [nom, proprietes, duree] of transitions) {
      assert.deepEqual(proprietes.split(', '), ['background-color', 'color', 'border-color', 'box-shadow', 'opacity', 'filter'], nom);
      assert.equal(duree, '0.12s', nom);
    }
  });

  it('sur l’accueil, les entrées sans action sont grisées et les raccourcis ne font rien', async () => {
    await ouvrirMenu('Fichier');
    assert.deepEqual(await entreesMenu(), [
      'Accueil', 'Nouvelle étude', 'Enregistrer [inactif]', 'Dossier d\'études…', 'Paramètres…', 'Quitter',
    ]);
    // Flèche à droite : le menu suivant, au clavier seul.
    await p.touches(cles.droite);
    await p.attendreQue(`return document.querySelector('[data-slot=menubar-content] [role=menuitem]')?.textContent.startsWith('Calculer')`);
    assert.deepEqual(await entreesMenu(), ['Calculer [inactif]', 'Rapport PDF… [inactif]']);
    await fermerMenus();
    await p.touches([cles.ctrl, 's'], cles.f9);
    await p.rienPendant(300, 'return document.querySelectorAll("[data-slot=notification], [role=dialog], [role=alertdialog]").length',
      'notification ou fenêtre après Ctrl+S et F9 sur l’accueil');
  });

  it('le fil d’Ariane nomme l’écran, et garde le cadre sur un chemin inconnu', async () => {
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours]")');
    assert.equal(await p.texte('nav[aria-label=Emplacement] [data-fil=ecran]'), 'Mini-réseau');
    await ouvrirSousMenuNouvelle();
    await p.capture('cadre-clair-menu');
    await fermerMenus();
    // Un chemin inconnu, et ceux des anciennes pages d'essai : aucune page ne leur répond.
    for (const chemin of ['/ailleurs', '/essai-etude', '/essai-figures', '/essai-resultats']) {
      await p.allerA(chemin);
      await p.attendreQue('return !!document.querySelector("[data-ecran=introuvable]") && !!document.querySelector("nav[aria-label=Emplacement] [data-fil=ecran]")');
      assert.equal(await p.executer('return document.querySelector("[data-page]")'), null, chemin);
      assert.equal(await p.texte('nav[aria-label=Emplacement] [data-fil=ecran]'), '', chemin);
      assert.equal(await p.texte('[data-ecran=introuvable] h1'), 'Cet écran n’existe pas.', chemin);
    }
    await p.cliquer('nav[aria-label=Emplacement] button');
    await p.attendreQue('return !!document.querySelector("[data-page=accueil]")');
    assert.equal(await p.executer('return document.querySelector("nav[aria-label=Emplacement] button").getAttribute("aria-current")'), 'page');
  });

  it('Ctrl+S et F9 agissent sur la valeur que l’on vient de taper', async () => {
    // Une étude complète (Boffa, une charge) ouverte sur sa charge, et un
    // dossier d'études : le champ de l'énergie valide en perdant le focus.
    await ok('essai.repondreDialogue', { chemin: etudes });
    assert.equal(await ok('etudes.changerDossier'), etudes);
    await ok('parcours.intention', { nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
    await ok('parcours.intention', { nom: 'ajouterPoste', args: { type: 'menages' } });
    await ok('parcours.modifier', { chemin: 'charge.postes[0].energieJourKwh', valeur: 200 });
    await ok('parcours.intention', { nom: 'choisirEtape', args: { etape: 'charge' } });
    await p.attendreEtat('parcours.etat', (e) => e.ressource.sertLeSite);
    await p.allerA('/parcours');
    const champ = '[data-etape=charge] input[aria-label="Énergie Ménages"]';
    await p.attendreQue(`return !!document.querySelector('${champ}')`);
    await ouvrirMenu('Fichier');
    assert.ok((await entreesMenu()).includes('Enregistrer'));
    await fermerMenus();
    assert.equal(await p.texte('header button[title="Enregistrer (Ctrl+S)"]'), 'Enregistrer');

    // Ctrl+S, le focus encore dans le champ : le fichier écrit tient la valeur tapée.
    await p.executer(`document.querySelector('${champ}').focus(); return 1;`);
    await p.touches([cles.ctrl, 'a'], cles.retour);
    await p.requete('POST', `/element/${await p.trouver(champ)}/value`, { text: '12' });
    await enregistrer(enregistree());
    const fichiers = fs.readdirSync(etudes);
    assert.equal(fichiers.length, 1);
    assert.equal(JSON.parse(fs.readFileSync(path.join(etudes, fichiers[0]), 'utf8')).surface.charge.postes[0].energieJourKwh, 12);

    // F9 de même : le calcul part de la valeur tapée, et son résultat lui répond.
    // (Relu après sa validation, le champ montre « 12,0 » : on retape tout.)
    await p.executer(`document.querySelector('${champ}').focus(); return 1;`);
    await p.touches([cles.ctrl, 'a'], cles.retour);
    await p.requete('POST', `/element/${await p.trouver(champ)}/value`, { text: '125' });
    await p.touches(cles.f9);
    const e = await p.attendreEtat('parcours.etat', (x) => x.calcul.numero > 0 && !x.calcul.enCours, { delaiMs: 120000 });
    assert.equal(e.etude.charge.postes[0].energieJourKwh, 125);
    assert.equal(e.calcul.derniereIssue, 'pose');
    assert.equal(e.resultat.fraicheur, 'frais');
    await p.attendreQue('return !!document.querySelector("[data-etape=resultats] [data-resultats]")', 30000);
    await fermerNotifications();

    // Occupée, ou l'atelier du rapport ouvert : F9 ne fait rien et le menu grise « Calculer ».
    const nAvant = (await ok('parcours.etat')).calcul.numero;
    for (const etat of ['occupee', 'atelier']) {
      if (etat === 'occupee') {
        // La fin du calcul retenue : la page reste « Calcul en cours… ».
        await p.retenirEvenements('etude.changement');
        await p.touches(cles.f9);
        await p.attendreQue('return !!document.querySelector("[data-calcul-en-cours]")', 30000);
      } else {
        await p.relacherEvenements();
        await p.attendreQue('return !document.querySelector("[data-calcul-en-cours]") && document.querySelectorAll("[data-pied-rail] button").length === 2', 120000);
        await p.cliquerQuand('return [...document.querySelectorAll("[data-pied-rail] button")].find((b) => b.textContent === "Rapport") ?? null');
        await p.attendreQue('return !!document.querySelector("[data-page=atelier-rapport]")', 30000);
      }
      await p.espionnerPont();
      await p.touches(cles.f9);
      await ouvrirMenu('Étude');
      assert.deepEqual(await entreesMenu(), ['Calculer [inactif]', 'Rapport PDF… [inactif]'], etat);
      await fermerMenus();
      assert.deepEqual((await p.appelsPont()).filter((a) => /^parcours\.(calculer|etat)$/.test(a.commande)), [], etat);
    }
    // Un seul calcul de plus : celui lancé avant de retenir sa fin.
    assert.equal((await p.attendreEtat('parcours.etat', (x) => !x.calcul.enCours)).calcul.numero, nAvant + 1);
    await p.touches(cles.echap);
    await p.allerA('/');
    await p.attendreQue('return !!document.querySelector("[data-page=accueil]")');
  });

  it('« ? » tapé dans un champ reste un « ? » ; ailleurs il ouvre les raccourcis ; Ctrl+K ouvre la palette', async () => {
    await p.executer(`const c = document.createElement('textarea'); c.id = 'texte-essai'; document.body.append(c); return 1;`);
    await p.requete('POST', `/element/${await p.trouver('#texte-essai')}/value`, { text: 'Combien ?' });
    assert.equal(await p.executer('return document.getElementById("texte-essai").value'), 'Combien ?');
    assert.equal(await p.executer('return !!document.querySelector("[data-fenetre=raccourcis]")'), false);

    await p.executer('const c = document.getElementById("texte-essai"); c.blur(); c.remove(); return 1;');
    await p.touches('?');
    await p.attendreQue('return !!document.querySelector("[data-fenetre=raccourcis]")');
    const lignes = await p.executer('return [...document.querySelectorAll("[data-fenetre=raccourcis] li")].map((l) => l.textContent)');
    assert.deepEqual(lignes, [
      'Aller à un écran, une étude, une sérieCtrl+K', 'Enregistrer l\'étudeCtrl+S', 'Calculer l\'étudeF9',
      'Afficher cette liste?', 'Fermer une fenêtre ou la paletteÉchap',
    ]);
    await p.touches(cles.echap);
    await p.attendreQue('return !document.querySelector("[data-fenetre=raccourcis]")');

    // Ctrl+K ouvre la palette, Échap la ferme ; le menu « Aller à… » l'ouvre aussi.
    await p.touches([cles.ctrl, 'k']);
    await p.attendreQue('return !!document.querySelector("[data-palette]")');
    await p.touches(cles.echap);
    await p.attendreQue('return !document.querySelector("[data-palette]")');
    await ouvrirMenu('Affichage');
    await p.executer('[...document.querySelectorAll("[role=menuitem]")].find((e) => e.textContent.startsWith("Aller à")).focus(); return 1;');
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.querySelector("[data-palette]")');
    await p.touches(cles.echap);
    await p.attendreQue('return !document.querySelector("[data-palette]")');
  });

  it('une confirmation se répond au clavier : Entrée à l’ouverture annule, Tab puis Entrée confirme', async () => {
    // L'étude modifiée depuis son enregistrement : repartir de zéro se demande.
    await ok('parcours.modifier', { chemin: 'charge.postes[0].energieJourKwh', valeur: 130 });
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours] [data-rail]")');
    const demander = async () => {
      await ouvrirSousMenuNouvelle();
      await p.executer('[...document.querySelectorAll("[data-slot=menubar-sub-content] [role=menuitem]")].find((e) => e.textContent === "Mini-réseau").focus(); return 1;');
      await p.touches(cles.entree);
      await p.attendreQue('return !!document.querySelector("[role=alertdialog]")');
    };
    await demander();
    assert.equal(await p.texte('[role=alertdialog] [data-slot=alert-dialog-title]'), 'Repartir sur une étude vierge ?');
    // Le focus est sur « Annuler » : Entrée tout de suite annule, l'étude reste.
    await p.attendreQue('return document.activeElement?.textContent === "Annuler"');
    await p.touches(cles.entree);
    await p.attendreQue('return !document.querySelector("[role=alertdialog]")');
    assert.equal((await ok('parcours.etat')).etude.site.nom, 'Boffa Centre');

    await demander();
    await p.attendreQue('return document.activeElement?.textContent === "Annuler"');
    await p.capture('cadre-confirmation');
    await p.touches(cles.tab);
    assert.equal(await actif(), 'BUTTON|Repartir de zéro');
    await p.touches(cles.entree);
    await p.attendreQue('return !document.querySelector("[role=alertdialog]")');
    await p.attendreEtat('parcours.etat', (e) => e.etude.site.nom === '' && e.etude.charge.postes.length === 0);
    // Nommée autrement, pour les enregistrements qui suivent : sous l'ancien
    // nom, son fichier existe déjà et l'enregistrement demanderait de le remplacer.
    nomEtude = 'Boffa Nord';
    await ok('parcours.modifier', { chemin: 'site.nom', valeur: nomEtude });
  });

  it('le thème sombre s’applique depuis le menu Affichage, et le clair revient', async () => {
    await ouvrirMenu('Affichage');
    await p.touches(cles.bas, cles.entree); // « Clair » a le focus, la flèche mène à « Sombre »
    await p.attendreQue('return document.documentElement.className === "dark"');
    const c = await p.executer(`return [getComputedStyle(document.body).backgroundColor,
      getComputedStyle(document.querySelector('header')).backgroundColor]`);
    assert.deepEqual(c, ['rgb(28, 28, 30)', 'rgb(27, 44, 70)']);
    // La page que le cœur sert porte déjà le thème : au prochain lancement, le
    // premier écran s'affiche en sombre sans passer par le clair.
    assert.equal(await racineServie(), '<html class="dark" data-theme="dark" lang="fr">');
    await ouvrirMenu('Affichage');
    assert.equal(await p.executer('return document.querySelector("[role=menuitemradio][aria-checked=true]").textContent'), 'Sombre');
    await p.capture('cadre-sombre-menu');
    await fermerMenus();
    // Un enregistrement qui échoue : l'erreur reste, avec son détail.
    figer(etudes, true);
    try {
      await enregistrer(echec);
    } finally {
      figer(etudes, false);
    }
    assert.ok((await p.texte('[data-slot=notification][data-ton=erreur]')).includes(etudes));
    await p.executer('window.dispatchEvent(new Event("merivo:raccourcis")); return 1;');
    await p.attendreQue('return !!document.querySelector("[data-fenetre=raccourcis]")');
    await p.capture('cadre-sombre-fenetre');
    await p.touches(cles.echap);
    await p.cliquer('[data-slot=notification] button');

    await ouvrirMenu('Affichage');
    await p.executer('[...document.querySelectorAll("[role=menuitemradio]")].find((e) => e.textContent === "Clair").focus(); return 1;');
    await p.touches(cles.entree);
    await p.attendreQue('return document.documentElement.className === "light"');
    assert.equal(await racineServie(), '<html class="light" data-theme="light" lang="fr">');
    // « Selon le système » : le cœur sert le thème que la vue tire du système.
    await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'system' });
    const systeme = await p.executer('return matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light"');
    assert.equal(await racineServie(), `<html class="${systeme}" data-theme="system" lang="fr">`);
    await p.appelerPont('preferences.definir', { cle: 'theme', valeur: 'light' });
    await p.attendreQue('return document.documentElement.className === "light"');
  });

  it('au plus trois notifications ; celles qui ne sont pas des erreurs s’effacent seules', async () => {
    await fermerNotifications();
    // Une erreur (dossier figé), un succès, une information (étude sans nom).
    figer(etudes, true);
    try {
      await enregistrer(echec);
    } finally {
      figer(etudes, false);
    }
    await enregistrer(enregistree());
    await ok('parcours.modifier', { chemin: 'site.nom', valeur: '' });
    await enregistrer('Donnez un nom au site avant d\'enregistrer l\'étude.');
    await p.attendreQue('return document.querySelectorAll("[data-slot=notification]").length === 3');
    assert.deepEqual(await titresNotifications(), [echec, enregistree(), 'Donnez un nom au site avant d\'enregistrer l\'étude.']);
    assert.equal(await p.executer('return document.querySelector("[data-slot=notification]").getAttribute("role")'), 'alert');
    await p.capture('cadre-notifications');
    // Le succès et l'information s'effacent seuls ; l'erreur reste.
    await p.attendreQue('return document.querySelectorAll("[data-slot=notification]").length === 1', 15000);
    assert.deepEqual(await titresNotifications(), [echec]);
    // Trois plus récentes poussent l'erreur dehors.
    await ok('parcours.modifier', { chemin: 'site.nom', valeur: nomEtude });
    for (let i = 0; i < 3; i++) await enregistrer(enregistree());
    await p.attendreQue('return document.querySelectorAll("[data-slot=notification]").length === 3');
    assert.deepEqual(await titresNotifications(), [enregistree(), enregistree(), enregistree()]);
  });

  it('fermer une notification laisse ouverte la fenêtre ou la palette dessous ; un clic sur le voile la ferme', async () => {
    await fermerNotifications();
    for (const [evenement, fenetre] of [['merivo:raccourcis', '[data-fenetre=raccourcis]'], ['merivo:palette', '[data-palette]']]) {
      // Une erreur d'enregistrement reste affichée ; la fenêtre s'ouvre avec elle à l'écran.
      figer(etudes, true);
      try {
        await enregistrer(echec);
      } finally {
        figer(etudes, false);
      }
      await p.executer('window.dispatchEvent(new Event(arguments[0])); return 1;', [evenement]);
      await p.attendreQue(`return !!document.querySelector(${JSON.stringify(fenetre)})`);
      await p.cliquerQuand(`return [...document.querySelectorAll("[data-slot=notification]")]
        .find((n) => n.textContent.includes(${JSON.stringify(echec)}))?.querySelector("button") ?? null`);
      await p.attendreQue(`return ![...document.querySelectorAll("[data-slot=notification]")].some((n) => n.textContent.includes(${JSON.stringify(echec)}))`);
      await p.rienPendant(300, `return !document.querySelector(${JSON.stringify(fenetre)})`, `${fenetre} fermée avec la notification`);
      // Un clic sur le voile, lui, ferme.
      await p.requete('POST', '/actions', { actions: [{ type: 'pointer', id: 'souris', actions: [
        { type: 'pointerMove', x: 20, y: 400 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
      await p.attendreQue(`return !document.querySelector(${JSON.stringify(fenetre)})`);
    }
  });

  it('« Quitter » ferme la fenêtre', async () => {
    await ouvrirMenu('Fichier');
    await p.executer('[...document.querySelectorAll("[role=menuitem]")].find((e) => e.textContent.startsWith("Quitter")).focus(); return 1;');
    await p.touches(cles.entree).catch(() => {});
    const fenetres = () => execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: p.affichage } }).toString();
    await sonder(() => !/"Merivo-3"/.test(fenetres()), { attendu: 'fenêtre « Merivo-3 » fermée', delaiMs: 5000 });
  });
});
