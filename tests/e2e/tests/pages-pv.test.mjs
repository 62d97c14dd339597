// Les deux pages PV sur le vrai programme : le champ PV par défaut, sans
// point ; l'installation autonome sur une sous-préfecture (sans réseau),
// ses prix en euros, la puissance de module vidée (1 Wc) ; puis un point libre
// servi par le serveur d'essai local et sa simulation heure par heure.
// Captures de chaque étape et de chaque vue, en clair et en sombre.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { demarrerProgrammeOuvert, sonder } from '../lib/pilote.mjs';
import { demarrerServeurEssai } from '../lib/serveur.mjs';

describe('pages PV', () => {
  let p;
  let serveur;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  const etat = (module) => ok('pv.etat', { module });
  const attendreEtat = (module, condition, delaiMs = 60000) =>
    p.attendreEtat('pv.etat', condition, { delaiMs, args: { module }, decrire: (e) => JSON.stringify(e.site) });
  const xpathBouton = (texte) => `document.evaluate("//button[normalize-space()='${texte}']", document, null, 9).singleNodeValue`;
  const cliquerBouton = (texte) => p.activerQuand(`return ${xpathBouton(texte)}`);
  const etapeRail = async (libelle, cle) => {
    await p.activerQuand(`return [...document.querySelectorAll('nav ol button')].find((b) => b.textContent.trim() === ${JSON.stringify(libelle)})`);
    await p.attendreQue(`return document.querySelector('[data-etape]')?.dataset.etape === '${cle}'`);
  };
  const figuresAJour = async () => {
    try {
      await p.attendreQue(
        // Une figure d'une section repliée fermée ne se mesure pas : elle n'est pas dessinée.
        `return [...document.querySelectorAll("[data-figure]")].filter((f) => !f.closest("details:not([open])")).every((f) =>
          f.dataset.dessine && Number(f.dataset.dessine) === Math.round(f.getBoundingClientRect().width))`,
        20000,
      );
    } catch (e) {
      const etat = await p.executer(`return [...document.querySelectorAll("[data-figure]")].map((f) =>
        [f.dataset.dessine, f.getBoundingClientRect().width, f.textContent.slice(0, 80)])`);
      throw new Error(`${e.message} ; figures : ${JSON.stringify(etat)}`);
    }
  };
  // Chaque étape, en clair puis en sombre.
  const capturerEtapes = async (prefixe, etapes) => {
    for (const [t, suffixe] of [['light', 'clair'], ['dark', 'sombre']]) {
      await p.theme(t);
      for (const [libelle, cle] of etapes) {
        await etapeRail(libelle, cle);
        await figuresAJour();
        await p.capture(`${prefixe}-${cle}-${suffixe}`);
      }
    }
    await p.theme('light');
  };
  // textContent plutôt que le texte de WebDriver, qui laisse de côté les titres des rubriques (légendes).
  // Un nombre d'étude ne se lit qu'au focus perdu : Tab le quitte.
  const quitterChamp = () =>
    p.requete('POST', '/actions', {
      actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: '\uE004' }, { type: 'keyUp', value: '\uE004' }] }],
    });
  // Le texte de l'étape, attendu jusqu'à ce qu'il montre `motif` : les lignes
  // écrites par le cœur arrivent après que l'étape est montée.
  const texteEtape = (motif) => {
    let vu = '';
    return sonder(
      async () => {
        vu = await p.executer("return document.querySelector('[data-etape]')?.textContent ?? ''");
        return motif.test(vu) ? vu : null;
      },
      { attendu: `étape montrant ${motif}`, decrire: () => JSON.stringify(vu.slice(0, 200)) },
    );
  };
  const requetesHorsBarre = async () =>
    (await serveur.requetes()).map((r) => r.chemin).filter((c) => !['/v1/health', '/v1/edition'].includes(c));

  before(async () => {
    serveur = await demarrerServeurEssai();
    await serveur.donnees({ capsuleSousPrefecture: 'GN00100101' });
    p = await demarrerProgrammeOuvert({ serveur });
  });
  after(async () => {
    await p?.fermer();
    await serveur?.fermer();
  });

  it('champ PV par défaut sans point : 15 / 40 °C et 5,2 en vigueur, 5 × 21 modules, 2 onduleurs, 57,75 kWc, ratio 0,58', async () => {
    await p.allerA('/pv-bureau-etudes');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-bureau-etudes] [data-etape=site]")');
    const e = await etat('pv-champ');
    assert.deepEqual([e.evaluation.valeurs.tMinC, e.evaluation.valeurs.tMaxC, e.evaluation.valeurs.hseMoyenne], [15, 40, 5.2]);
    const c = e.evaluation.conception;
    assert.deepEqual([c.nombreStrings, c.modulesParString, c.nombreOnduleurs, c.puissanceDcKwc], [5, 21, 2, 57.75]);
    await etapeRail('Configuration', 'resultat');
    const texte = await texteEtape(/Ratio DC\/AC/);
    assert.match(texte, /Ratio DC\/AC\s*0,58/);
    assert.match(texte, /Puissance DC\s*57,8\skWc/);
    assert.match(texte, /La production mensuelle n’est pas détaillée|La production mensuelle n'est pas détaillée/);
    await capturerEtapes('pv-champ', [
      ['Site', 'site'], ['Cible', 'cible'], ['Module', 'module'], ['Onduleur', 'onduleur'],
      ['Pertes', 'pertes'], ['Configuration', 'resultat'], ['Nomenclature', 'nomenclature'],
    ]);
  });

  it('champ PV : un fusible de 0, ou vidé, retire le membre ; 1,5 % de salissure se garde 0,015', async () => {
    await etapeRail('Module', 'module');
    const champ = (libelle) =>
      `document.evaluate("//label[normalize-space()='${libelle}']", document, null, 9).singleNodeValue.htmlFor`;
    const idFusible = await p.executer(`return ${champ('Fusible série max')}`);
    for (const texte of ['0', '25', '']) {
      await p.saisir(`[id="${idFusible}"]`, texte);
      await quitterChamp();
      await attendreEtat('pv-champ', (x) => (texte === '25' ? x.saisie.module.fusibleMaxA === 25 : !('fusibleMaxA' in x.saisie.module)));
    }
    assert.equal(await p.executer(`return document.getElementById(${JSON.stringify(idFusible)}).value`), '0');
    await etapeRail('Pertes', 'pertes');
    const idSalissure = await p.executer(`return ${champ('Salissure')}`);
    await p.saisir(`[id="${idSalissure}"]`, '1,5');
    await quitterChamp();
    const e = await attendreEtat('pv-champ', (x) => x.saisie.pertes[1].fraction === 0.015);
    assert.equal(e.saisie.pertes[1].cle, 'salissure');
  });

  it('autonome : la sous-préfecture donne un résultat sans requête au serveur', async () => {
    await p.allerA('/pv-particulier');
    await p.attendreQue('return !!document.querySelector("[data-page=pv-particulier] [data-etape=site]")');
    await etapeRail('Résultat', 'resultat');
    await texteEtape(/Posez le point et listez au moins un appareil/);
    await serveur.oublier();
    await etapeRail('Site', 'site');
    await cliquerBouton('Choisir le site…');
    const selecteur = '[data-fenetre=selecteur-sous-prefecture]';
    await p.activerQuand(`return document.querySelector('${selecteur} [role=grid] tr[data-pcode=GN00100101]')`, { delaiMs: 20000 });
    await cliquerBouton('Choisir ce site');
    const e = await attendreEtat('pv-autonome', (x) => x.evaluation.dimensionnement !== null);
    assert.equal(e.saisie.site.sousPrefecture, 'GN00100101');
    assert.equal(e.saisie.site.nom, 'Boffa Centre');
    await etapeRail('Résultat', 'resultat');
    await texteEtape(/Votre installation/);
    assert.deepEqual(await requetesHorsBarre(), []);
  });

  it('autonome : GNF → EUR avec des prix intacts montre 830, 370, 280 et 0,37 ; module vidé : 1 Wc, pas 0', async () => {
    await etapeRail('Installation', 'reglages');
    const idMonnaie = await p.executer(`return document.evaluate("//label[normalize-space()='Monnaie']", document, null, 9).singleNodeValue.htmlFor`);
    await p.executer(
      `const s = document.getElementById(${JSON.stringify(idMonnaie)});
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'EUR');
       s.dispatchEvent(new Event('change', { bubbles: true })); return 1;`,
    );
    await attendreEtat('pv-autonome', (x) => x.saisie.monnaie === 'EUR');
    await p.attendreQue(`return [...document.querySelectorAll('[data-etape] input')].some((i) => i.value === '0,37')`);
    const prix = await p.executer(`return [...document.querySelectorAll('[data-etape] input')].map((i) => i.value)`);
    for (const v of ['830', '370', '280', '0,37']) assert.ok(prix.includes(v), `${v} parmi ${prix}`);
    const idModule = await p.executer(`return document.evaluate("//label[normalize-space()='Puissance module']", document, null, 9).singleNodeValue.htmlFor`);
    // Vidé, le champ vaut 1 Wc, jamais 0.
    await p.saisir(`[id="${idModule}"]`, '');
    await quitterChamp();
    await attendreEtat('pv-autonome', (x) => x.saisie.moduleWc === 1);
    await p.attendreQue(`return document.getElementById(${JSON.stringify(idModule)}).value === '1'`);
    await p.saisir(`[id="${idModule}"]`, '600');
    await quitterChamp();
    await attendreEtat('pv-autonome', (x) => x.saisie.moduleWc === 600);
    await p.saisir(`[id="${idModule}"]`, '550');
    await quitterChamp();
    await attendreEtat('pv-autonome', (x) => x.saisie.moduleWc === 550);
  });

  it('autonome : un point libre lit sa ressource au serveur d’essai et se simule heure par heure', async () => {
    await etapeRail('Site', 'site');
    await serveur.oublier();
    const id = (libelle) => p.executer(`return document.evaluate("//label[normalize-space()='${libelle}']", document, null, 9).singleNodeValue.htmlFor`);
    await p.saisir(`[id="${await id('Latitude')}"]`, '9,5');
    await p.saisir(`[id="${await id('Longitude')}"]`, '-13,25');
    await cliquerBouton('Recaler le point');
    let e = await attendreEtat('pv-autonome', (x) => x.saisie.ressource !== null && !x.site.enLecture);
    assert.equal(e.saisie.site.sousPrefecture, null);
    assert.ok((await requetesHorsBarre()).includes('/v1/etudes/capsule'));
    await p.attendreQue(`return document.querySelector('[data-ligne-ensoleillement]')?.textContent.startsWith('Au plan des panneaux')`);
    await etapeRail('Simulation heure par heure', 'simulation');
    await cliquerBouton('Lancer la simulation');
    e = await attendreEtat('pv-autonome', (x) => x.simulation.lecture !== null && !x.simulation.enCours, 120000);
    assert.equal(e.simulation.refus, null);
    assert.ok(e.simulation.lecture.annees >= 20);
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation] [data-figure] svg")', 20000);
    // Des heures servies au point : la période se dit d'ensoleillement réel.
    await texteEtape(/Ce que donne la simulation[\s\S]*années d'ensoleillement réel, heure par heure/);
    await capturerEtapes('pv-autonome', [
      ['Site', 'site'], ['Consommation', 'consommation'], ['Installation', 'reglages'],
      ['Résultat', 'resultat'], ['Simulation heure par heure', 'simulation'],
    ]);
    // L'inclinaison changée : la simulation est périmée, l'ancienne reste affichée dessous.
    await ok('pv.modifier', { module: 'pv-autonome', chemin: 'plan', valeur: { inclinaisonDeg: 20, orientationDeg: 0 } });
    await etapeRail('Simulation heure par heure', 'simulation');
    await p.attendreQue(`return document.querySelector('[data-etape]').textContent.includes('Les saisies ont changé depuis cette simulation')`);
    await texteEtape(/Relancer la simulation[\s\S]*Ce que donne la simulation/);
  });
});
