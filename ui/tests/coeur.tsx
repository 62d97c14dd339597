// Cœur simulé pour les tests de la vue : chaque commande a sa réponse (une
// valeur, une promesse, ou `refus(...)` pour une erreur du cœur), les appels
// sont notés, et le test pousse les événements comme le cœur le ferait.
import { QueryClient } from '@tanstack/react-query';
import { createMemoryHistory, createRouter, RouterProvider } from '@tanstack/react-router';
import { act, render } from '@testing-library/react';
import { afterEach } from 'vitest';
import { Fournisseurs } from '../src/racine/montage';
import { definirTransport, recevoirEvenement, type ErreurPont } from '../src/pont/pont';
import { routeTree } from '../src/racine/routes';

const marqueRefus = Symbol('refus');
type Refus = { [marqueRefus]: ErreurPont };

/** Une erreur rendue par le cœur, avec son type, son code et ses détails. */
export function refus(erreur: ErreurPont): Refus {
  return { [marqueRefus]: erreur };
}

// Une valeur, ou une fonction des arguments de la commande.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Reponse = ((args: Record<string, any>) => unknown) | object | string | number | boolean | null;

// Ce que répond un cœur sans réglage : coffre ouvert avec sa clé, serveur qui
// répond. Chaque test ne remplace que ce qui le concerne.
export const reponsesParDefaut: Record<string, Reponse> = {
  'coffre.etat': { phase: 'unlocked', cleAcces: true, jetonCalage: false },
  'coffre.jetons': { cleAcces: true, jetonCalage: false },
  'coffre.jetons.edition': { cleAcces: 'tavik_CLEDESSAICLEDESSAICLE', jetonCalage: null },
  'connexion.configuration': {
    url: 'https://socle.essai',
    hote: 'socle.essai',
    urlParDefaut: 'https://socle.essai',
    urlCalage: 'https://calage.essai',
    hoteCalage: 'calage.essai',
    courrielJetonsCalage: 'jetons@calage.essai',
  },
  'connexion.sante': { statut: 'ok', edition: 'x-20260912' },
  'connexion.identifiantEdition': { identifiant: 'x-20260912', date: '12/09/2026' },
  'connexion.edition': { edition_id: 'x-20260912', date_publication: '2026-09-12', revision_source: 'r7' },
  'connexion.paysCourant': { paysCourant: null, nom: null },
  'connexion.catalogue': { series: 3 },
  'journal.lire': [],
  'partage.etat': { avisLu: true, chargee: true, illisible: false, enAttente: 0 },
  'application.identite': {
    nom: 'Merivo-3',
    version: '1.1.0',
    identifiant: 'com.tavik.quenal',
    versionMoteur: '2.0.0',
    versionMethode: 'methode-etude-v2',
  },
};

export function coeurSimule(reponses: Record<string, Reponse> = {}) {
  const table = { ...reponsesParDefaut, ...reponses };
  const appels: { commande: string; args: Record<string, unknown> }[] = [];
  definirTransport({
    envoyer: async (texte) => {
      const { commande, args } = JSON.parse(texte);
      appels.push({ commande, args });
      const r = table[commande];
      let valeur: unknown;
      try {
        valeur = await (typeof r === 'function' ? r(args) : r);
      } catch (e) {
        return JSON.stringify({ erreur: { type: 'Error', message: String(e) } });
      }
      if (valeur && typeof valeur === 'object' && marqueRefus in valeur) return JSON.stringify({ erreur: (valeur as Refus)[marqueRefus] });
      return JSON.stringify({ ok: valeur ?? null });
    },
  });
  return {
    appels,
    /** Les arguments des appels d'une commande, dans l'ordre. */
    appelsDe: (commande: string) => appels.filter((a) => a.commande === commande).map((a) => a.args),
    /** Remplace la réponse d'une commande. */
    repondre: (commande: string, r: Reponse) => {
      table[commande] = r;
    },
    emettre: (evenement: string, donnees: unknown) =>
      act(() => recevoirEvenement(JSON.stringify({ evenement, donnees }))),
  };
}

/** Toute l'application (contextes, cadre, routes), sur un cœur simulé. */
// `racine` : un conteneur déjà rempli, comme la racine de la vraie page.
export function monterApplication(
  chemin = '/',
  client = new QueryClient({ defaultOptions: { queries: { retry: false } } }),
  racine?: HTMLElement,
) {
  const router = createRouter({ routeTree, history: createMemoryHistory({ initialEntries: [chemin] }) });
  const rendu = render(
    <Fournisseurs client={client}>
      <RouterProvider router={router} />
    </Fournisseurs>,
    { container: racine },
  );
  return { ...rendu, client, router };
}

// Le transport est global au module du pont : aucun test n'hérite du précédent.
afterEach(() => definirTransport(null));
