import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ObservateurEssai } from '../../../tests/observateur';
import { definirTransport } from '../../pont/pont';
import { ResumeRessource } from './ResumeRessource';
import { CouvertureCalage } from './CouvertureCalage';
import { InspecteurClimatologie } from './InspecteurClimatologie';
import type { ProjectionResumeRessource, ProjectionCouverture } from '../../pont/commandes';

let reponses: Record<string, (args: Record<string, unknown>) => unknown>;
beforeEach(() => {
  vi.stubGlobal('ResizeObserver', ObservateurEssai);
  reponses = {
    'figures.dessiner': () => ({ svg: ['<svg role="img" aria-label="Barres"></svg>'], legende: [], largeurMax: 760, extensible: false }),
  };
  definirTransport({
    envoyer: async (texte) => {
      const { commande, args } = JSON.parse(texte);
      const r = reponses[commande];
      if (!r) return JSON.stringify({ erreur: { type: 'Error', message: 'inconnue' } });
      try {
        return JSON.stringify({ ok: await r(args) });
      } catch (e) {
        return JSON.stringify({ erreur: { type: 'TavikHttpError', message: (e as Error).message } });
      }
    },
  });
});
afterEach(() => {
  definirTransport(null);
  vi.unstubAllGlobals();
});

const envelopper = (enfant: ReactNode) => (
  <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>{enfant}</QueryClientProvider>
);

const carte: ProjectionResumeRessource = {
  titre: 'Ressource solaire',
  avis: { ton: 'erreur', titre: 'Calage incertain sur ce site.', texte: 'Les stations…' },
  corps: {
    etat: 'figures',
    mode: 'cale',
    provenance: 'Données calées sur 5 stations au sol',
    residu: null,
    lignes: [{ libelle: 'Mois le plus faible', valeur: 'août (4,20)' }],
    barres: { type: 'barresRessource', pcode: 'GN00100101', calee: true },
    note: 'Normale…',
    detail: 'Détail de la ressource',
  },
};

