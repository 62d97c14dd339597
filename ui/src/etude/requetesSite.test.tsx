import { onlineManager, QueryClient } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { AvecRequetes, installerFauxCoeur, sousPrefecturesEssai, type Reponse } from '../../tests/baseEssai';
import { definirTransport } from '../pont/pont';
import {
  useCapsulePoint,
  useCapsuleSousPrefecture,
  useResumeRessource,
  useDomaineCouverture,
  useInspecteurClimatologie,
  useReservesCalage,
  useVerdictCouverture,
} from './requetesSite';

afterEach(() => {
  definirTransport(null);
  onlineManager.setOnline(true);
});

// Les réglages du cache de l'application, sans attente entre deux essais.
const client = () => new QueryClient({ defaultOptions: { queries: { staleTime: 300_000, retry: 2, retryDelay: 0 } } });

function monter<T>(hook: () => T, c: QueryClient, autres: Record<string, Reponse>) {
  const journal = installerFauxCoeur(autres);
  const rendu = renderHook(hook, { wrapper: ({ children }: { children: ReactNode }) => <AvecRequetes client={c}>{children}</AvecRequetes> });
  const appels = (commande: string) => journal.filter((e) => e.commande === commande);
  return { ...rendu, appels };
}

const boffa = sousPrefecturesEssai[0];
const capsule = { poignee: 'p', resume: {} };

describe('capsule d’une sous-préfecture', () => {
  it('une clé par édition, sous-préfecture et mode ; deux écrans partagent un seul calcul', async () => {
    const c = client();
    const { result, appels } = monter(
      () => [useCapsuleSousPrefecture(boffa, true), useCapsuleSousPrefecture(boffa, true), useCapsuleSousPrefecture(boffa, false)],
      c,
      { 'ressource.capsuleSousPrefecture': () => capsule },
    );
    await waitFor(() => expect(result.current.every((r) => r.isSuccess)).toBe(true));
    expect(appels('ressource.capsuleSousPrefecture').map((a) => a.args)).toEqual([
      { pcode: boffa.pcode, mode: 'cale' },
      { pcode: boffa.pcode, mode: 'brut' },
    ]);
    const servies = c
      .getQueryCache()
      .findAll({ queryKey: ['etudes', 'capsule-base'] })
      .filter((q) => q.state.data);
    expect(servies.map((q) => q.queryKey)).toEqual([
      ['etudes', 'capsule-base', 'base-sous-prefectures:calage-essai-v1:2026-09-12', boffa.pcode, true],
      ['etudes', 'capsule-base', 'base-sous-prefectures:calage-essai-v1:2026-09-12', boffa.pcode, false],
    ]);
  });

  it('un échec n’est pas réessayé et reste jusqu’à une invalidation, qui relance le calcul', async () => {
    const c = client();
    let echouer = true;
    const { result, appels } = monter(() => useCapsuleSousPrefecture(boffa, false), c, {
      'ressource.capsuleSousPrefecture': () => {
        if (echouer) throw new Error('empreinte du fichier horaire inattendue');
        return capsule;
      },
    });
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(result.current.error?.message).toBe('empreinte du fichier horaire inattendue');
    expect(appels('ressource.capsuleSousPrefecture')).toHaveLength(1);
    echouer = false;
    await act(() => c.invalidateQueries({ queryKey: ['etudes'] }));
    await waitFor(() => expect(result.current.data).toEqual(capsule));
    expect(appels('ressource.capsuleSousPrefecture')).toHaveLength(2);
  });

  it('tourne aussi quand le réseau est dit hors ligne ; rien sans sous-préfecture', async () => {
    onlineManager.setOnline(false);
    const { result, appels } = monter(() => [useCapsuleSousPrefecture(boffa, false), useCapsuleSousPrefecture(null, false)], client(), {
      'ressource.capsuleSousPrefecture': () => capsule,
    });
    await waitFor(() => expect(result.current[0].isSuccess).toBe(true));
    expect(result.current[1].fetchStatus).toBe('idle');
    expect(appels('ressource.capsuleSousPrefecture')).toHaveLength(1);
  });
});

