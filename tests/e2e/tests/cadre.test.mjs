import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { demarrerProgramme } from '../lib/pilote.mjs';

// Touches WebDriver.
const CTRL = '\uE009';
const ENTREE = '\uE007';
const ECHAP = '\uE00C';
const TAB = '\uE004';
const F9 = '\uE039';
const BAS = '\uE015';
const DROITE = '\uE014';

const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

describe('cadre de l’application', () => {
  let p;

  // Appuie puis relâche une suite d'accords (["\uE009", "s"] = Ctrl+S).
  const touches = async (...accords) => {
    const actions = [];
    for (const accord of accords) {
      const liste = Array.isArray(accord) ? accord : [accord];
      for (const t of liste) actions.push({ type: 'keyDown', value: t });
      for (const t of [...liste].reverse()) actions.push({ type: 'keyUp', value: t });
    }
    await p.requete('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] });
  };
  const focaliser = (css) => p.executer(`document.querySelector(arguments[0]).focus(); return true;`, [css]);
  const actif = () => p.executer('const a = document.activeElement; return a ? (a.getAttribute("data-slot") || a.tagName) + "|" + a.textContent.trim() : null;');
  const entreesMenu = () =>
    p.executer(`return [...document.querySelectorAll('[data-slot=menubar-content] [role^=menuitem]')]
      .map((e) => e.textContent.replace(/(Ctrl\\+.|F9|Alt\\+F4|\\?)$/, '').trim() + (e.hasAttribute('data-disabled') ? ' [inactif]' : ''));`);
  const ouvrirMenu = async (titre) => {
    await p.executer(`[...document.querySelectorAll('[data-slot=menubar-trigger]')].find((e) => e.textContent === arguments[0]).focus(); return 1;`, [titre]);
    await touches(ENTREE);
    await p.attendreQue('return !!document.querySelector("[data-slot=menubar-content]")');
  };
  const fermerMenus = async () => {
    // Un Échap par niveau ouvert (sous-menu, puis menu).
    for (let i = 0; i < 3 && (await p.executer('return !!document.querySelector("[data-slot=menubar-content]")')); i++) {
      await touches(ECHAP);
      await attendre(50);
    }
    await p.attendreQue('return !document.querySelector("[data-slot=menubar-content]")');
  };

  before(async () => {
    p = await demarrerProgramme();
    await p.ouvrirCoffreDEssai();
    await p.attendreQue('return !!document.querySelector("[data-page=accueil]") && !!window.__merivoEssai');
  });
  after(async () => {
    await p?.fermer();
  });

  it('montre le bandeau dans ses couleurs, malgré la politique de sécurité du contenu', async () => {
    const c = await p.executer(`return [getComputedStyle(document.querySelector('header')).backgroundColor,
      getComputedStyle(document.body).backgroundColor, document.documentElement.className]`);
    assert.deepEqual(c, ['rgb(31, 51, 82)', 'rgb(236, 238, 241)', 'light']);
    await p.capture('cadre-clair');
  });

  it('sur l’accueil, les entrées sans action sont grisées et les raccourcis ne font rien', async () => {
    await ouvrirMenu('Fichier');
    assert.deepEqual(await entreesMenu(), [
      'Accueil', 'Nouvelle étude', 'Enregistrer [inactif]', 'Dossier d\'études…', 'Paramètres…', 'Quitter',
    ]);
    // Flèche à droite : le menu suivant, au clavier seul.
    await touches(DROITE);
    await p.attendreQue(`return document.querySelector('[data-slot=menubar-content] [role=menuitem]')?.textContent.startsWith('Calculer')`);
    assert.deepEqual(await entreesMenu(), ['Calculer [inactif]', 'Rapport PDF… [inactif]']);
    await fermerMenus();
    await touches([CTRL, 's'], F9);
    await attendre(100);
    assert.equal(await p.executer('return document.querySelectorAll("[data-slot=notification], [role=dialog], [role=alertdialog]").length'), 0);
  });

  it('le fil d’Ariane nomme l’écran, et garde le cadre sur un chemin inconnu', async () => {
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours]")');
    assert.equal(await p.texte('nav[aria-label=Emplacement] [data-fil=ecran]'), 'Mini-réseau');
    await ouvrirMenu('Fichier');
    await touches(BAS, DROITE);
    await p.attendreQue('return !!document.querySelector("[data-slot=menubar-sub-content]")');
    await p.capture('cadre-clair-menu');
    await fermerMenus();
    await p.allerA('/ailleurs');
    await p.attendreQue('return !!document.querySelector("nav[aria-label=Emplacement] [data-fil=ecran]") && !document.querySelector("[data-page]")');
    assert.equal(await p.texte('nav[aria-label=Emplacement] [data-fil=ecran]'), '');
    await p.attendreQue('return !!document.querySelector("[data-ecran=introuvable]")');
    assert.equal(await p.texte('[data-ecran=introuvable] h1'), 'Cet écran n’existe pas.');
    await p.cliquer('nav[aria-label=Emplacement] button');
    await p.attendreQue('return !!document.querySelector("[data-page=accueil]")');
    assert.equal(await p.executer('return document.querySelector("nav[aria-label=Emplacement] button").getAttribute("aria-current")'), 'page');
  });

  it('Ctrl+S et F9 agissent sur la valeur que l’on vient de taper', async () => {
    // Un champ qui valide sa valeur en perdant le focus, comme ceux des
    // formulaires d'étude, et des actions qui lisent la valeur validée.
    await p.executer(`
      const champ = document.createElement('input'); champ.id = 'champ-essai';
      champ.addEventListener('blur', () => { window.valide = champ.value; });
      document.body.append(champ);
      window.journalActions = [];
      window.__merivoEssai.publierActions({
        enregistrer: () => window.journalActions.push('enregistrer:' + window.valide),
        calculer: () => window.journalActions.push('calculer:' + window.valide),
      });
      return 1;`);
    await ouvrirMenu('Fichier');
    assert.ok((await entreesMenu()).includes('Enregistrer'));
    await fermerMenus();
    assert.equal(await p.texte('header button[title="Enregistrer (Ctrl+S)"]'), 'Enregistrer');

    await p.requete('POST', `/element/${await p.trouver('#champ-essai')}/value`, { text: '12' });
    await touches([CTRL, 's']);
    await p.attendreQue('return window.journalActions.length === 1');
    await p.requete('POST', `/element/${await p.trouver('#champ-essai')}/value`, { text: '5' });
    await touches(F9);
    await p.attendreQue('return window.journalActions.length === 2');
    assert.deepEqual(await p.executer('return window.journalActions'), ['enregistrer:12', 'calculer:125']);

    // Occupée, ou l'atelier du rapport ouvert : F9 ne fait rien et le menu grise « Calculer ».
    for (const etat of ['occupee', 'atelier']) {
      await p.executer(`const e = window.__merivoEssai;
        e.publierActions({ calculer: () => window.journalActions.push('calculer'), enCours: arguments[0] === 'occupee' });
        e.signalerAtelier(arguments[0] === 'atelier'); return 1;`, [etat]);
      await touches(F9);
      await attendre(100);
      assert.equal(await p.executer('return window.journalActions.length'), 2, etat);
      await ouvrirMenu('Étude');
      assert.deepEqual(await entreesMenu(), ['Calculer [inactif]', 'Rapport PDF… [inactif]'], etat);
      await fermerMenus();
    }
    await p.executer('window.__merivoEssai.signalerAtelier(false); window.__merivoEssai.publierActions({}); document.getElementById("champ-essai").remove(); return 1;');
  });

  it('« ? » tapé dans un champ reste un « ? » ; ailleurs il ouvre les raccourcis ; Ctrl+K ouvre la palette', async () => {
    await p.executer(`const c = document.createElement('textarea'); c.id = 'texte-essai'; document.body.append(c); return 1;`);
    await p.requete('POST', `/element/${await p.trouver('#texte-essai')}/value`, { text: 'Combien ?' });
    assert.equal(await p.executer('return document.getElementById("texte-essai").value'), 'Combien ?');
    assert.equal(await p.executer('return !!document.querySelector("[data-fenetre=raccourcis]")'), false);

    await p.executer('const c = document.getElementById("texte-essai"); c.blur(); c.remove(); return 1;');
    await touches('?');
    await p.attendreQue('return !!document.querySelector("[data-fenetre=raccourcis]")');
    const lignes = await p.executer('return [...document.querySelectorAll("[data-fenetre=raccourcis] li")].map((l) => l.textContent)');
    assert.deepEqual(lignes, [
      'Aller à un écran, une étude, une sérieCtrl+K', 'Enregistrer l\'étudeCtrl+S', 'Calculer l\'étudeF9',
      'Afficher cette liste?', 'Fermer une fenêtre ou la paletteÉchap',
    ]);
    await touches(ECHAP);
    await p.attendreQue('return !document.querySelector("[data-fenetre=raccourcis]")');

    // Ctrl+K ouvre la palette, Échap la ferme ; le menu « Aller à… » l'ouvre aussi.
    await touches([CTRL, 'k']);
    await p.attendreQue('return !!document.querySelector("[data-palette]")');
    await touches(ECHAP);
    await p.attendreQue('return !document.querySelector("[data-palette]")');
    await ouvrirMenu('Affichage');
    await p.executer('[...document.querySelectorAll("[role=menuitem]")].find((e) => e.textContent.startsWith("Aller à")).focus(); return 1;');
    await touches(ENTREE);
    await p.attendreQue('return !!document.querySelector("[data-palette]")');
    await touches(ECHAP);
    await p.attendreQue('return !document.querySelector("[data-palette]")');
  });

  it('une confirmation se répond au clavier, et une nouvelle question répond « non » à l’ancienne', async () => {
    const demander = (titre) => p.executer(`window.reponses ??= [];
      window.__merivoEssai.demanderConfirmation({ titre: arguments[0], message: 'Continuer ?', confirmer: 'Supprimer', danger: true })
        .then((r) => window.reponses.push(arguments[0] + ':' + r)); return 1;`, [titre]);
    await demander('A');
    await p.attendreQue('return !!document.querySelector("[role=alertdialog]")');
    // Le focus est sur « Annuler » : Entrée tout de suite annule.
    await p.attendreQue('return document.activeElement?.textContent === "Annuler"');
    await touches(ENTREE);
    await p.attendreQue('return window.reponses.length === 1');

    await demander('B');
    await p.attendreQue('return document.activeElement?.textContent === "Annuler"');
    await demander('C');
    await p.attendreQue('return window.reponses.length === 2');
    await p.capture('cadre-confirmation');
    assert.equal(await p.texte('[role=alertdialog] [data-slot=alert-dialog-title]'), 'C');
    await touches(TAB);
    assert.equal(await actif(), 'BUTTON|Supprimer');
    await touches(ENTREE);
    await p.attendreQue('return window.reponses.length === 3 && !document.querySelector("[role=alertdialog]")');
    assert.deepEqual(await p.executer('return window.reponses'), ['A:false', 'B:false', 'C:true']);
  });

  it('le thème sombre s’applique depuis le menu Affichage, et le clair revient', async () => {
    await ouvrirMenu('Affichage');
    await touches(BAS, ENTREE); // « Clair » a le focus, la flèche mène à « Sombre »
    await p.attendreQue('return document.documentElement.className === "dark"');
    const c = await p.executer(`return [getComputedStyle(document.body).backgroundColor,
      getComputedStyle(document.querySelector('header')).backgroundColor]`);
    assert.deepEqual(c, ['rgb(28, 28, 30)', 'rgb(27, 44, 70)']);
    await ouvrirMenu('Affichage');
    assert.equal(await p.executer('return document.querySelector("[role=menuitemradio][aria-checked=true]").textContent'), 'Sombre');
    await p.capture('cadre-sombre-menu');
    await fermerMenus();
    await p.executer('window.__merivoEssai.notifier({ ton: "erreur", titre: "Échec d’essai", detail: "/chemin/vers/un/fichier.json" }); return 1;');
    await p.executer('window.dispatchEvent(new Event("merivo:raccourcis")); return 1;');
    await p.attendreQue('return !!document.querySelector("[data-fenetre=raccourcis]")');
    await p.capture('cadre-sombre-fenetre');
    await touches(ECHAP);
    await p.cliquer('[data-slot=notification] button');

    await ouvrirMenu('Affichage');
    await p.executer('[...document.querySelectorAll("[role=menuitemradio]")].find((e) => e.textContent === "Clair").focus(); return 1;');
    await touches(ENTREE);
    await p.attendreQue('return document.documentElement.className === "light"');
  });

  it('au plus trois notifications ; celles qui ne sont pas des erreurs s’effacent seules', async () => {
    await p.executer(`const n = window.__merivoEssai.notifier;
      n({ ton: 'erreur', titre: 'E' }); n({ ton: 'succes', titre: 'S1' }); n({ ton: 'info', titre: 'I' }); return 1;`);
    const titres = () => p.executer('return [...document.querySelectorAll("[data-slot=notification]")].map((n) => n.firstChild.nextSibling.firstChild.textContent)');
    await p.attendreQue('return document.querySelectorAll("[data-slot=notification]").length === 3');
    assert.deepEqual(await titres(), ['E', 'S1', 'I']);
    assert.equal(await p.executer('return document.querySelector("[data-slot=notification]").getAttribute("role")'), 'alert');
    await p.capture('cadre-notifications');
    await attendre(4700);
    assert.deepEqual(await titres(), ['E']);
    await p.executer(`const n = window.__merivoEssai.notifier; n({ ton: 'succes', titre: 'a' }); n({ ton: 'succes', titre: 'b' }); n({ ton: 'succes', titre: 'c' }); return 1;`);
    await p.attendreQue('return document.querySelectorAll("[data-slot=notification]").length === 3');
    assert.deepEqual(await titres(), ['a', 'b', 'c']);
  });

  it('fermer une notification laisse ouverte la fenêtre ou la palette dessous ; un clic sur le voile la ferme', async () => {
    for (const [evenement, fenetre] of [['merivo:raccourcis', '[data-fenetre=raccourcis]'], ['merivo:palette', '[data-palette]']]) {
      await p.executer('window.dispatchEvent(new Event(arguments[0])); return 1;', [evenement]);
      await p.attendreQue(`return !!document.querySelector(${JSON.stringify(fenetre)})`);
      await p.executer('window.__merivoEssai.notifier({ ton: "erreur", titre: "Par-dessus" }); return 1;');
      await p.attendreQue('return [...document.querySelectorAll("[data-slot=notification]")].some((n) => n.textContent.includes("Par-dessus"))');
      const bouton = await p.executer(`return [...document.querySelectorAll("[data-slot=notification]")]
        .find((n) => n.textContent.includes("Par-dessus")).querySelector("button")`);
      await p.requete('POST', `/element/${Object.values(bouton)[0]}/click`, {});
      await p.attendreQue('return ![...document.querySelectorAll("[data-slot=notification]")].some((n) => n.textContent.includes("Par-dessus"))');
      await attendre(200);
      assert.ok(await p.executer(`return !!document.querySelector(${JSON.stringify(fenetre)})`), fenetre);
      // Un clic sur le voile, lui, ferme.
      await p.requete('POST', '/actions', { actions: [{ type: 'pointer', id: 'souris', actions: [
        { type: 'pointerMove', x: 20, y: 400 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
      await p.attendreQue(`return !document.querySelector(${JSON.stringify(fenetre)})`);
    }
  });

  it('« Quitter » ferme la fenêtre', async () => {
    await ouvrirMenu('Fichier');
    await p.executer('[...document.querySelectorAll("[role=menuitem]")].find((e) => e.textContent.startsWith("Quitter")).focus(); return 1;');
    await touches(ENTREE).catch(() => {});
    const fenetres = () => execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: p.affichage } }).toString();
    for (let i = 0; i < 100 && /"Merivo-3"/.test(fenetres()); i++) await attendre(50);
    assert.doesNotMatch(fenetres(), /"Merivo-3"/);
  });
});
