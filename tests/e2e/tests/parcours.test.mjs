// La page de l'étude de mini-réseau sur le vrai programme : F9 sur une étude
// neuve, une étude remplie et calculée au clavier seul (comparée à l'étude de
// référence de la même saisie), durée, axe manuel, bibliothèque des facteurs
// d'émission, puis les captures de chaque étape.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { cles, demarrerProgramme, racineDepot, rienPendant } from '../lib/pilote.mjs';

const reference = JSON.parse(
  fs.readFileSync(path.join(racineDepot, 'tests/etudes-reference/boffa-centre-menages-400.json'), 'utf8'),
);

// Serveur de données factice : l'étude d'une sous-préfecture n'en a pas besoin,
// la barre d'état y trouve une réponse au lieu d'une adresse injoignable.
function serveurVide() {
  const serveur = http.createServer((_req, res) => {
    res.writeHead(404, { 'Content-Type': 'application/json' });
    res.end('{"erreur":{"code":"RESSOURCE_INTROUVABLE","message":"rien ici"}}');
  });
  return new Promise((resoudre) =>
    serveur.listen(0, '127.0.0.1', () =>
      resoudre({ url: `http://127.0.0.1:${serveur.address().port}`, fermer: () => new Promise((r) => serveur.close(r)) }),
    ),
  );
}

/** Un nombre écrit à la française (virgule, espaces de groupes) relu en JS. */
const lireFr = (texte) => Number(texte.replace(/[\s\u00a0\u202f]/g, '').replace(',', '.'));