describe('point posé : verdict et capsule', () => {
  const point = { latitudeDeg: 9.5, longitudeDeg: -13.7 };
  const verdict = (couvert: unknown) => ({
    resolution: {},
    couverture: couvert === undefined ? null : { couvert },
    saisonsCalage: [],
    cellulesCouvertes: [],
    justificationDomaine: null,
  });

  it.each([
    ['brut', undefined, false],
    ['cale', true, true],
    ['cale', false, false],
    ['cale', null, false],
  ])('mode %s, couvert %s : calage demandé %s', async (mode, couvert, calage) => {
    const c = client();
    let rendreVerdict: (v: unknown) => void = () => {};
    const { result, appels } = monter(() => useCapsulePoint(point), c, {
      'ressource.modeCalage': () => mode,
      'ressource.verdictPoint': () => new Promise((r) => (rendreVerdict = r)),
      'ressource.capsulePoint': () => capsule,
    });
    await waitFor(() => expect(appels('ressource.verdictPoint')).toHaveLength(1));
    if (mode === 'brut') {
      // En mode brut, la capsule n'attend pas le verdict.
      await waitFor(() => expect(result.current.isSuccess).toBe(true));
    } else {
      await new Promise((r) => setTimeout(r, 20));
      expect(appels('ressource.capsulePoint')).toHaveLength(0);
    }
    act(() => rendreVerdict(verdict(couvert)));
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(appels('ressource.capsulePoint').map((a) => a.args)).toEqual([point]);
    expect(c.getQueryCache().findAll({ queryKey: ['etudes', 'capsule'] }).find((q) => q.state.data)?.queryKey).toEqual([
      'etudes',
      'capsule',
      calage,
      9.5,
      -13.7,
    ]);
    expect(c.getQueryCache().findAll({ queryKey: ['etudes', 'verdict'] }).find((q) => q.state.data)?.queryKey).toEqual([
      'etudes',
      'verdict',
      mode === 'cale',
      9.5,
      -13.7,
    ]);
  });

  it('sans point, ni verdict ni capsule ne partent ; tant que le mode est inconnu non plus', async () => {
    let rendreMode: (m: string) => void = () => {};
    const { result, appels } = monter(() => [useVerdictCouverture(null), useVerdictCouverture(point)], client(), {
      'ressource.modeCalage': () => new Promise((r) => (rendreMode = r)),
      'ressource.verdictPoint': () => verdict(true),
    });
    await waitFor(() => expect(appels('ressource.modeCalage')).toHaveLength(1));
    expect(appels('ressource.verdictPoint')).toHaveLength(0);
    act(() => rendreMode('cale'));
    await waitFor(() => expect(result.current[1].isSuccess).toBe(true));
    expect(result.current[0].fetchStatus).toBe('idle');
    expect(appels('ressource.verdictPoint')).toHaveLength(1);
  });
});

// Lancée à la main sans ce qu'elle demande, chaque requête échoue avec le
// message convenu (sans accents pour le point posé), sans rien demander au cœur.
it.each<[string, () => { refetch: () => Promise<{ error: Error | null }> }, string]>([
  ['la capsule de la base', () => useCapsuleSousPrefecture(null, false), 'sous-préfecture absente'],
  ['la demande de verdict', () => useVerdictCouverture(null), 'verdict appele sans point pose'],
  ['la capsule du point', () => useCapsulePoint(null), 'capsule demandee sans point pose'],
])('%s, lancée sans site, échoue avec son message', async (_, hook, message) => {
  const { result, appels } = monter(hook, client(), { 'ressource.modeCalage': () => 'brut' });
  const etat = await act(() => result.current.refetch());
  expect(etat.error?.message).toBe(message);
  expect(appels('ressource.capsuleSousPrefecture')).toHaveLength(0);
  expect(appels('ressource.verdictPoint')).toHaveLength(0);
  expect(appels('ressource.capsulePoint')).toHaveLength(0);
});

