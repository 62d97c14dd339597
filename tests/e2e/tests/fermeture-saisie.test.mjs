import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { demarrerProgrammeOuvert } from '../lib/pilote.mjs';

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
    await p.appelerOk('parcours.intention', { nom: 'choisirEtape', args: { etape: 'simulation' } });
    await p.allerA('/parcours');
    const champ = `document.getElementById([...document.querySelectorAll('label')].find((l) => l.textContent.startsWith('Défaillance cible'))?.htmlFor)`;
    await p.attendreQue(`return !!${champ}`);
    assert.equal((await p.appelerOk('suivi.etat')).modules.minireseau.modifie, false);
    await p.executer(`${champ}.dataset.essai = 'lpsp'; return 1;`);
    await p.saisir('[data-essai=lpsp]', '0,04');
    assert.equal(await p.executer('return document.activeElement?.dataset.essai'), 'lpsp');

    // « fenetre.fermer » fait la demande de fermeture de la fenêtre, celle
    // que la croix et Alt+F4 font aussi.
    await p.appelerOk('fenetre.fermer');
    await p.attendreQue('return !!document.querySelector("[data-garde-fermeture]")');
    const etat = await p.appelerOk('parcours.etat');
    assert.equal(etat.etude.cible.lpsp, 0.04);
  });
});
