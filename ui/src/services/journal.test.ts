import { afterEach, describe, expect, it } from 'vitest';
import { definirTransport, recevoirEvenement } from '../pont/pont';
import { abonnerJournal, journaliser, lireJournal } from './journal';

describe('journal côté vue', () => {
  afterEach(() => definirTransport(null));

  it('garde la liste poussée par le cœur, la même valeur tant qu’elle ne change pas', async () => {
    const envoyes: unknown[] = [];
    definirTransport({
      envoyer: async (texte) => {
        envoyes.push(JSON.parse(texte));
        return JSON.stringify({ ok: [] });
      },
    });
    let appels = 0;
    const fin = abonnerJournal(() => appels++);
    const entree = { id: 7, instant: '2026-01-01T00:00:00.000Z', niveau: 'erreur', source: 'Application', message: 'x' };
    recevoirEvenement(JSON.stringify({ evenement: 'journal.changement', donnees: { entrees: [entree] } }));
    const a = lireJournal();
    expect(a).toEqual([entree]);
    expect(lireJournal()).toBe(a);
    expect(appels).toBe(1);
    // La réponse de la première lecture, partie avant la liste poussée et
    // donc plus ancienne qu'elle, ne la remplace pas.
    await new Promise((r) => setTimeout(r, 0));
    expect(lireJournal()).toEqual([entree]);
    fin();

    await journaliser('erreur', 'Application', 'La fenêtre n’a pas pu se fermer.');
    // Sans détail, aucun membre « detail » n'est envoyé.
    expect(envoyes.at(-1)).toEqual({
      commande: 'journal.ajouter',
      args: { niveau: 'erreur', source: 'Application', message: 'La fenêtre n’a pas pu se fermer.' },
    });
  });
});
