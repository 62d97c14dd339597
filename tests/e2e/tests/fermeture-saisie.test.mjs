import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgrammeOuvert, dossierArtefacts, rienPendant, sonder } from '../lib/pilote.mjs';

const champLpsp = `document.getElementById([...document.querySelectorAll('label')].find((l) => l.textContent.startsWith('Défaillance cible'))?.htmlFor)`;

// « 0,04 » tapé dans « Défaillance cible », le focus laissé dans le champ :
// la valeur n'est encore que dans la page.
async function taperLpspSansQuitter(p) {
  await p.appelerOk('parcours.intention', { nom: 'choisirEtape', args: { etape: 'simulation' } });
  await p.allerA('/parcours');
  await p.attendreQue(`return !!${champLpsp}`);
  assert.equal((await p.appelerOk('suivi.etat')).modules.minireseau.modifie, false);
  await p.executer(`${champLpsp}.dataset.essai = 'lpsp'; return 1;`);
  await p.saisir('[data-essai=lpsp]', '0,04');
  assert.equal(await p.executer('return document.activeElement?.dataset.essai'), 'lpsp');
}

// Fermer la fenêtre comme la croix ou Alt+F4 (la demande de fermeture de la
// fenêtre, sans passer par le menu) pendant qu'un champ tient encore la
// valeur tapée : la garde doit la voir et poser la question.
describe('fermer la fenêtre pendant une saisie', () => {
  let p;
  before(async () => {
    p = await demarrerProgrammeOuvert();
  });
  after(async () => {
    await p?.fermer();
  });

  it('la valeur tapée sans quitter le champ compte comme une modification', async () => {
    await taperLpspSansQuitter(p);
    // « fenetre.fermer » fait la demande de fermeture de la fenêtre, celle
    // que la croix et Alt+F4 font aussi.
    await p.appelerOk('fenetre.fermer');
    await p.attendreQue('return !!document.querySelector("[data-garde-fermeture]")');
    const etat = await p.appelerOk('parcours.etat');
    assert.equal(etat.etude.cible.lpsp, 0.04);
  });
});