it('domaine et réserves : un seul appel par clé, relancé quand le dossier d’études change', async () => {
  const c = client();
  const { result, appels } = monter(() => [useDomaineCouverture(), useReservesCalage(), useDomaineCouverture()], c, {
    'ressource.domaineCouverture': () => ({ version_calage: 'v3' }),
    'ressource.reservesCalage': () => ({ reserves: [{ titre: '<b>Limite</b>' }] }),
  });
  await waitFor(() => expect(result.current.every((r) => r.isSuccess)).toBe(true));
  expect(appels('ressource.domaineCouverture')).toHaveLength(1);
  expect(result.current[1].data).toEqual({ reserves: [{ titre: '<b>Limite</b>' }] });
  await act(() => c.invalidateQueries({ queryKey: ['etudes'] }));
  await waitFor(() => expect(appels('ressource.domaineCouverture')).toHaveLength(2));
  expect(appels('ressource.reservesCalage')).toHaveLength(2);
});

describe('reprises, fraîcheur et invalidations, selon la requête', () => {
  const point = { latitudeDeg: 9.5, longitudeDeg: -13.7 };
  const echoue = () => {
    throw new Error('Le serveur Tavik est momentanément indisponible.');
  };

  // Deux reprises pour ce qui vient des serveurs ; aucune pour la capsule de
  // la base ni pour les panneaux que le cœur écrit de leurs arguments.
  it.each<[string, () => { isError: boolean }, string, number]>([
    ['le verdict du point', () => useVerdictCouverture(point), 'ressource.verdictPoint', 3],
    ['la capsule du point', () => useCapsulePoint(point), 'ressource.capsulePoint', 3],
    ['le domaine calé', () => useDomaineCouverture(), 'ressource.domaineCouverture', 3],
    ['les réserves', () => useReservesCalage(), 'ressource.reservesCalage', 3],
    ['la capsule de la base', () => useCapsuleSousPrefecture(boffa, true), 'ressource.capsuleSousPrefecture', 1],
    ['la carte de ressource', () => useResumeRessource({ pcode: boffa.pcode }), 'ressource.carte', 1],
    ['l’inspecteur', () => useInspecteurClimatologie('p'), 'ressource.inspecteur', 1],
  ])('%s en échec : %s, %i tentative(s)', async (_, hook, commande, tentatives) => {
    const { result, appels } = monter(hook, client(), { 'ressource.modeCalage': () => 'brut', [commande]: echoue });
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(appels(commande)).toHaveLength(tentatives);
  });

  it('le verdict périme après cinq minutes ; capsules, domaine et réserves jamais ; tous repartent à l’invalidation', async () => {
    const c = client();
    const vieux = Date.now() - 300_001;
    const garder = (cle: unknown[], valeur: unknown) => c.setQueryData(cle, valeur, { updatedAt: vieux });
    garder(['connexion', 'mode-calage'], 'brut');
    garder(['etudes', 'verdict', false, 9.5, -13.7], { resolution: {}, couverture: null, saisonsCalage: [] });
    garder(['etudes', 'capsule', false, 9.5, -13.7], capsule);
    garder(['etudes', 'domaine-couverture'], { cellules: [] });
    garder(['etudes', 'reserves-calage'], { reserves: [] });
    const commandes = ['ressource.verdictPoint', 'ressource.capsulePoint', 'ressource.domaineCouverture', 'ressource.reservesCalage'];
    const { result, appels } = monter(
      () => [useCapsulePoint(point), useDomaineCouverture(), useReservesCalage()],
      c,
      Object.fromEntries(commandes.map((x) => [x, () => ({ resume: {} })])),
    );
    await waitFor(() => expect(appels('ressource.verdictPoint')).toHaveLength(1));
    await waitFor(() => expect(result.current.every((r) => !r.isFetching)).toBe(true));
    expect(commandes.map((x) => appels(x).length)).toEqual([1, 0, 0, 0]);
    // Actualiser, changer d'adresse ou de clé invalide tout : chaque requête montrée repart.
    await act(() => c.invalidateQueries());
    await waitFor(() => expect(commandes.map((x) => appels(x).length)).toEqual([2, 1, 1, 1]));
  });
});
