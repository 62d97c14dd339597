import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { demarrerProgramme } from '../lib/pilote.mjs';

// Touches WebDriver.
const ENTREE = '\uE007';
const HAUT = '\uE013';
const BAS = '\uE015';
const PAGE_BAS = '\uE00F';
const DEBUT = '\uE011';
const FIN = '\uE010';
const CTRL = '\uE009';
const RETOUR = '\uE003';
const TAB = '\uE004';

// Les pièces d'étude partagées (sélecteur de sous-préfecture, carte, champs
// de nombre, rail et son pied) sur la vraie page de l'étude de mini-réseau.
describe('pièces d’étude : sélecteur de sous-préfecture, carte, rail', () => {
  let p;

  const cliquerBouton = (texte) => p.cliquer({ xpath: `//button[normalize-space()='${texte}']` });
  // Une entrée de l'arbre : son libellé, suivi de son compte.
  const cliquerArbre = (libelle) =>
    p.cliquer({ xpath: `//*[@data-fenetre='selecteur-sous-prefecture']//nav//button[span[1][normalize-space()='${libelle}']]` });
  const selecteur = '[data-fenetre=selecteur-sous-prefecture]';
  const selection = () => p.executer(`return document.querySelector('${selecteur} [role=grid] tr[aria-selected=true]')?.dataset.pcode ?? null`);
  const pcodesMontres = () => p.executer(`return [...document.querySelectorAll('${selecteur} [role=grid] tbody tr')].map((tr) => tr.dataset.pcode)`);
  const taper = async (css, texte) => p.requete('POST', `/element/${await p.trouver(css)}/value`, { text: texte });
  const champRecherche = `${selecteur} input[placeholder="Nom, préfecture ou région"]`;
  const viderRecherche = async () => {
    // Au clavier, comme l'utilisateur : l'effacement WebDriver ne passe pas par la frappe.
    await p.executer(`document.querySelector('${champRecherche}').focus(); return 1;`);
    await p.touches([CTRL, 'a']);
    await p.touches(RETOUR);
    await p.attendreQue(`return document.querySelectorAll('${selecteur} [role=grid] tbody tr').length === 340`);
  };
  const ouvrirSelecteur = async () => {
    await cliquerBouton('Choisir le site…');
    await p.attendreQue(`return document.querySelectorAll('${selecteur} [role=grid] tbody tr').length === 340
      && !!document.querySelector('${selecteur} [data-carte] path')`);
  };
  /** Le champ d'une ligne du formulaire, désigné par le texte de son libellé. */
  const champDe = (libelle) =>
    `document.getElementById([...document.querySelectorAll('label')].find((l) => l.textContent === ${JSON.stringify(libelle)})?.htmlFor)`;

  before(async () => {
    p = await demarrerProgramme();
    await p.dimensionner(1024, 700);
    await p.ouvrirCoffreDEssai();
    // Une valeur que l'affichage à trois décimales arrondit (0,0015 → « 0,002 »).
    await p.appelerOk('parcours.modifier', { chemin: 'champ.degradationAnnuelle', valeur: 0.0015 });
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours] [data-etape=site]")');
    await p.espionnerPont();
  });
  after(async () => {
    await p?.fermer();
  });

  it('le sélecteur décrit la base et met le focus dans la recherche ; une recherche sans réponse le dit', async () => {
    await ouvrirSelecteur();
    const description = await p.executer(`const d = document.querySelector('${selecteur}');
      return document.getElementById(d.getAttribute('aria-describedby')).textContent`);
    assert.equal(description, '340 sous-préfectures de Guinée, base calage-guinee-v3, données du 12/09/2026');
    assert.equal(await p.executer('return document.activeElement?.placeholder'), 'Nom, préfecture ou région');

    await taper(champRecherche, 'zzzz');
    await p.attendreQue(`return document.querySelector('${selecteur} [data-aucune]')?.textContent === 'Aucune sous-préfecture ne répond.'`);
    assert.equal(await selection(), null);
    assert.equal(await p.executer(`return document.evaluate("//button[normalize-space()='Choisir ce site']", document, null, 9).singleNodeValue.disabled`), true);
    await viderRecherche();
  });

  it('au clavier : Page suivante depuis l’avant-avant-dernière ligne mène à la dernière, visible ; Début dans la recherche déplace le curseur', async () => {
    const pcodes = await pcodesMontres();
    await p.executer(`document.querySelector('${selecteur} [role=region]').focus(); return 1;`);
    await p.touches(FIN, HAUT, HAUT, HAUT);
    assert.equal(await selection(), pcodes.at(-4));
    await p.touches(PAGE_BAS);
    assert.equal(await selection(), pcodes.at(-1));
    const visible = await p.executer(`const r = document.querySelector('${selecteur} [role=region]').getBoundingClientRect();
      const l = document.querySelector('${selecteur} tr[aria-selected=true]').getBoundingClientRect();
      return l.top >= r.top && l.bottom <= r.bottom`);
    assert.equal(visible, true);

    await taper(champRecherche, 'kan');
    await p.attendreQue(`return document.querySelector('${champRecherche}').value === 'kan'
      && document.querySelectorAll('${selecteur} [role=grid] tbody tr').length < 340`);
    await p.attendreQue(`return document.querySelector('${selecteur} [role=grid] tbody tr')?.textContent.startsWith('Kanfarande')`);
    const reponses = await pcodesMontres();
    await p.touches(BAS, BAS);
    assert.equal(await selection(), reponses[2]);
    await p.touches(DEBUT);
    assert.deepEqual(await p.executer(`const c = document.querySelector('${champRecherche}'); return [c.selectionStart, document.activeElement === c]`), [0, true]);
    assert.equal(await selection(), reponses[2]);
    await p.capture('etude-selecteur-recherche-clair');
    await p.theme('dark');
    await p.capture('etude-selecteur-recherche-sombre');
    await p.theme('light');
    await viderRecherche();
  });

  it('un clic sur la carte prend la sous-préfecture sous le pointeur ; Entrée la choisit', async () => {
    // Une région filtrée : le clic sur une sous-préfecture d'ailleurs ôte le filtre.
    await cliquerArbre('Faranah');
    await p.attendreQue(`return document.querySelectorAll('${selecteur} [role=grid] tbody tr').length < 340`);
    // Une des plus grandes sous-préfectures de la carte, hors de la région filtrée.
    const cible = await p.executer(`return [...document.querySelectorAll('${selecteur} [role=grid] tbody tr')]
      .find((tr) => tr.textContent.startsWith('Sanguiana'))?.dataset.pcode ?? null`);
    assert.equal(cible, null, 'Sanguiana n’est pas de la région de Faranah');
    const point = await p.executer(`
      const carte = document.querySelector('${selecteur} [data-carte]');
      const sp = [...carte.querySelectorAll('path[data-pcode]')].find((c) => c.querySelector('title').textContent === 'Sanguiana');
      const b = sp.getBBox(), m = sp.getScreenCTM();
      for (let i = 1; i < 20; i++) for (let j = 1; j < 20; j++) {
        const x = b.x + (b.width * i) / 20, y = b.y + (b.height * j) / 20;
        if (!sp.isPointInFill(new DOMPoint(x, y))) continue;
        const e = new DOMPoint(x, y).matrixTransform(m);
        const ex = Math.round(e.x), ey = Math.round(e.y);
        // Loin d'un bord : le point et ses voisins à 3 px tombent sur elle.
        const autour = [[0, 0], [3, 0], [-3, 0], [0, 3], [0, -3]];
        if (autour.every(([dx, dy]) => document.elementFromPoint(ex + dx, ey + dy) === sp)) return { x: ex, y: ey, pcode: sp.dataset.pcode };
      }
      return null;`);
    assert.ok(point, 'un point de Sanguiana est atteignable sur la carte');
    await p.requete('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'souris', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: point.x, y: point.y, origin: 'viewport' },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await p.attendreQue(`return document.querySelector('${selecteur} [role=grid] tr[aria-selected=true]')?.dataset.pcode === '${point.pcode}'`);
    assert.equal(await p.texte(`${selecteur} #selecteur-fiche-titre`), 'Sanguiana');
    assert.equal((await pcodesMontres()).length, 340);
    assert.equal(await p.executer(`return document.querySelector('${selecteur} [data-selection]')?.dataset.selection`), point.pcode);

    // Le tri d'une colonne, puis l'arbre ouvert sur une région, pour les captures.
    const region = (await p.texte(`${selecteur} [data-fiche] dd`)).split(', ')[1];
    await cliquerArbre(region);
    await p.attendreQue(`return document.querySelectorAll('${selecteur} [role=grid] tbody tr').length < 340`);
    // À 1024 px, le tableau défile de côté : son titre de colonne est amené en vue, comme le ferait l'utilisateur.
    await p.executer(`[...document.querySelectorAll('${selecteur} th button')].find((b) => b.textContent.trim() === 'GHI brut')
      .scrollIntoView({ block: 'nearest', inline: 'nearest' }); return 1;`);
    await cliquerBouton('GHI brut');
    await cliquerBouton('GHI brut');
    assert.equal(await selection(), point.pcode);
    await p.capture('etude-selecteur-arbre-clair');
    // À 1024 px, la fiche est une colonne étroite : chaque valeur y tient en entier, sans défilement de côté.
    const debordements = await p.executer(`const fiche = document.querySelector('${selecteur} [data-fiche]');
      const panneau = fiche.closest('.overflow-y-auto'), bord = panneau.getBoundingClientRect().right;
      return [...fiche.querySelectorAll('dd')].filter((d) => d.getBoundingClientRect().right > bord + 0.5 || d.scrollWidth > d.clientWidth)
        .map((d) => d.textContent).concat(panneau.scrollWidth > panneau.clientWidth ? ['panneau défilant de côté'] : [])`);
    assert.deepEqual(debordements, []);
    await p.theme('dark');
    await p.capture('etude-selecteur-arbre-sombre');
    await p.theme('light');

    await p.executer(`document.querySelector('${selecteur} [role=region]').focus(); return 1;`);
    await p.touches(ENTREE);
    await p.attendreQue(`return !document.querySelector('${selecteur}')`);
    // Le focus revient au bouton un tour de boucle après le retrait de la fenêtre :
    // lu aussitôt, il est encore sur le corps de la page.
    await p.attendreQue(`return document.activeElement?.textContent === 'Choisir le site…'`);
    assert.equal(await p.texte('[data-etape=site] output'), 'Sanguiana');
    // Un seul choix est parti vers le cœur, et l'étude le tient.
    assert.deepEqual((await p.appelsPont('parcours.intention')).map((a) => a.args),
      [{ nom: 'choisirSousPrefecture', args: { pcode: point.pcode } }]);
    assert.deepEqual(await p.appelsPont('parcours.modifier'), []);
    const etat = await p.appelerOk('parcours.etat');
    assert.equal(etat.etude.ressource.sousPrefecture.pcode, point.pcode);
    assert.equal(etat.etude.site.nom, 'Sanguiana');
  });

  it('un champ traversé à la tabulation ne valide rien ; un texte changé valide en sortant', async () => {
    await p.cliquer('[data-rail=champ]');
    await p.attendreQue(`return !!${champDe('Dégradation annuelle')}`);
    await p.espionnerPont();
    const modifications = async () => (await p.appelsPont('parcours.modifier')).map((a) => a.args);
    assert.equal(await p.executer(`return ${champDe('Dégradation annuelle')}.value`), '0,002');
    await p.executer(`${champDe('Dégradation annuelle')}.focus(); return 1;`);
    await p.touches(TAB, TAB);
    // Aucune saisie partie : la valeur arrondie à l'écran n'a pas remplacé la vraie.
    assert.deepEqual(await modifications(), []);
    assert.equal((await p.appelerOk('parcours.etat')).etude.champ.degradationAnnuelle, 0.0015);
    await p.executer(`${champDe('Dégradation annuelle')}.focus(); return 1;`);
    await p.touches([CTRL, 'a']);
    await p.touches(...'0,0125 par an', TAB);
    await p.attendreQue('return window.__appelsPont.some((a) => a.commande === "parcours.modifier" && "reponse" in a)');
    assert.deepEqual(await modifications(), [{ chemin: 'champ.degradationAnnuelle', valeur: 0.0125 }]);
    assert.equal((await p.appelerOk('parcours.etat')).etude.champ.degradationAnnuelle, 0.0125);
    await p.attendreQue(`return ${champDe('Dégradation annuelle')}.value === '0,013'`);
  });

  it('le pied du rail suit l’étude : « Calculer », puis « Calcul en cours… », puis « Rapport » une fois calculée', async () => {
    const pied = () => p.executer('return [...document.querySelectorAll("[data-pied-rail] button")].map((b) => b.textContent)');
    assert.deepEqual(await pied(), ['Calculer']);
    // Une étude complète : Boffa et une charge.
    await p.appelerOk('parcours.intention', { nom: 'choisirSousPrefecture', args: { pcode: 'GN00100101' } });
    await p.appelerOk('parcours.intention', { nom: 'ajouterPoste', args: { type: 'menages' } });
    await p.appelerOk('parcours.modifier', { chemin: 'charge.postes[0].energieJourKwh', valeur: 200 });
    await p.attendreEtat('parcours.etat', (e) => e.ressource.sertLeSite);
    await p.allerA('/parcours');
    await p.attendreQue('return document.querySelector("[data-pied-rail] button")?.textContent === "Calculer"');
    // La fin du calcul retenue, la page reste sur « Calcul en cours… » le temps de la regarder.
    await p.retenirEvenements('etude.changement');
    await p.cliquer('[data-pied-rail] button');
    await p.attendreQue('return document.querySelector("[data-pied-rail] button")?.textContent === "Calcul en cours…"', 30000);
    assert.equal(await p.executer('return document.querySelector("[data-pied-rail] button").disabled'), true);
    await p.theme('dark');
    await p.capture('etude-rail-sombre');
    await p.theme('light');
    await p.relacherEvenements();
    await p.attendreQue('return !!document.querySelector("[data-etape=resultats] [data-resultats]")', 120000);
    await p.attendreQue('return document.querySelectorAll("[data-pied-rail] button").length === 2');
    assert.deepEqual(await pied(), ['Calculer', 'Rapport']);
    await p.capture('etude-rail-clair');
  });
});
