// La page de l'installation autonome sur un cœur simulé : ce que les champs
// envoient (prix lisibles seulement, puissance de module jamais nulle) et ce
// que l'étape de simulation dit d'une simulation périmée ou refusée.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ActionsProvider, useActions, type ActionsEcran } from '../../services/actions';
import { recevoirProjection, reinitialiserEtudes } from '../../etudes/etude';
import { reinitialiserSuivi } from '../../etudes/suivi';
import { definirTransport } from '../../pont/pont';
import type { ProjectionPvAutonome } from '../../pont/projections';
import { EcranPvParticulier } from './PagePvParticulier';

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
      couts: { kwcInstalle: 830, kwhBatterie: 370, onduleurParKw: 280, kwhEvite: 0.4 },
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
    site: { calee: false, enLecture: false, lecture: false, erreur: null, figee: false },
    decimalesPrix: { kwcInstalle: 0, kwhBatterie: 0, onduleurParKw: 0, kwhEvite: 2 },
    simulation: { enCours: false, phase: null, present: false, refus: null, perimee: false, numero: 0, lecture: null, ...simulation },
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
      // Un atelier qui s'ouvre : un rapport sans section suffit à l'essai.
      if (a.commande === 'rapport.ouvrir')
        return JSON.stringify({
          ok: {
            briques: [],
            miseEnPage: { format: 'a4', margeCm: 2, taillePt: 10, entete: '', pied: '', preambuleTypst: null },
            images: [],
            nomEtude: '',
            avecResultat: false,
          },
        });
      if (a.commande === 'rapport.apercu') return JSON.stringify({ ok: { pages: [] } });
      return JSON.stringify({ erreur: { type: 'Error', message: `inconnue : ${a.commande}` } });
    },
  });
});
afterEach(() => {
  definirTransport(null);
  reinitialiserEtudes();
  reinitialiserSuivi();
});

// Les actions publiées au cadre, lues comme le pied du rail les lit.
const publiees: { actions: ActionsEcran } = { actions: {} };
function LecteurActions() {
  publiees.actions = useActions();
  return null;
}

function monter() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <ActionsProvider>
        <EcranPvParticulier />
        <LecteurActions />
      </ActionsProvider>
    </QueryClientProvider>,
  );
}

/** La projection suivante que le cœur pousse, avec l'état de simulation changé. */
function pousser(revision: number, simulation: Partial<ProjectionPvAutonome['simulation']>) {
  const suivante: ProjectionPvAutonome = { ...projection, revision, simulation: { ...projection.simulation, ...simulation } };
  act(() => recevoirProjection(suivante));
}

/** Une étude dimensionnée, donc simulable. */
function dimensionnee(etape: string, simulation: Partial<ProjectionPvAutonome['simulation']> = {}) {
  const p = projectionDe(etape, simulation);
  p.evaluation.dimensionnement = {} as never;
  p.evaluation.valeurs.facteursPlan = Array(12).fill(1);
  return p;
}

const modifications = () => appels.filter((a) => a.commande === 'pv.modifier').map((a) => [a.args.chemin, a.args.valeur]);

