// La page du champ PV sur un cœur simulé : chaque champ écrit son membre
// (vidé, il vaut 0), les membres facultatifs de la fiche du module et les
// pertes saisies en pour cent.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { reinitialiserEtudes } from '../../etudes/etude';
import { reinitialiserSuivi } from '../../etudes/suivi';
import { definirTransport } from '../../pont/pont';
import { EcranPvBureauEtudes } from './PagePvBureauEtudes';
import { verifierBoutonPoser } from '../../../tests/pointsSaisis';

type Appel = { commande: string; args: Record<string, unknown> };
let appels: Appel[];
let etape: string;

const module = { puissanceCreteW: 550, vocV: 49.6, iscA: 14, vmpV: 41.6, impA: 13.2, betaVocPctParC: -0.27, betaVmpPctParC: -0.35, fusibleMaxA: 25, gammaPmaxPctParC: -0.35 };

function projection() {
  return {
    module: 'pv-champ',
    revision: 1,
    generation: 1,
    etapeActive: etape,
    saisie: {
      site: { nom: '', latitudeDeg: null, longitudeDeg: null },
      plan: { inclinaisonDeg: 10, orientationDeg: 0 },
      ressource: null,
      kWcCible: 50,
      temperaturesSaisies: { tMinC: 15, tMaxC: 40 },
      hseMoyenneSaisie: 5.2,
      module,
      onduleur: { puissanceAcNomW: 50000, tensionDcMaxV: 1100, mpptMinV: 200, mpptMaxV: 1000, courantMpptMaxA: 26, nombreMppt: 4, puissanceDcMaxW: 75000 },
      pertes: [{ cle: 'temperature', fraction: 0.08 }, { cle: 'salissure', fraction: 0.03 }],
      nomenclature: {},
    },
    evaluation: {
      valeurs: { hseParMoisPlan: null, hseMoyenne: 5.2, hseServie: false, tMinC: 15, tMaxC: 40, temperaturesServies: false },
      comportementTemperature: { tCellMaxC: 70, vocFroidV: 51, vmpChaudV: 35, vmpFroidV: 43 },
      modulesPourCible: 91,
      conception: null,
      pertes: { prReel: 0.89, detail: [], productibleAnnuelKwh: null },
      borneTemperature: null,
      rendement: null,
      nomenclature: null,
    },
    site: { calee: false, enLecture: false, lecture: false, erreur: null, figee: false },
    pertesEnPourcent: [{ cle: 'temperature', pourcent: 8 }, { cle: 'salissure', pourcent: 3 }],
  };
}

beforeEach(() => {
  appels = [];
  definirTransport({
    envoyer: async (texte) => {
      const a = JSON.parse(texte) as Appel;
      appels.push(a);
      if (a.commande.startsWith('pv.')) return JSON.stringify({ ok: projection() });
      return JSON.stringify({ ok: null });
    },
  });
});
afterEach(() => {
  definirTransport(null);
  reinitialiserEtudes();
  reinitialiserSuivi();
});

function monter() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <EcranPvBureauEtudes />
    </QueryClientProvider>,
  );
}
const derniereModification = () => appels.filter((a) => a.commande === 'pv.modifier').at(-1)?.args;

it('chaque champ écrit son membre ; vidé, il vaut 0 ; fusible ≤ 0 et γ exactement 0 retirent le leur ; NOCT absente se montre 45', async () => {
  etape = 'module';
  monter();
  expect(await screen.findByLabelText('NOCT')).toHaveValue('45');
  // [champ, texte tapé, membre écrit ({ chemin } seul : membre retiré)]
  const cas: [string, string, Record<string, unknown>][] = [
    ['Fusible série max', '-1', { chemin: 'module.fusibleMaxA' }],
    ['Fusible série max', '', { chemin: 'module.fusibleMaxA' }],
    ['Fusible série max', '20', { chemin: 'module.fusibleMaxA', valeur: 20 }],
    ['Coeff. Pmax γ', '0,01', { chemin: 'module.gammaPmaxPctParC', valeur: 0.01 }],
    ['Coeff. Pmax γ', '0', { chemin: 'module.gammaPmaxPctParC' }],
    ['Voc', '', { chemin: 'module.vocV', valeur: 0 }],
    ['NOCT', '44', { chemin: 'module.noctC', valeur: 44 }],
  ];
  for (const [libelle, texte, attendu] of cas) {
    const avant = appels.length;
    fireEvent.change(screen.getByLabelText(libelle), { target: { value: texte } });
    fireEvent.blur(screen.getByLabelText(libelle));
    await waitFor(() => expect(appels.length).toBeGreaterThan(avant));
    expect(derniereModification(), `${libelle} ← « ${texte} »`).toEqual({ module: 'pv-champ', ...attendu });
  }
});

it('une perte se montre et part en pour cent, telle que le cœur l’écrit', async () => {
  etape = 'pertes';
  monter();
  const salissure = await screen.findByLabelText('Salissure');
  expect(salissure).toHaveValue('3');
  fireEvent.change(salissure, { target: { value: '1,5' } });
  fireEvent.blur(salissure);
  await waitFor(() =>
    expect(appels.filter((a) => a.commande === 'pv.intention').at(-1)?.args).toEqual({
      module: 'pv-champ',
      nom: 'modifierPerte',
      args: { cle: 'salissure', pourcent: 1.5 },
    }),
  );
  expect(derniereModification()).toBeUndefined();
});

it('MPPT min puis MPPT max validés coup sur coup : chacun part à son chemin, aucun ne remet l’autre', async () => {
  etape = 'onduleur';
  monter();
  const min = await screen.findByLabelText('MPPT min');
  fireEvent.change(min, { target: { value: '900' } });
  fireEvent.blur(min);
  const max = screen.getByLabelText('MPPT max');
  fireEvent.change(max, { target: { value: '300' } });
  fireEvent.blur(max);
  await waitFor(() => expect(appels.filter((a) => a.commande === 'pv.modifier')).toHaveLength(2));
  expect(appels.filter((a) => a.commande === 'pv.modifier').map((a) => a.args)).toEqual([
    { module: 'pv-champ', chemin: 'onduleur.mpptMinV', valeur: 900 },
    { module: 'pv-champ', chemin: 'onduleur.mpptMaxV', valeur: 300 },
  ]);
});

it('« Poser le point » se grise dès la frappe d’un point hors du globe (latitude 91, longitude au-delà de ±180)', async () => {
  etape = 'site';
  monter();
  await verifierBoutonPoser();
});
