// La page du mini-réseau sur un cœur simulé : ce que la vue décide seule
// (F9 porte fermée, nouvelle étude sans question, rail, motifs, refus) et les
// intentions qu'elle envoie.
import { QueryClient } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ActionsProvider, useActions, type ActionsEcran } from '../../services/actions';
import { HoteConfirmation } from '../../services/confirmation';
import { Fournisseurs } from '../../racine/montage';
import { coeurSimule, monterApplication, refus } from '../../../tests/coeur';
import { reinitialiserEtudes } from '../../etudes/etude';
import { reinitialiserSuivi } from '../../etudes/suivi';
import { PageParcours } from './PageParcours';
import { projectionEssai as projection } from '../../../tests/projectionEssai';
import { verifierBoutonPoser } from '../../../tests/pointsSaisis';
import { fusionnerCompletude } from './RailParcours';
import type { ProjectionMinireseau } from '../../pont/projections';

afterEach(() => {
  // Démontée d'abord : une page encore montée reprendrait l'étude oubliée.
  cleanup();
  reinitialiserEtudes();
  reinitialiserSuivi();
});

const menages = [1, 1, 1, 1, 1, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 3, 6, 14, 16, 15, 12, 8, 4];

const catalogue = {
  typesPostes: [{ type: 'menages', cleLibelle: 'parcours.poste_menages', profil: menages }],
  bibliothequeFacteursEmission: [],
  monnaies: ['GNF', 'USD', 'EUR', 'XOF'],
};

/** Un cœur dont l'étude répond `p` à toute commande de parcours (le test peut la remplacer). */
function coeurParcours(p: ProjectionMinireseau, modifie = false) {
  let courante = p;
  const coeur = coeurSimule({
    'parcours.etat': () => courante,
    'parcours.modifier': () => courante,
    'parcours.intention': (a) => (courante = projection((x) => { x.etapeActive = a.args?.etape ?? x.etapeActive; Object.assign(x, { etude: courante.etude }); }, courante.revision + 1)),
    'parcours.nouvelle': () => (courante = projection(() => {}, courante.revision + 1)),
    // Comme le vrai cœur : porte fermée, il refuse sans rien lancer.
    'parcours.calculer': () =>
      courante.porte.peut ? courante : refus({ type: 'Error', code: 'ETUDE_NON_PRETE', message: 'Le calcul ne peut pas partir.' }),
    'parcours.catalogue': catalogue,
    'suivi.etat': { modules: { minireseau: { modifie, chemin: null, compteurEcran: 0 } } },
    'ressource.carte': { titre: 'Ressource', avis: null, corps: { etat: 'attente', texte: 'Posez le point.' } },
    'reference.base': { versionCalage: 'v', dateDonnees: '2026-09-12', sousPrefectures: [] },
  });
  return coeur;
}

// La page se charge à la première visite de sa route : sur une machine chargée, cela prend du temps.
const lent = { timeout: 10000 };
const page = () => screen.findByRole('region', { name: 'Mini-réseau' }, lent);

