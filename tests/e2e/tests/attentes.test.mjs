import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { rienPendant, sonder } from '../lib/pilote.mjs';

// Les deux attentes du pilotage, sans le programme : une attente qui ne relit
// pas jusqu'au bout, ou un constat qui ne regarde qu'au début, affaibliraient
// en silence chaque test qui s'en sert.
describe('attentes du pilotage', () => {
  it('sonder rend la première valeur vraie, et son échec dit ce qui était attendu et ce qui a été vu', async () => {
    let n = 0;
    assert.equal(await sonder(() => (++n >= 3 ? `lu ${n}` : null), { pasMs: 1 }), 'lu 3');
    await assert.rejects(
      sonder(() => 0, { attendu: 'fenêtre ouverte', delaiMs: 30, pasMs: 5, decrire: () => 'fermée' }),
      /^Error: fenêtre ouverte : jamais atteint en 30 ms ; dernier état : fermée$/,
    );
  });

  it('sonder relit une dernière fois après l’échéance, même quand une lecture dépasse le délai', async () => {
    const debut = Date.now();
    // Une seule lecture, plus longue que le délai, puis vraie à la seconde.
    let n = 0;
    const lire = () => new Promise((r) => setTimeout(() => r(++n === 2), n === 0 ? 40 : 0));
    assert.equal(await sonder(lire, { delaiMs: 20, pasMs: 1 }), true);
    assert.ok(Date.now() - debut >= 40);
  });

  const cas = [
    // [ce qui arrive (ms après le début, ou null), jusqu'à quand, durée, échec attendu]
    [null, null, 60, null],
    [20, Infinity, 60, /^Error: menu ouvert : arrivé en moins de 60 ms : ouvert à 20$/],
    // Passagère (une notification qui s'efface) : vue quand même.
    [20, 220, 400, /^Error: menu ouvert : arrivé/],
    // Arrivé à la toute fin : la dernière lecture, faite après la durée, le voit.
    [58, Infinity, 60, /^Error: menu ouvert : arrivé/],
  ];
  for (const [instant, jusqua, duree, echec] of cas) {
    it(`rienPendant ${duree} ms, chose arrivée à ${instant ?? 'jamais'}${jusqua !== null && jusqua < Infinity ? `, partie à ${jusqua}` : ''}`, async () => {
      const debut = Date.now();
      let derniere = 0;
      let apres = 0;
      const constat = () => {
        derniere = Date.now() - debut;
        const arrive = instant !== null && derniere >= instant && derniere < jusqua;
        if (arrive) apres++;
        return arrive && `ouvert à ${instant}`;
      };
      const attente = rienPendant(duree, constat, 'menu ouvert');
      if (echec) {
        await assert.rejects(attente, echec);
        // Échoue à la première lecture qui la voit, sans relire jusqu'au bout.
        assert.equal(apres, 1);
      } else {
        await attente;
        assert.ok(derniere >= duree, `dernière lecture à ${derniere} ms`);
      }
    });
  }
});
