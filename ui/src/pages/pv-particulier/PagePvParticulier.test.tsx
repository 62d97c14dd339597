// La page de l'installation autonome sur un cœur simulé : ce que les champs
// envoient (prix lisibles seulement, puissance de module jamais nulle) et ce
// que l'étape de simulation dit d'une simulation périmée ou refusée.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { reinitialiserEtudes } from '../../etudes/etude';
import { reinitialiserSuivi } from '../../etudes/suivi';
import { definirTransport } from '../../pont/pont';
import type { ProjectionPvAutonome } from '../../etude/pv/projection';
import { EcranPvParticulier, formaterCout } from './PagePvParticulier';

type Appel = { commande: string; args: Record<string, unknown> };
let appels: Appel[];
let projection: ProjectionPvAutonome;

function projectionDe(etape: string, simulation: Partial<ProjectionPvAutonome['simulation']> = {}): ProjectionPvAutonome {
  return {
    module: 'pv-autonome',
    revision: 1,
    generation: 1,
    etapeActive: etape,
    saisie: {
      site: { nom: '', latitudeDeg: null, longitudeDeg: null },
      plan: { inclinaisonDeg: 10, orientationDeg: 0 },
      ressource: null,
      appareils: [{ nom: 'Éclairage', puissanceW: 15, heuresParJour: 5, quantite: 4, moment: 'soir' }],
      joursAutonomie: 1,
      batterie: 'lithium',
      moduleWc: 550,
      monnaie: 'EUR',
      couts: { kwcInstalle: 830, kwhBatterie: 370, onduleurParKw: 280, kwhEvite: 0.37 },
      partage: { uid: '6f1c1b5e-3f3a-4a53-9f3e-2b1e6f0c9d11', confidentielle: false },
    },
    evaluation: {
      valeurs: { hseParMoisHorizontal: null, hseParMoisPlan: null, facteursPlan: null },
      bilan: { energieJourKwh: 0.3, energieNuitKwh: 0.3, pointeKw: 0.06 },
      energieJourParAppareilKwh: [0.3],
      dimensionnement: null,
      synthese: null,
      empreinteSimulation: 'e',
    },
    site: { calee: false, enLecture: false, erreur: null, poignee: null },
    simulation: { enCours: false, present: false, refus: null, perimee: false, numero: 0, lecture: null, ...simulation },
  };
}

beforeEach(() => {
  appels = [];
  definirTransport({
    envoyer: async (texte) => {
      const a = JSON.parse(texte) as Appel;
      appels.push(a);
      if (a.commande.startsWith('pv.')) return JSON.stringify({ ok: projection });
      if (a.commande === 'suivi.etat') return JSON.stringify({ ok: null });
      return JSON.stringify({ erreur: { type: 'Error', message: `inconnue : ${a.commande}` } });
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
  return render(
    <QueryClientProvider client={client}>
      <EcranPvParticulier />
    </QueryClientProvider>,
  );
}

const modifications = () => appels.filter((a) => a.commande === 'pv.modifier').map((a) => [a.args.chemin, a.args.valeur]);

describe('formaterCout', () => {
  it('entier sans décimale, sinon deux', () => {
    expect([830, 0.37, 7740000, 0.4].map(formaterCout)).toEqual(['830', '0,37', '7\u00a0740\u00a0000', '0,40']);
  });
});

describe('EcranPvParticulier', () => {
  it('un prix ne part que lu comme un nombre ; la puissance de module effacée vaut 1', async () => {
    projection = projectionDe('reglages');
    monter();
    const kwc = await screen.findByLabelText('Champ installé');
    expect(kwc).toHaveValue('830');
    fireEvent.change(kwc, { target: { value: 'abc' } });
    fireEvent.change(kwc, { target: { value: '' } });
    expect(modifications()).toEqual([]);
    // Le texte tapé reste tel quel.
    expect(kwc).toHaveValue('');
    fireEvent.change(kwc, { target: { value: '900,5' } });
    await waitFor(() => expect(modifications()).toEqual([['couts', { kwcInstalle: 900.5, kwhBatterie: 370, onduleurParKw: 280, kwhEvite: 0.37 }]]));

    appels = [];
    fireEvent.change(screen.getByLabelText('Puissance module'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText("Jours d'autonomie"), { target: { value: '-2' } });
    await waitFor(() => expect(modifications()).toEqual([['moduleWc', 1], ['joursAutonomie', 1]]));
  });

  it('sans dimensionnement : l’attente, sans bouton ; un refus se dit sans bouton de lancement', async () => {
    projection = projectionDe('simulation', { present: true, perimee: true, refus: 'capsule du site absente' });
    // Sans dimensionnement, pas de bouton ; l'attente est dite.
    const { unmount } = monter();
    expect(await screen.findByText(/Posez le point et listez au moins un appareil/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /simulation/ })).toBeNull();
    unmount();
    reinitialiserEtudes();

    projection = projectionDe('simulation', { present: true, refus: 'capsule du site absente' });
    projection.evaluation.dimensionnement = {} as never;
    projection.evaluation.valeurs.facteursPlan = Array(12).fill(1);
    monter();
    expect(await screen.findByText("La simulation n'a pas pu se faire : capsule du site absente")).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Lancer la simulation' })).toBeNull();
  });
});