describe('EcranPvParticulier', () => {
  it('un nombre ne part qu’au focus perdu ; illisible ou vidé, il est refusé sous le champ qui remontre la valeur tenue', async () => {
    projection = projectionDe('reglages');
    monter();
    const kwc = await screen.findByLabelText('Champ installé');
    expect(kwc).toHaveValue('830');
    // Les décimales d'un prix sont celles que le cœur donne : 0,40 et non 0,4.
    expect(screen.getByLabelText('Énergie évitée')).toHaveValue('0,40');
    // Rien ne part à la frappe : « 1e9 » en route vers « 1e999 » n'est pas une valeur.
    fireEvent.change(kwc, { target: { value: '1e9' } });
    expect(modifications()).toEqual([]);
    const cas: [string, RegExp][] = [
      ['abc', /« abc » ne se lit pas comme un nombre/],
      ['1e999', /« 1e999 » ne se lit pas comme un nombre/],
      ['', /ne peut pas rester vide/],
    ];
    for (const [texte, refus] of cas) {
      fireEvent.change(kwc, { target: { value: texte } });
      fireEvent.blur(kwc);
      expect(await screen.findByText(refus)).toBeInTheDocument();
      expect(kwc).toHaveValue('830');
      expect(kwc).toHaveAttribute('aria-invalid', 'true');
    }
    expect(modifications()).toEqual([]);
    fireEvent.change(kwc, { target: { value: '900,5' } });
    // Entrée ne valide pas : le prix part en quittant le champ.
    fireEvent.keyDown(kwc, { key: 'Enter' });
    expect(modifications()).toEqual([]);
    fireEvent.blur(kwc);
    // Le prix seul part, à son chemin : jamais la fiche des prix entière.
    await waitFor(() => expect(modifications()).toEqual([['couts.kwcInstalle', 900.5]]));

    // La valeur lue part telle quelle : c'est le cœur qui juge ses bornes.
    // Effacés, les jours d'autonomie et la puissance du module valent 1.
    for (const [libelle, texte, chemin, valeur] of [
      ["Jours d'autonomie", '-2', 'joursAutonomie', -2],
      ["Jours d'autonomie", '', 'joursAutonomie', 1],
      ['Puissance module', ' ', 'moduleWc', 1],
    ] as const) {
      appels = [];
      const champ = screen.getByLabelText(libelle);
      fireEvent.change(champ, { target: { value: texte } });
      fireEvent.blur(champ);
      await waitFor(() => expect(modifications()).toEqual([[chemin, valeur]]));
    }
  });

  it('une cellule d’appareil écrit son membre, vidée elle vaut 0 ; ajouter une ligne la bâtit après la cellule validée', async () => {
    projection = projectionDe('consommation');
    monter();
    const puissance = await screen.findByLabelText('Puissance (W) Éclairage');
    fireEvent.change(puissance, { target: { value: '' } });
    fireEvent.blur(puissance);
    // Le clic sur « Ajouter un appareil » suit la cellule validée : la liste
    // bâtie pour lui part après elle, sur la projection qu'elle a rendue.
    projection = { ...projection, revision: 2, saisie: { ...projection.saisie, appareils: [{ ...projection.saisie.appareils[0], puissanceW: 0 }] } };
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter un appareil' }));
    await waitFor(() => expect(modifications()).toHaveLength(2));
    expect(modifications()).toEqual([
      ['appareils[0].puissanceW', 0],
      [
        'appareils',
        [
          { nom: 'Éclairage', puissanceW: 0, heuresParJour: 5, quantite: 4, moment: 'soir' },
          { nom: '', puissanceW: 0, heuresParJour: 0, quantite: 1, moment: 'jour_nuit' },
        ],
      ],
    ]);
  });

  // Le point déjà posé ne se repose que sur une ressource gelée (étude
  // rouverte) ; ni un échec de lecture ni une lecture en cours ne l'ouvrent.
  it.each<[string, Partial<ProjectionPvAutonome['site']>, string | null, boolean]>([
    ['même point, lecture échouée', { erreur: { type: 'TavikHttpError', message: 'HTTP 503' } }, null, false],
    ['même point, ressource gelée', { figee: true }, null, true],
    ['ressource gelée, relecture en cours', { figee: true, lecture: true }, null, false],
    ['autre latitude tapée', {}, '9,75', true],
  ])('« Recaler le point » : %s', async (_, site, latitude, actif) => {
    projection = projectionDe('site');
    projection.saisie.site = { nom: 'Tokounou', latitudeDeg: 9.5, longitudeDeg: -13.25 };
    projection.site = { ...projection.site, ...site };
    monter();
    const bouton = await screen.findByRole('button', { name: 'Recaler le point' });
    if (latitude) fireEvent.change(screen.getByLabelText('Latitude'), { target: { value: latitude } });
    expect(bouton).toHaveProperty('disabled', !actif);
    fireEvent.click(bouton);
    // Les intentions d'un module partent à la file : l'envoi suit le clic d'un tour.
    await act(async () => {});
    const poses = appels.filter((a) => a.commande === 'pv.intention' && a.args.nom === 'poserPoint');
    expect(poses).toHaveLength(actif ? 1 : 0);
  });

  it('la carte d’un point libre montre la ressource en vigueur, corrigée, avec la couverture du verdict', async () => {
    projection = projectionDe('site');
    projection.saisie.site = { nom: 'Tokounou', latitudeDeg: 9.5, longitudeDeg: -13.25 };
    projection.saisie.ressource = { hepParMois: Array(12).fill(5.25), temperatures: null, mode: 'cale' };
    const couverture = { localiteNom: 'Boffa', couvert: true, versionCalage: 'v3', ancreCalage: 'kankan', ancreLibelle: null, ancrePays: null };
    const verdict = { resolution: {}, couverture, saisonsCalage: [], cellulesCouvertes: [], justificationDomaine: null };
    definirTransport({
      envoyer: async (texte) => {
        const a = JSON.parse(texte) as Appel;
        appels.push(a);
        if (a.commande === 'ressource.modeCalage') return JSON.stringify({ ok: 'cale' });
        if (a.commande === 'ressource.verdictPoint') return JSON.stringify({ ok: verdict });
        if (a.commande.startsWith('pv.')) return JSON.stringify({ ok: projection });
        return JSON.stringify({ erreur: { type: 'Error', message: `inconnue : ${a.commande}` } });
      },
    });
    monter();
    await waitFor(() =>
      expect(appels.filter((a) => a.commande === 'ressource.carte').at(-1)?.args).toEqual({
        latitudeDeg: 9.5,
        longitudeDeg: -13.25,
        valeurs: Array(12).fill(5.25),
        mode: 'cale',
        couverture,
        enCours: false,
        erreur: null,
        climatologieCorrigee: true,
        avecDetail: false,
      }),
    );
  });

  it('une lecture échouée : la ligne dit que le service de données est requis, la carte en donne la cause', async () => {
    projection = projectionDe('site');
    projection.saisie.site = { nom: 'Point refusé', latitudeDeg: 9.5, longitudeDeg: -13.25 };
    const cause = 'Socle /v1/etudes/capsule a échoué (status 503).';
    projection.site = { ...projection.site, erreur: { type: 'TavikHttpError', message: cause, cause } };
    monter();
    await waitFor(() =>
      expect(document.querySelector('[data-ligne-ensoleillement]')).toHaveTextContent(
        /^L'ensoleillement n'a pas pu être lu : le service de données est requis\.$/,
      ),
    );
    await waitFor(() => expect(appels.filter((a) => a.commande === 'ressource.carte').at(-1)?.args.erreur).toBe(cause));
  });

  it('sans dimensionnement : l’attente, sans bouton ; un refus se dit sans bouton de lancement', async () => {
    projection = projectionDe('simulation', { present: true, perimee: true, refus: 'capsule du site absente' });
    // Sans dimensionnement, pas de bouton ; l'attente est dite.
    const { unmount } = monter();
    expect(await screen.findByText(/Posez le point et listez au moins un appareil/)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /simulation/ })).toBeNull();
    unmount();
    reinitialiserEtudes();

    projection = dimensionnee('simulation', { present: true, refus: 'capsule du site absente' });
    monter();
    expect(await screen.findByText("La simulation n'a pas pu se faire : capsule du site absente")).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Lancer la simulation' })).toBeNull();
  });

  it('avant la simulation : les heures d’une sous-préfecture de la base se disent modélisées, celles d’un point servi réelles', async () => {
    const cas: [string | null, string][] = [
      ['GN00500404', "Lancez la simulation pour éprouver l'installation proposée sur les années modélisées du site."],
      [null, "Lancez la simulation pour éprouver l'installation proposée sur les années réelles du site."],
    ];
    for (const [sousPrefecture, texte] of cas) {
      projection = dimensionnee('simulation');
      projection.saisie.site = { nom: '', latitudeDeg: 9.86, longitudeDeg: -12.69, sousPrefecture };
      const { unmount } = monter();
      expect(await screen.findByText(texte)).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'Lancer la simulation' })).toBeInTheDocument();
      unmount();
      reinitialiserEtudes();
    }
  });

  it('pendant la simulation : la lecture des heures du site, puis le calcul', async () => {
    projection = dimensionnee('simulation', { enCours: true, phase: 'lecture' });
    monter();
    expect(await screen.findByText("Lecture des heures d'ensoleillement du site…")).toBeInTheDocument();
    pousser(2, { phase: 'simulation' });
    expect(await screen.findByText('Simulation en cours…')).toBeInTheDocument();
  });

  it('le rapport sans simulation fraîche la lance sans changer d’étape, puis ouvre l’atelier de l’étude PV', async () => {
    projection = dimensionnee('resultat', { present: true, perimee: true, numero: 1 });
    monter();
    await waitFor(() => expect(publiees.actions.exporterRapport).toBeDefined());
    act(() => publiees.actions.exporterRapport?.());
    await waitFor(() => expect(appels.some((a) => a.commande === 'pv.calculer')).toBe(true));
    expect(appels.some((a) => a.commande === 'pv.intention')).toBe(false);
    // Tant que la simulation tourne, l'atelier attend.
    pousser(2, { enCours: true, phase: 'lecture' });
    expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(false);
    pousser(3, { perimee: false, numero: 2, refus: 'capsule du site absente' });
    await waitFor(() => expect(appels.find((a) => a.commande === 'rapport.ouvrir')?.args).toEqual({ module: 'pv-autonome' }));
    expect(await screen.findByText('Atelier de rapport')).toBeInTheDocument();
  });

  it('« Rapport » cliqué juste après le départ d’une simulation, avant que le pied ait repris l’action, attend cette simulation', async () => {
    projection = dimensionnee('simulation', { present: true, perimee: true, numero: 1 });
    monter();
    await waitFor(() => expect(publiees.actions.exporterRapport).toBeDefined());
    // L'action telle que le pied la tient encore au moment du clic.
    const actionDuPied = publiees.actions.exporterRapport;
    pousser(2, { enCours: true, phase: 'lecture' });
    await screen.findByText("Lecture des heures d'ensoleillement du site…");
    act(() => actionDuPied?.());
    pousser(3, { enCours: false, phase: null, perimee: false, numero: 2 });
    await waitFor(() => expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(true));
    // Aucune relance : le cœur l'aurait refusée, et la demande se serait perdue.
    expect(appels.some((a) => a.commande === 'pv.calculer')).toBe(false);
  });

  it('un refus encore frais n’est pas un résultat : la simulation se relance avant l’atelier', async () => {
    projection = dimensionnee('resultat', { present: true, numero: 4, refus: 'capsule du site absente' });
    monter();
    await waitFor(() => expect(publiees.actions.exporterRapport).toBeDefined());
    act(() => publiees.actions.exporterRapport?.());
    await waitFor(() => expect(appels.some((a) => a.commande === 'pv.calculer')).toBe(true));
    // Le refus d'avant, toujours là, ne tient pas lieu de réponse.
    pousser(2, { refus: 'capsule du site absente' });
    expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(false);
    pousser(3, { numero: 5, refus: null, lecture: null });
    await waitFor(() => expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(true));
  });

  it('une simulation que le cœur refuse de lancer n’ouvre pas l’atelier à la suivante', async () => {
    projection = dimensionnee('resultat', { present: true, perimee: true, numero: 1 });
    monter();
    await waitFor(() => expect(publiees.actions.exporterRapport).toBeDefined());
    definirTransport({
      envoyer: async (texte) => {
        const a = JSON.parse(texte) as Appel;
        appels.push(a);
        if (a.commande === 'pv.calculer') return JSON.stringify({ erreur: { type: 'Error', message: 'refusée' } });
        if (a.commande.startsWith('pv.')) return JSON.stringify({ ok: projection });
        return JSON.stringify({ ok: null });
      },
    });
    act(() => publiees.actions.exporterRapport?.());
    await waitFor(() => expect(appels.some((a) => a.commande === 'pv.calculer')).toBe(true));
    await act(async () => {});
    // Plus tard, l'utilisateur simule de lui-même : la demande de rapport
    // d'avant est tombée avec son lancement, la page reste la page.
    pousser(2, { perimee: false, numero: 2 });
    await act(async () => {});
    expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(false);
  });

  it('pendant une simulation, le rapport l’attend sans la relancer ; finie sur des saisies changées, elle repart une fois', async () => {
    projection = dimensionnee('simulation', { present: true, perimee: true, numero: 1, enCours: true, phase: 'simulation' });
    monter();
    await waitFor(() => expect(publiees.actions.exporterRapport).toBeDefined());
    act(() => publiees.actions.exporterRapport?.());
    // Le cœur refuserait une seconde simulation : la demande attend celle qui tourne.
    await new Promise((r) => setTimeout(r, 50));
    expect(appels.some((a) => a.commande === 'pv.calculer')).toBe(false);
    // Celle qui tourne répond pour d'anciennes saisies : une seule relance, puis l'atelier.
    pousser(2, { enCours: false, phase: null, perimee: true, numero: 2 });
    await waitFor(() => expect(appels.filter((a) => a.commande === 'pv.calculer')).toHaveLength(1));
    expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(false);
    pousser(3, { enCours: false, phase: null, perimee: false, numero: 3 });
    await waitFor(() => expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(true));
    expect(appels.filter((a) => a.commande === 'pv.calculer')).toHaveLength(1);
  });

  it('une simulation fraîche ouvre l’atelier sans relancer', async () => {
    projection = dimensionnee('resultat', { present: true, numero: 1 });
    monter();
    await waitFor(() => expect(publiees.actions.exporterRapport).toBeDefined());
    act(() => publiees.actions.exporterRapport?.());
    await waitFor(() => expect(appels.some((a) => a.commande === 'rapport.ouvrir')).toBe(true));
    expect(appels.some((a) => a.commande === 'pv.calculer')).toBe(false);
  });
});
