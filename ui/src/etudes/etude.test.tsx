import { act, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { definirTransport, recevoirEvenement } from '../pont/pont';
import { reinitialiserEtudes, useEtude } from './etude';
import { reinitialiserSuivi, useCompteurEcran, useEstModifie } from './suivi';
import type { ProjectionEtude } from '../pont/projections';

type Appel = { commande: string; args: Record<string, unknown> };

// Cœur simulé : chaque commande d'étude rend une projection de révision
// croissante ; `retenir` garde la réponse en suspens jusqu'à ce qu'on la lâche.
function coeur(reponses: Record<string, unknown> = {}) {
  const appels: Appel[] = [];
  let revision = 0;
  const enSuspens: (() => void)[] = [];
  definirTransport({
    envoyer: async (texte) => {
      const a = JSON.parse(texte) as Appel;
      appels.push(a);
      if (a.commande in reponses) return JSON.stringify({ ok: reponses[a.commande] });
      const module = (a.args.module as string) ?? 'minireseau';
      const r = JSON.stringify({ ok: { module, revision: ++revision, generation: 1, etapeActive: 'site', quoi: a.commande } });
      if (a.args.chemin === 'lent') await new Promise<void>((fin) => enSuspens.push(fin));
      return r;
    },
  });
  return { appels, lacher: () => enSuspens.splice(0).forEach((f) => f()) };
}

afterEach(() => {
  definirTransport(null);
  reinitialiserEtudes();
  reinitialiserSuivi();
});

function Sonde({ module }: { module: 'minireseau' | 'pv-champ' }) {
  const { projection } = useEtude<ProjectionEtude & { quoi?: string }>(module);
  return <output data-testid={module}>{projection ? `${projection.revision}:${projection.quoi}` : 'rien'}</output>;
}

/** Un écran qui tient l'étude du mini-réseau et celle du champ PV, leur état reçu. */
async function deuxEtudes(appels: Appel[]) {
  const etudes = {} as { mini: ReturnType<typeof useEtude>; pv: ReturnType<typeof useEtude> };
  function Ecran() {
    etudes.mini = useEtude('minireseau');
    etudes.pv = useEtude('pv-champ');
    return null;
  }
  render(<Ecran />);
  await waitFor(() => expect(appels).toHaveLength(2));
  return etudes;
}

describe('useEtude', () => {
  it("demande l'état une fois, puis garde la projection de plus grande révision", async () => {
    const { appels, lacher } = coeur();
    let intentions!: ReturnType<typeof useEtude>;
    function Ecran() {
      intentions = useEtude('minireseau');
      return <Sonde module="minireseau" />;
    }
    render(<Ecran />);
    await screen.findByText('1:parcours.etat');
    expect(appels.filter((a) => a.commande === 'parcours.etat')).toHaveLength(1);

    // La réponse lente arrive après un événement plus récent : elle est ignorée.
    let reponseLente!: Promise<unknown>;
    act(() => void (reponseLente = intentions.modifier('lent', 3)));
    await waitFor(() => expect(appels.some((a) => a.args.chemin === 'lent')).toBe(true));
    act(() => recevoirEvenement(JSON.stringify({ evenement: 'etude.changement', donnees: { module: 'minireseau', revision: 9, generation: 1, etapeActive: 'site', quoi: 'evenement' } })));
    expect(screen.getByTestId('minireseau')).toHaveTextContent('9:evenement');
    await act(async () => {
      lacher();
      await reponseLente;
    });
    expect(screen.getByTestId('minireseau')).toHaveTextContent('9:evenement');
  });

  it("envoie une intention par saisie ; sans valeur, le membre est retiré ; le module PV va en argument", async () => {
    const { appels } = coeur();
    const { mini, pv } = await deuxEtudes(appels);
    await act(async () => {
      await mini.modifier('champ.pr', 0.8);
      await mini.modifier('cible.lpspPuissance');
      await mini.intention('choisirMonnaie', { monnaie: 'EUR' });
      await pv.modifier('kWcCible', 60);
      await pv.calculer();
    });
    expect(appels.slice(2)).toEqual([
      { commande: 'parcours.modifier', args: { chemin: 'champ.pr', valeur: 0.8 } },
      { commande: 'parcours.modifier', args: { chemin: 'cible.lpspPuissance' } },
      { commande: 'parcours.intention', args: { nom: 'choisirMonnaie', args: { monnaie: 'EUR' } } },
      { commande: 'pv.modifier', args: { module: 'pv-champ', chemin: 'kWcCible', valeur: 60 } },
      { commande: 'pv.calculer', args: { module: 'pv-champ' } },
    ]);
  });

  it('les saisies d’un module partent une à une, dans l’ordre ; une liste se rebâtit sur la projection reçue à son départ', async () => {
    const { appels, lacher } = coeur();
    const { mini, pv } = await deuxEtudes(appels);
    const envoyees = () => appels.slice(2).map((a) => [a.commande, a.args.chemin ?? a.args.nom, a.args.valeur]);
    // La première saisie traîne au cœur : la suivante du même module l'attend,
    // celle d'un autre module part sans attendre.
    let fin!: Promise<unknown>;
    act(() => {
      void mini.modifier('lent', 1);
      void mini.intention('choisirEtape', { etape: 'champ' });
      fin = mini.modifierSelon('charge.postes', (p) => [`après la révision ${p.revision}`]);
      void pv.modifier('kWcCible', 60);
    });
    await waitFor(() => expect(envoyees()).toEqual([['parcours.modifier', 'lent', 1], ['pv.modifier', 'kWcCible', 60]]));
    await act(async () => {
      lacher();
      await fin;
    });
    expect(envoyees().slice(2)).toEqual([
      ['parcours.intention', 'choisirEtape', undefined],
      // Bâtie sur la réponse à l'intention qui la précède (révision 5), non sur l'image d'avant.
      ['parcours.modifier', 'charge.postes', ['après la révision 5']],
    ]);
  });

  it("n'applique un événement qu'au module qu'il concerne", async () => {
    coeur();
    render(<><Sonde module="minireseau" /><Sonde module="pv-champ" /></>);
    await screen.findByText('1:parcours.etat');
    await screen.findByText('2:pv.etat');
    act(() => recevoirEvenement(JSON.stringify({ evenement: 'etude.changement', donnees: { module: 'pv-champ', revision: 5, generation: 1, etapeActive: 'site', quoi: 'simulation' } })));
    expect(screen.getByTestId('pv-champ')).toHaveTextContent('5:simulation');
    expect(screen.getByTestId('minireseau')).toHaveTextContent('1:parcours.etat');
  });
});

describe('suivi des modifications', () => {
  it("lit l'état du cœur puis suit ses événements", async () => {
    const modules = (modifie: boolean, compteurEcran: number) => ({
      modules: {
        minireseau: { modifie, chemin: null, compteurEcran },
        'pv-autonome': { modifie: false, chemin: null, compteurEcran: 0 },
        'pv-champ': { modifie: false, chemin: null, compteurEcran: 0 },
      },
    });
    coeur({ 'suivi.etat': modules(false, 0) });
    function Fil() {
      const modifie = useEstModifie('minireseau');
      const compteur = useCompteurEcran('minireseau');
      return <output data-testid="fil">{`${modifie}:${compteur}`}</output>;
    }
    render(<Fil />);
    await waitFor(() => expect(screen.getByTestId('fil')).toHaveTextContent('false:0'));
    act(() => recevoirEvenement(JSON.stringify({ evenement: 'suivi.changement', donnees: modules(true, 2) })));
    expect(screen.getByTestId('fil')).toHaveTextContent('true:2');
  });
});
