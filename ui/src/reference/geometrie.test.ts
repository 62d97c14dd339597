import { afterEach, describe, expect, it } from 'vitest';
import { definirTransport } from '../pont/pont';
import { boiteDeVue, chargerGeometrie, oublierGeometrie } from './geometrie';

const geometrie = {
  cadre: { lonMin: -15.08626, latMax: 12.67621, cosLat: 0.985004, echelle: 81.8159, largeur: 600, hauteur: 448.6 },
  pays: 'M0.0 0.0 1.0 0.0 1.0 1.0Z',
  prefectures: '',
  sousPrefectures: { GN00100101: 'M0.0 0.0 1.0 0.0 1.0 1.0Z' },
  contourDomaine: 'M0.0,0.0 L1.0,0.0 L0.0,0.0 Z',
};

afterEach(() => {
  definirTransport(null);
  oublierGeometrie();
});

describe('géométrie de la carte', () => {
  it('se charge une fois, et de nouveau après un échec', async () => {
    const commandes: string[] = [];
    let echouer = true;
    definirTransport({
      envoyer: async (t) => {
        commandes.push(JSON.parse(t).commande);
        if (echouer) return JSON.stringify({ erreur: { type: 'Error', message: 'indisponible' } });
        return JSON.stringify({ ok: geometrie });
      },
    });
    await expect(chargerGeometrie()).rejects.toThrow('indisponible');
    echouer = false;
    const [a, b] = await Promise.all([chargerGeometrie(), chargerGeometrie()]);
    expect(a).toBe(b);
    expect(commandes).toEqual(['reference.geometrie', 'reference.geometrie']);
  });

  it('élargit la boîte de vue de 6 unités de chaque côté', () => {
    expect(boiteDeVue(geometrie.cadre)).toBe('-6 -6 612 460.6');
  });
});