// Une vue qui ne répond pas à la demande de valider ses saisies : la page
// garde de côté l'événement « fenetre.viderSaisies » (lente : relâché plus
// tard ; bloquée : jamais). Passé le délai, la plateforme pose la question
// elle-même au lieu de juger sur un cœur qui ignore encore la saisie.
describe('fermer pendant que la vue tarde à répondre', () => {
  const incertain =
    "L'interface ne répond pas pour l'instant : la dernière valeur saisie n'est peut-être pas encore prise en compte. «\u00a0Enregistrer\u00a0» enregistre dès qu'elle répond.";
  const outils = (p) => {
    const question = (args = {}) => p.appelerOk('essai.questionFermeture', args);
    return {
      fenetrePresente: () =>
        /"Merivo-3"/.test(execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: p.affichage } }).toString()),
      question,
      // La question native posée et dessinée à l'écran.
      attendreQuestion: () =>
        sonder(async () => ((await question())?.dessinee ? question() : null), { attendu: 'question native de fermeture posée' }),
      // La capture de WebDriver ne montre que la page : l'écran vient du programme.
      capturer: async (nom) => {
        const { image } = await question({ capture: true });
        fs.writeFileSync(path.join(dossierArtefacts, `${nom}.png`), Buffer.from(image, 'base64'));
      },
      questionDeLaPage: () => p.executer('return !!document.querySelector("[data-garde-fermeture]")'),
    };
  };

  it('vue lente : la question native est posée, la saisie n’est pas perdue et s’enregistre', async () => {
    const etudes = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-e2e-fermeture-'));
    const p = await demarrerProgrammeOuvert();
    try {
      const { fenetrePresente, question, attendreQuestion, capturer, questionDeLaPage } = outils(p);
      await p.appelerOk('essai.repondreDialogue', { chemin: etudes });
      assert.equal(await p.appelerOk('etudes.changerDossier'), etudes);
      // L'étude nommée et enregistrée : seule la saisie à venir la modifie.
      await p.appelerOk('parcours.modifier', { chemin: 'site.nom', valeur: 'Dispensaire de Kolaboui' });
      assert.equal((await p.appelerOk('etudes.enregistrer', { module: 'minireseau' })).issue, 'enregistre');
      const fichier = path.join(etudes, 'dispensaire-de-kolaboui.etude-v2.tavik.json');
      const lpspEnregistree = () => JSON.parse(fs.readFileSync(fichier, 'utf8')).surface.cible.lpsp;
      assert.notEqual(lpspEnregistree(), 0.04);
      await taperLpspSansQuitter(p);

      await p.retenirEvenements('fenetre.viderSaisies');
      await p.appelerOk('fenetre.fermer');
      const q = await attendreQuestion();
      assert.equal(q.titre, 'Enregistrer avant de quitter ?');
      assert.deepEqual(q.boutons, ['Annuler', 'Ne pas enregistrer', 'Enregistrer']);
      // Le cœur ne sait encore rien de la saisie : juger sur lui fermait sans question.
      assert.equal(q.texte, incertain);
      assert.equal((await p.appelerOk('suivi.etat')).modules.minireseau.modifie, false);
      assert.equal(await questionDeLaPage(), false);
      await capturer('fermeture-question-native-clair');

      // « Annuler » : la fenêtre reste ; la vue répond ensuite, la saisie
      // arrive au cœur, et cette réponse tardive ne ferme rien.
      await p.appelerOk('essai.repondreQuestionFermeture', { choix: 'annuler' });
      await p.relacherEvenements();
      await p.attendreEtat('parcours.etat', (e) => e.etude.cible.lpsp === 0.04, { delaiMs: 10000 });
      await p.rienPendant(500, 'return !!document.querySelector("[data-garde-fermeture]")', 'question de la page après « Annuler »');
      assert.equal(await question(), null);
      assert.ok(fenetrePresente());

      // En sombre, l'étude désormais modifiée : la question la nomme.
      // « Enregistrer », choisi avant que la vue réponde, attend sa réponse,
      // puis la vue enregistre sans reposer la question et la fenêtre part.
      await p.theme('dark');
      await p.retenirEvenements('fenetre.viderSaisies');
      await p.appelerOk('fenetre.fermer');
      const q2 = await attendreQuestion();
      assert.equal(q2.texte, `L'étude «\u00a0Dispensaire de Kolaboui\u00a0» (Mini-réseau) a des modifications non enregistrées.\n\n${incertain}`);
      await capturer('fermeture-question-native-sombre');
      await p.appelerOk('essai.repondreQuestionFermeture', { choix: 'enregistrer' });
      await rienPendant(300, () => lpspEnregistree() === 0.04, 'enregistré avant la réponse de la vue');
      await p.relacherEvenements().catch(() => {});
      await sonder(() => !fenetrePresente(), { attendu: 'fenêtre fermée après l’enregistrement', delaiMs: 10000 });
      assert.deepEqual(fs.readdirSync(etudes), [path.basename(fichier)]);
      assert.equal(lpspEnregistree(), 0.04);
    } finally {
      await p.fermer();
      fs.rmSync(etudes, { recursive: true, force: true });
    }
  });

  it('vue bloquée : la question native se pose quand même, « Ne pas enregistrer » ferme', async () => {
    const p = await demarrerProgrammeOuvert();
    try {
      const { fenetrePresente, attendreQuestion } = outils(p);
      await taperLpspSansQuitter(p);
      await p.executer(`${champLpsp}.blur(); return 1;`);
      await p.attendreEtat('suivi.etat', (e) => e.modules.minireseau.modifie, { delaiMs: 10000 });
      // Jamais relâché : la vue ne répondra pas, et avant elle tenait la
      // fenêtre ouverte pour de bon (sa question ne venait jamais).
      await p.retenirEvenements('fenetre.viderSaisies');
      await p.appelerOk('fenetre.fermer');
      const q = await attendreQuestion();
      assert.match(q.texte, /^L'étude sans nom \(Mini-réseau\) a des modifications non enregistrées\./);
      // Sans attendre la réponse : la fenêtre peut partir avant elle, et le
      // pilote rend alors une erreur pour un script qui a pourtant été
      // posté ; seule compte la fenêtre fermée, vérifiée ensuite.
      await p
        .executer(`window.webkit.messageHandlers.merivo.postMessage(JSON.stringify({ commande: 'essai.repondreQuestionFermeture', args: { choix: 'ne_pas_enregistrer' } })); return 1;`)
        .catch(() => {});
      await sonder(() => !fenetrePresente(), { attendu: 'fenêtre fermée sans enregistrer', delaiMs: 10000 });
    } finally {
      await p.fermer();
    }
  });
});