describe('page du mini-réseau', () => {
  let p;
  let serveur;
  const ok = (commande, args = {}) => p.appelerOk(commande, args);
  /** Tape un texte dans le champ qui a le focus, après l'avoir vidé (Ctrl+A, retour arrière). */
  const taper = async (texte) => {
    await p.touches([cles.ctrl, 'a']);
    await p.touches(cles.retour);
    await p.touches(...[...texte]);
  };
  /** Tab jusqu'à ce que l'élément focalisé vérifie la condition (écrite sur `e`). */
  const tabJusqua = async (condition, max = 250) => {
    for (let i = 0; i < max; i++) {
      await p.touches(cles.tab);
      if (await p.executer(`const e = document.activeElement; return !!e && (${condition});`)) return;
    }
    throw new Error(`aucun élément au clavier ne vérifie : ${condition}`);
  };
  const attendreEtat = (condition, delaiMs = 60000) =>
    p.attendreEtat('parcours.etat', condition, { delaiMs, decrire: (e) => JSON.stringify(e.calcul ?? e).slice(0, 400) });
  /** Le champ d'une ligne du formulaire, désigné par le texte de son libellé. */
  const champDe = (libelle) =>
    `document.getElementById([...document.querySelectorAll('label')].find((l) => l.textContent === ${JSON.stringify(libelle)})?.htmlFor)`;
  /** Capture claire et sombre de ce qui est à l'écran. */
  const texteRail = (libelle) => `e.closest('nav') && e.textContent.trim().startsWith(${JSON.stringify(libelle)})`;

  before(async () => {
    serveur = await serveurVide();
    p = await demarrerProgramme();
    await ok('preferences.definir', { cle: 'socle.url', valeur: serveur.url });
    await p.ouvrirCoffreDEssai();
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-etape=site]")');
  });
  after(async () => {
    await p?.fermer();
    await serveur?.fermer();
  });

  it('F9 sur une étude neuve mène au dimensionnement et dit ses motifs, sans notification', async () => {
    await p.touches(cles.f9);
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation]")');
    const saisie = await p.texte('[data-motif=champs_a_remplir]');
    assert.equal(saisie, 'Des champs restent à remplir : Charge électrique');
    assert.equal(await p.texte('[data-motif=ressource_non_resolue]'), 'La ressource n\'est pas encore résolue : son contenu reste à servir.');
    assert.equal(await p.executer('return document.querySelectorAll("[data-slot=notification]").length'), 0);
    assert.equal((await ok('parcours.etat')).calcul.numero, 0);
    await p.capturesDeuxThemes('parcours-motifs');
  });

  it('une étude remplie et calculée au clavier seul rend la configuration de l’étude de référence', async () => {
    // Site : le sélecteur, la recherche, Entrée.
    await tabJusqua(texteRail('Site et ressource'));
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.querySelector("[data-etape=site]")');
    await tabJusqua(`e.textContent === 'Choisir le site…'`);
    await p.touches(cles.entree);
    await p.attendreQue('return document.activeElement?.getAttribute("type") === "search" || document.activeElement?.tagName === "INPUT"');
    await p.touches(...'Boffa Centre');
    await p.attendreQue('return !!document.querySelector("[data-fenetre=selecteur-sous-prefecture] [data-pcode=GN00100101][aria-selected=true]")');
    await p.touches(cles.entree);
    const resolue = await attendreEtat((e) => e.ressource.sertLeSite);
    assert.equal(resolue.etude.site.nom, 'Boffa Centre');
    assert.deepEqual(resolue.etude.ressource.sousPrefecture, reference.etude.ressource.sousPrefecture);

    // Charge : un poste « Ménages » de 400 kWh/j.
    await tabJusqua(texteRail('Charge électrique'));
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.querySelector("[data-etape=charge]")');
    await tabJusqua(`e.dataset.ajouterPoste === 'menages'`);
    await p.touches(cles.entree);
    await tabJusqua(`e.getAttribute('aria-label') === 'Énergie Ménages'`);
    await taper('400');
    await p.touches(cles.tab);
    await attendreEtat((e) => e.etude.charge.postes[0]?.energieJourKwh === 400);

    // F9 : « Calcul en cours… » se montre, puis le résumé du calcul.
    await p.executer(`
      window.__vuEnCours = false;
      const voir = () => { if (document.querySelector('[data-calcul-en-cours]')) window.__vuEnCours = true; };
      new MutationObserver(voir).observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await p.touches(cles.f9);
    await p.attendreQue('return !!document.querySelector("[data-etape=resultats] [data-resultats]")', 60000);
    assert.equal(await p.executer('return window.__vuEnCours'), true);
    // Le résumé du dernier calcul se lit à l'étape du dimensionnement.
    await tabJusqua(texteRail('Dimensionnement'));
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation] [data-resume-calcul]")');
    const resume = await p.texte('[data-resume-calcul] p');
    const m = /^Retenue : (.+) kWc \/ (.+) kWh \| défaillance obtenue (.+) \| calculé en \d+ ms$/.exec(resume);
    assert.ok(m, resume);
    const attendu = reference.resultat.resultat.retenue;
    assert.ok(attendu, 'l’étude de référence n’a pas de configuration retenue');
    assert.equal(lireFr(m[1]), Math.round(attendu.champKwc));
    assert.equal(lireFr(m[2]), Math.round(attendu.stockageKwh));
    assert.equal(lireFr(m[3]), Math.round(attendu.lpspVecu * 1000) / 1000);
    const etat = await ok('parcours.etat');
    assert.equal(etat.resultat.fraicheur, 'frais');
    assert.equal(etat.resultat.retenue.champKwc, attendu.champKwc);
    assert.equal(etat.resultat.retenue.stockageKwh, attendu.stockageKwh);
  });

  it('la durée s’arrondit, un axe manuel dit où s’arrête le balayage', async () => {
    await tabJusqua(texteRail('Charge électrique'));
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.querySelector("[data-etape=charge]")');
    for (const [tape, annees] of [['2,6', 3], ['0', 1]]) {
      await tabJusqua(`e === ${champDe('Durée du projet')}`);
      await taper(tape);
      await p.touches(cles.tab);
      const e = await attendreEtat((x) => x.etude.horizon.annees === annees);
      assert.equal(e.etude.charge.croissance.facteurParAnnee.length, annees);
      // La ligne montre la durée retenue, même quand elle ne change pas (0 sur 1 an).
      await p.attendreQue(`return ${champDe('Durée du projet')}?.value === '${annees}'`);
    }

    await tabJusqua(texteRail('Dimensionnement'));
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.querySelector("[data-etape=simulation]")');
    for (const [colonne, valeur] of [['De', '70'], ['À', '155'], ['Pas', '10']]) {
      await tabJusqua(`e.getAttribute('aria-label') === 'Champ photovoltaïque, ${colonne}'`);
      await taper(valeur);
      await p.touches(cles.tab);
    }
    await p.attendreQue('return !!document.querySelector("[data-borne-non-atteinte=champ]")');
    const note = await p.texte('[data-borne-non-atteinte=champ]');
    assert.match(note, /s'arrête à 150 kWc\.$/);
    assert.equal((await ok('parcours.etat')).etude.grille.auto, false);
  });

  it('la bibliothèque écrit la valeur et sa source, que Tab dans le champ garde', async () => {
    await tabJusqua(texteRail('Groupe électrogène'));
    await p.touches(cles.entree);
    await tabJusqua(`e.dataset.action === 'ajouter-groupe'`);
    await p.touches(cles.entree);
    await tabJusqua(`e.dataset.action === 'bibliotheque'`);
    await p.touches(cles.entree);
    await p.attendreQue('return !!document.querySelector("[data-bibliotheque]")');
    await p.capturesDeuxThemes('parcours-bibliotheque');
    await tabJusqua(`e.dataset.bibliotheque !== undefined`, 20);
    await p.touches(cles.entree);
    await p.attendreQue('return !document.querySelector("[data-bibliotheque]") && !!document.querySelector("[data-source-tracee]")');
    const source = 'Source tracée : GIEC 2006, gazole (dérivé) (citée au rapport).';
    assert.equal(await p.texte('[data-source-tracee]'), source);
    let g = (await ok('parcours.etat')).etude.groupe;
    assert.equal(g.facteurEmissionKgParL, 2.676492);
    // Passer par le champ sans rien taper ne change ni la valeur ni sa source.
    await tabJusqua(`e === ${champDe("Facteur d'émission")}`);
    assert.equal(await p.executer(`return ${champDe("Facteur d'émission")}.value`), '2,68');
    await p.touches(cles.tab);
    await rienPendant(300, async () => {
      const v = (await ok('parcours.etat')).etude.groupe;
      return (v.facteurEmissionKgParL !== 2.676492 || v.facteurEmissionSource !== 'GIEC 2006, gazole (dérivé)') && v;
    }, 'le groupe changé par un passage au clavier dans le champ');
    g = (await ok('parcours.etat')).etude.groupe;
    assert.equal(g.facteurEmissionKgParL, 2.676492);
    assert.equal(g.facteurEmissionSource, 'GIEC 2006, gazole (dérivé)');
    assert.equal(await p.texte('[data-source-tracee]'), source);
    await p.capturesDeuxThemes('parcours-groupe-source');
    await ok('parcours.intention', { nom: 'retirerGroupe' });
  });

  it('captures de chaque étape, claire et sombre, à 1024 × 700 et 1280 × 800', async () => {
    // Une étude calculée et à jour : on la recalcule après les essais précédents.
    await ok('parcours.modifier', { chemin: 'grille.auto', valeur: true });
    await ok('parcours.calculer');
    await attendreEtat((e) => !e.calcul.enCours && e.resultat?.fraicheur === 'frais');
    for (const [largeur, hauteur] of [[1024, 700], [1280, 800]]) {
      await p.dimensionner(largeur, hauteur);
      for (const theme of ['light', 'dark']) {
        await p.theme(theme);
        for (const etape of ['site', 'charge', 'champ', 'stockage', 'groupe', 'simulation', 'couts', 'resultats']) {
          await p.cliquer(`[data-rail=${etape}]`);
          await p.attendreQue(`return !!document.querySelector('[data-etape=${etape}]')`);
          await p.capture(`parcours-${etape}-${largeur}-${theme}`);
        }
      }
    }
    // L'inspecteur de la ressource, ouvert sur sa provenance.
    await p.cliquer('[data-rail=site]');
    // La carte de la ressource se dessine après l'étape : son bouton peut manquer un instant.
    const boutonDetail = `[...document.querySelectorAll('[data-etape=site] button')].find((b) => b.textContent === 'Détail de la ressource')`;
    await p.activerQuand(`return ${boutonDetail}`);
    await p.attendreQue('return !!document.querySelector("[data-inspecteur]")');
    await p.executer(`[...document.querySelectorAll('[data-inspecteur] [role=tab]')].find((b) => b.textContent === 'Provenance').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));`);
    await p.attendreQue('return !!document.querySelector("[data-provenance]")');
    assert.match(await p.texte('[data-provenance]'), /La ressource est émise, brute, sans calage\./);
    await p.capturesDeuxThemes('parcours-provenance');
  });
});