describe('page du mini-réseau', () => {
  it('F9 porte fermée : le cœur refuse, l’étape du dimensionnement, ses motifs, ni calcul ni notification', async () => {
    const coeur = coeurParcours(projection());
    monterApplication('/parcours');
    await page();
    await screen.findByText('Identité du site', {}, lent);
    fireEvent.keyDown(window, { key: 'F9' });
    await waitFor(() => expect(coeur.appelsDe('parcours.intention')).toContainEqual({ nom: 'choisirEtape', args: { etape: 'simulation' } }));
    const motifs = await screen.findByText('Des champs restent à remplir : Charge électrique');
    expect(motifs.closest('[data-motifs]')).toHaveTextContent("La ressource n'est pas encore résolue");
    // Le cœur a refusé : aucun calcul ne tourne, la page ne le dit pas en cours.
    expect(screen.queryAllByText('Calcul en cours…')).toHaveLength(0);
    expect(document.querySelectorAll('[data-slot=notification]')).toHaveLength(0);
  });

  it('porte ouverte : F9 lance le calcul du cœur, et le rail, le pied et la barre d’état disent « Calcul en cours… »', async () => {
    const ouverte = projection((p) => {
      p.porte = { peut: true, motifs: [] };
    });
    const coeur = coeurParcours(ouverte);
    coeur.repondre('parcours.calculer', () => projection((p) => {
      p.porte = { peut: true, motifs: [] };
      p.calcul = { enCours: true, numero: 1, refus: null, derniereIssue: null };
    }, 5));
    monterApplication('/parcours');
    await page();
    fireEvent.keyDown(window, { key: 'F9' });
    await waitFor(() => expect(coeur.appelsDe('parcours.calculer')).toHaveLength(1));
    await waitFor(() => expect(screen.getAllByText('Calcul en cours…').length).toBeGreaterThanOrEqual(2));
    // Échap l'arrête.
    coeur.repondre('parcours.annuler', ouverte);
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(coeur.appelsDe('parcours.annuler')).toHaveLength(1));
  });

  it.each([
    ['annule', 'Calcul annulé : l\'étude et son dernier résultat restent tels qu\'ils étaient.'],
    ['abandonne', 'Calcul abandonné : l\'étude a changé pendant qu\'il tournait, son résultat n\'est pas gardé. Relancez-le (F9).'],
    ['pose', null],
  ] as const)('un calcul fini en « %s » le dit en notification ou se tait ; le journal n’en reçoit rien', async (issue, texte) => {
    const ouverte = (calcul: ProjectionMinireseau['calcul'], revision: number) =>
      projection((p) => {
        p.porte = { peut: true, motifs: [] };
        p.calcul = calcul;
      }, revision);
    const coeur = coeurParcours(ouverte({ enCours: false, numero: 0, refus: null, derniereIssue: null }, 1));
    coeur.repondre('journal.ajouter', () => null);
    monterApplication('/parcours');
    await page();
    coeur.emettre('etude.changement', ouverte({ enCours: true, numero: 1, refus: null, derniereIssue: null }, 2));
    await screen.findAllByText('Calcul en cours…', {}, lent);
    coeur.emettre('etude.changement', ouverte({ enCours: false, numero: 1, refus: null, derniereIssue: issue }, 3));
    if (texte) {
      expect((await screen.findByText(texte)).closest('[data-slot=notification]')).not.toBeNull();
    } else {
      await waitFor(() => expect(screen.queryAllByText('Calcul en cours…')).toHaveLength(0));
      expect(document.querySelectorAll('[data-slot=notification]')).toHaveLength(0);
    }
    expect(coeur.appelsDe('journal.ajouter')).toHaveLength(0);
  });

  it('« Nouvelle étude » : sans question sur une étude non modifiée, avec confirmation sinon', async () => {
    let actions: ActionsEcran = {};
    function Sonde() {
      actions = useActions();
      return null;
    }
    for (const modifie of [false, true]) {
      const coeur = coeurParcours(projection(), modifie);
      const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
      const { unmount } = render(
        <Fournisseurs client={client}>
          <ActionsProvider>
            <PageParcours />
            <Sonde />
            <HoteConfirmation />
          </ActionsProvider>
        </Fournisseurs>,
      );
      await waitFor(() => expect(actions.nouvelleEtude).toBeDefined(), lent);
      await waitFor(() => expect(coeur.appelsDe('suivi.etat').length).toBeGreaterThan(0));
      await act(async () => actions.nouvelleEtude!());
      if (modifie) {
        expect(await screen.findByText('Repartir sur une étude vierge ?')).toBeInTheDocument();
        expect(coeur.appelsDe('parcours.nouvelle')).toHaveLength(0);
        fireEvent.click(screen.getByRole('button', { name: 'Repartir de zéro' }));
      } else {
        expect(screen.queryByText('Repartir sur une étude vierge ?')).toBeNull();
      }
      await waitFor(() => expect(coeur.appelsDe('parcours.nouvelle')).toHaveLength(1));
      unmount();
      reinitialiserEtudes();
      reinitialiserSuivi();
    }
  });

  it('avant tout résultat, le rail offre déjà les vues de résultats : la synthèse mène à l’étape des résultats', async () => {
    const coeur = coeurParcours(
      projection((p) => {
        p.ecrans.rail = { vuesResultats: ['synthese', 'mois', 'defaillances', 'batterie', 'arbitrage', 'economie', 'avertissements'], avertissements: 0 };
      }),
    );
    monterApplication('/parcours');
    const rail = within(await screen.findByRole('navigation', { name: 'Nouvelle étude' }, lent));
    expect(rail.getByText('Résultats')).toBeInTheDocument();
    expect(rail.getByText('Synthèse').closest('button')).toHaveAttribute('data-rail', 'resultats');
    expect(rail.getByText('Batterie').closest('button')).toHaveAttribute('data-rail', 'resultats-batterie');
    expect(rail.getByText('Avertissements').closest('button')!.querySelector('[data-compte-avertissements]')).toBeNull();
    fireEvent.click(rail.getByText('Synthèse'));
    await waitFor(() => expect(coeur.appelsDe('parcours.intention').at(-1)).toEqual({ nom: 'choisirEtape', args: { etape: 'resultats' } }));
  });

  it('le rail : site et ressource fusionnés, vues de résultats, avertissements comptés ; le résumé du dernier calcul', async () => {
    coeurParcours(
      projection((p) => {
        p.completude.site = 'complet';
        p.resultat = { fraicheur: 'frais', dureeMs: 412.4, retenue: { champKwc: 130, stockageKwh: 600, lpspVecu: 0.0184 } };
        p.etapeActive = 'simulation';
      }),
    );
    monterApplication('/parcours');
    const rail = within(await screen.findByRole('navigation', { name: 'Nouvelle étude' }, lent));
    expect(rail.getByText('Site et ressource').closest('button')!.querySelector('[data-completude]')).toHaveAttribute('data-completude', 'partiel');
    expect(rail.getByText('Dimensionnement').closest('button')).toHaveAttribute('aria-current', 'step');
    expect(rail.getByText('Synthèse').closest('button')).toHaveAttribute('data-rail', 'resultats');
    expect(rail.getByText('Mois par mois').closest('button')).toHaveAttribute('data-rail', 'resultats-mois');
    // Sans statistiques du groupe dans le relevé, pas de vue du groupe.
    expect(rail.getAllByText('Groupe électrogène')).toHaveLength(1);
    expect(rail.getByText('Avertissements').closest('button')!.querySelector('[data-compte-avertissements]')).toHaveTextContent('2');
    expect(await screen.findByText('Retenue : 130 kWc / 600 kWh | défaillance obtenue 0,018 | calculé en 412 ms')).toBeInTheDocument();
    expect(screen.getByText('À jour.')).toBeInTheDocument();
  });

  it('« Rapport » n’existe qu’avec un résultat frais ; il ouvre l’atelier à la place du rail et des étapes, « Retour à l’étude » y ramène', async () => {
    let actions: ActionsEcran = {};
    function Sonde() {
      actions = useActions();
      return null;
    }
    for (const fraicheur of ['perime', 'frais'] as const) {
      const coeur = coeurParcours(
        projection((p) => {
          p.porte = { peut: true, motifs: [] };
          p.etapeActive = 'resultats';
          p.resultat = { fraicheur, dureeMs: 300, retenue: { champKwc: 130, stockageKwh: 600, lpspVecu: 0.0184 } } as ProjectionMinireseau['resultat'];
        }),
      );
      coeur.repondre('rapport.ouvrir', {
        briques: [],
        miseEnPage: { format: 'a4', margeCm: 2, taillePt: 10, entete: '', pied: '', preambuleTypst: null },
        images: [],
        nomEtude: 'Boffa Centre',
        avecResultat: true,
      });
      coeur.repondre('rapport.apercu', { pages: [] });
      const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
      const { unmount } = render(
        <Fournisseurs client={client}>
          <ActionsProvider>
            <PageParcours />
            <Sonde />
          </ActionsProvider>
        </Fournisseurs>,
      );
      await waitFor(() => expect(actions.calculer).toBeDefined(), lent);
      if (fraicheur === 'perime') {
        // Un résultat qui ne répond plus à l'étude ne fait pas de rapport.
        expect(actions.exporterRapport).toBeUndefined();
      } else {
        expect(actions.exporterRapport).toBeDefined();
        await act(async () => actions.exporterRapport!());
        await waitFor(() => expect(coeur.appelsDe('rapport.ouvrir')).toHaveLength(1));
        await screen.findByRole('button', { name: 'Exporter le rapport PDF' });
        expect(screen.queryByRole('navigation', { name: 'Nouvelle étude' })).toBeNull();
        fireEvent.click(screen.getByRole('button', { name: "Retour à l'étude" }));
        await screen.findByRole('navigation', { name: 'Nouvelle étude' });
        expect(screen.queryByRole('button', { name: 'Exporter le rapport PDF' })).toBeNull();
      }
      unmount();
      reinitialiserEtudes();
      reinitialiserSuivi();
    }
  });

  it('un éditeur d’allure ouvert suit son poste quand un autre est retiré', async () => {
    const postes = [
      { nom: 'Ménages', energieJourKwh: 100, profil24: menages },
      { nom: 'Usages productifs', energieJourKwh: 40, profil24: Array(24).fill(1) },
    ];
    const avec = (liste: typeof postes, revision: number) =>
      projection((p) => {
        (p.etude as { charge: { postes: typeof postes } }).charge.postes = liste;
        p.ecrans.charge.postes = liste.map((x) => ({ origine: x.profil24 === menages ? 'declare' : 'saisi' }));
        p.etapeActive = 'charge';
      }, revision);
    const coeur = coeurParcours(avec(postes, 1));
    coeur.repondre('parcours.intention', (a) => (a.nom === 'retirerPoste' ? avec(postes.slice(1), 5) : avec(postes, 2)));
    monterApplication('/parcours');
    await page();
    await screen.findByText('Usages productifs', {}, lent);
    fireEvent.click(screen.getAllByRole('button', { name: 'Allure' })[1]);
    expect(document.querySelector('[data-poste="1"] [data-editeur-profil]')).not.toBeNull();
    expect(screen.getByText('forme saisie')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Retirer le poste Ménages' }));
    await waitFor(() => expect(document.querySelector('[data-poste="1"]')).toBeNull());
    expect(document.querySelector('[data-poste="0"]')).toHaveTextContent('Usages productifs');
    expect(coeur.appelsDe('parcours.intention')).toContainEqual({ nom: 'retirerPoste', args: { indice: 0 } });
    // Le poste restant garde son éditeur ouvert.
    expect(document.querySelector('[data-poste="0"] [data-editeur-profil]')).not.toBeNull();
    expect(screen.getAllByRole('textbox', { name: /^Poids à \d+ h$/ })).toHaveLength(24);
  });

  it('« Poser le point » se grise dès la frappe d’un point hors du globe (latitude 91, longitude au-delà de ±180)', async () => {
    coeurParcours(projection());
    monterApplication('/parcours');
    await page();
    await verifierBoutonPoser();
  });

  it('« Résolution… », bouton grisé, le temps du verdict du point seulement, pas de toute la résolution du fichier', async () => {
    let rendreVerdict: (v: unknown) => void = () => {};
    const coeur = coeurParcours(
      projection((x) => {
        x.etude.site = { nom: 'Point', latitudeDeg: 9.5, longitudeDeg: -13.7 };
        // Le fichier du point se résout encore (reprises comprises).
        Object.assign(x.ressource, { route: 'point', enCours: true });
      }),
    );
    coeur.repondre('ressource.modeCalage', 'brut');
    coeur.repondre('ressource.verdictPoint', () => new Promise((r) => (rendreVerdict = r)));
    monterApplication('/parcours');
    await page();
    const enCours = await screen.findByRole('button', { name: 'Résolution…' }, lent);
    expect(enCours).toBeDisabled();
    await act(async () => rendreVerdict({ couverture: null, resolution: null, saisons: [] }));
    const recaler = await screen.findByRole('button', { name: 'Recaler le point' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Latitude' }), { target: { value: '9,6' } });
    expect(recaler).toBeEnabled();
  });

  it('fusionnerCompletude', () => {
    expect(
      (
        [
          ['sansObjet', 'vide', 'vide'],
          ['complet', 'sansObjet', 'complet'],
          ['complet', 'complet', 'complet'],
          ['complet', 'vide', 'partiel'],
          ['vide', 'complet', 'partiel'],
        ] as const
      ).map(([a, b]) => fusionnerCompletude(a, b)),
    ).toEqual(['vide', 'complet', 'complet', 'partiel', 'partiel']);
  });
});