describe('ressource du site', () => {
  it('la carte montre l’avis, le mode, les lignes et ouvre le détail', async () => {
    reponses['ressource.carte'] = () => carte;
    const detail = vi.fn();
    render(envelopper(<ResumeRessource demande={{ pcode: 'GN00100101', calee: true }} surDetail={detail} />));
    expect(await screen.findByText('Calage incertain sur ce site.')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveAttribute('aria-live', 'polite');
    expect(screen.getByText('Calé')).toBeInTheDocument();
    expect(screen.getByText('août (4,20)')).toBeInTheDocument();
    expect(await screen.findByRole('img', { name: 'Barres' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Détail de la ressource' }));
    expect(detail).toHaveBeenCalledOnce();
  });

  it('l’inspecteur rouvert après l’onglet Provenance repart sur la climatologie', async () => {
    reponses['ressource.inspecteur'] = () => ({
      climatologie: { type: 'climatologie', poignee: 'p' },
      saisons: [{ libelle: 'Mousson', mois: 'J J A', biais: '-4,2 %' }],
      sequence: null,
    });
    function Hote() {
      const [ouvert, definir] = useState(true);
      return (
        <>
          <button onClick={() => definir(true)}>ouvrir</button>
          <InspecteurClimatologie ouvert={ouvert} fermer={() => definir(false)} poignee="p" provenance={<p>Origine des données</p>} />
        </>
      );
    }
    render(envelopper(<Hote />));
    expect(await screen.findByText('Mousson')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: 'Provenance' }));
    expect(screen.getByText('Origine des données')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: 'Profil de la séquence' }));
    expect(screen.getByText('Aucun enregistrement horaire dans la ressource.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('tab', { name: 'Provenance' }));
    await userEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('complementary')).toBeNull();
    await userEvent.click(screen.getByText('ouvrir'));
    expect(screen.getByRole('tab', { name: 'Climatologie et calage' })).toHaveAttribute('aria-selected', 'true');
  });

  it('la couverture d’un point s’écrit du verdict, du domaine et des réserves reçus, réécrite quand le domaine arrive', async () => {
    const couverture: ProjectionCouverture = {
      etat: 'couvert',
      badge: 'Couvert',
      titre: 'Site couvert par le domaine calé',
      lignes: [{ texte: 'Climatologie de la cellule servie par Kankan (3,3 km du site).', fort: false }],
      sources: 'Résolution et correction servies…',
      schema: { type: 'schemaCouverture', latitudeDeg: 10.3, longitudeDeg: -9.3, cellules: [] },
      legendeSchema: 'Schéma indicatif…',
      fiche: {
        titre: 'La couverture du site',
        lignes: [{ libelle: 'Point', valeur: '10,3000, -9,3000', note: 'calage-v3' }],
        correction: null,
        serie: { titre: 'La série calée rattachée', lignes: [] },
        limites: null,
      },
    };
    const verdict = { resolution: { localiteNom: 'Kankan' }, couverture: { couvert: true }, saisonsCalage: [], cellulesCouvertes: [], justificationDomaine: null };
    const domaine = { cellules: [{ latMin: 10, lonMin: -10, ancre: 'kankan' }] };
    const reserves = { documentees: false, reserves: [] };
    let rendreDomaine: (d: unknown) => void = () => {};
    const demandes: Record<string, unknown>[] = [];
    reponses['ressource.modeCalage'] = () => 'cale';
    reponses['ressource.verdictPoint'] = () => verdict;
    reponses['ressource.domaineCouverture'] = () => new Promise((r) => (rendreDomaine = r));
    reponses['ressource.reservesCalage'] = () => reserves;
    reponses['ressource.couverture'] = (a) => {
      demandes.push(a);
      return couverture;
    };
    const { rerender } = render(envelopper(<CouvertureCalage point={null} />));
    expect(screen.getByText('Posez le point du site pour obtenir son statut de couverture.')).toBeInTheDocument();
    rerender(envelopper(<CouvertureCalage point={{ latitudeDeg: 10.3, longitudeDeg: -9.3 }} />));
    expect(await screen.findByText('Couvert')).toBeInTheDocument();
    const fiche = screen.getByRole('region', { name: 'La couverture du site' });
    expect(within(fiche).getByText('10,3000, -9,3000')).toBeInTheDocument();
    expect(await screen.findByRole('img', { name: 'Barres' })).toBeInTheDocument();
    // Le domaine encore en chemin : la section s'écrit sans lui, puis à nouveau avec lui.
    await waitFor(() => expect(demandes.at(-1)).toMatchObject({ latitudeDeg: 10.3, longitudeDeg: -9.3, verdict, reserves }));
    expect(demandes.at(-1)!.domaine).toBeNull();
    act(() => rendreDomaine(domaine));
    await waitFor(() => expect(demandes.at(-1)!.domaine).toEqual(domaine));
    expect(screen.getByText('Couvert')).toBeInTheDocument();
  });

  it('un verdict en échec se dit en une phrase, sans section écrite', async () => {
    reponses['ressource.modeCalage'] = () => 'brut';
    reponses['ressource.verdictPoint'] = () => {
      throw new Error('Le serveur Tavik est momentanément indisponible.');
    };
    reponses['ressource.domaineCouverture'] = () => ({ cellules: [] });
    reponses['ressource.reservesCalage'] = () => ({ documentees: false, reserves: [] });
    const couverture = vi.fn();
    reponses['ressource.couverture'] = couverture;
    render(envelopper(<CouvertureCalage point={{ latitudeDeg: 10.3, longitudeDeg: -9.3 }} />));
    expect(await screen.findByText(/^Le statut de couverture n'a pas pu être établi/)).toBeInTheDocument();
    expect(couverture).not.toHaveBeenCalled();
  });
});
