import { afterEach, describe, expect, it } from 'vitest';
import { appeler, definirTransport, ecouter, ErreurCommande, recevoirEvenement } from './pont';

afterEach(() => definirTransport(null));

describe('pont', () => {
  it('envoie {commande, args} et rend la valeur ok', async () => {
    let recu = '';
    definirTransport({ envoyer: async (t) => ((recu = t), JSON.stringify({ ok: { a: 1 } })) });
    await expect(appeler('application.echo', { a: 1 })).resolves.toEqual({ a: 1 });
    expect(JSON.parse(recu)).toEqual({ commande: 'application.echo', args: { a: 1 } });
  });

  it("transforme une enveloppe d'erreur en ErreurCommande avec son message français", async () => {
    definirTransport({
      envoyer: async () => JSON.stringify({ erreur: { type: 'ErreurEtude', code: 'FICHIER_INVALIDE', message: 'Fichier invalide.' } }),
    });
    const e = await appeler('etudes.ouvrir', { chemin: 'a.merivo' }).catch((x) => x);
    expect(e).toBeInstanceOf(ErreurCommande);
    expect(e).toMatchObject({ type: 'ErreurEtude', code: 'FICHIER_INVALIDE', message: 'Fichier invalide.' });
  });

  it('remet les événements du cœur aux abonnés, et plus après désabonnement', () => {
    const vus: unknown[] = [];
    const fin = ecouter('journal.change', (d) => vus.push(d));
    recevoirEvenement(JSON.stringify({ evenement: 'journal.change', donnees: 1 }));
    fin();
    recevoirEvenement(JSON.stringify({ evenement: 'journal.change', donnees: 2 }));
    expect(vus).toEqual([1]);
  });
});
