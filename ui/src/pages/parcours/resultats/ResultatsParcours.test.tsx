import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NotificationsProvider } from '../../../services/notifications';
import { ObservateurEssai } from '../../../../tests/observateur';
import { recevoirProjection, reinitialiserEtudes } from '../../../etudes/etude';
import { definirTransport, recevoirEvenement } from '../../../pont/pont';
import { ResultatsParcours } from './ResultatsParcours';
import type { ProjectionEtude } from '../../../pont/projections';
import type { ProjectionResultats } from '../../../pont/commandes';

type Appel = { commande: string; args: Record<string, unknown> };
let appels: Appel[];
let resultats: ProjectionResultats;

const projectionEtude = (revision: number) => ({ module: 'minireseau', revision, generation: 1, etapeActive: 'resultats' }) as ProjectionEtude;

const figure = { svg: ['<svg role="img" aria-label="Nappe"></svg>'], legende: [], largeurMax: 560, extensible: false };

const avecResultat = (avis: string[]): ProjectionResultats => ({
  vide: false,
  vues: [{ vue: 'synthese', libelle: 'Synthèse' }],
  vue: 'avertissements',
  fraicheur: avis.length ? 'perime' : 'frais',
  base: 'Chiffres de l’année 10 de l’horizon.',
  baseAide: 'Aide de la base.',
  avis,
  nappe: null,
  rubriques: [
    {
      titre: 'Avertissements du calcul',
      detail: '',
      large: true,
      blocs: [
        {
          type: 'tableau',
          colonnes: [
            { titre: 'Niveau', nombre: false },
            { titre: 'Avertissement', nombre: false, largeurMax: 640 },
            { titre: 'Où y remédier', nombre: false },
          ],
          lignes: [
            {
              moyen: false,
              cellules: [{ texte: 'Attention', ton: 'vigilance', moyen: true }, { texte: 'Périmé.' }, { texte: 'Relancer le calcul (F9)' }],
            },
            {
              moyen: false,
              cellules: [{ texte: 'Erreur', ton: 'erreur', moyen: true }, { texte: 'Carburant refusé.' }, { texte: 'Groupe électrogène', etape: 'groupe' }],
            },
          ],
        },
        { type: 'bouton', action: 'couts', libelle: 'Modifier les coûts', primaire: false },
      ],
    },
  ],
});

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', ObservateurEssai);
  reinitialiserEtudes();
  appels = [];
  definirTransport({
    envoyer: async (texte) => {
      const { commande, args } = JSON.parse(texte) as Appel;
      appels.push({ commande, args });
      if (commande === 'parcours.etat') return JSON.stringify({ ok: projectionEtude(1) });
      if (commande === 'parcours.resultats') return JSON.stringify({ ok: resultats });
      if (commande === 'figures.dessiner') return JSON.stringify({ ok: figure });
      return JSON.stringify({ erreur: { type: 'Error', message: `inconnue : ${commande}` } });
    },
  });
});
afterEach(() => {
  definirTransport(null);
  vi.unstubAllGlobals();
});

function envelopper(enfant: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return (
    <QueryClientProvider client={client}>
      <NotificationsProvider>{enfant}</NotificationsProvider>
    </QueryClientProvider>
  );
}

describe('résultats du mini-réseau', () => {
  it('sans calcul : l’état vide mène à la simulation, et rien d’autre', async () => {
    resultats = { vide: true, vues: [], titre: 'Aucun résultat pour l’instant', detail: 'Lancez le calcul (F9).', action: 'Aller à la simulation' };
    const allerALaSimulation = vi.fn();
    const { container, rerender } = render(envelopper(<ResultatsParcours allerALaSimulation={allerALaSimulation} />));
    await userEvent.click(await screen.findByRole('button', { name: 'Aller à la simulation' }));
    expect(allerALaSimulation).toHaveBeenCalledOnce();
    expect(container.querySelector('[data-resultats]')).toBeNull();
    rerender(envelopper(<ResultatsParcours />));
    await screen.findByText('Aucun résultat pour l’instant');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('une cellule mène à son étape, « Relancer le calcul (F9) » reste un conseil ; le bouton des coûts va à l’étape Coûts', async () => {
    resultats = avecResultat(['Périmé. Une entrée a changé depuis le calcul ; relancez.']);
    const aller = vi.fn();
    render(envelopper(<ResultatsParcours vue="avertissements" aller={aller} />));
    expect(await screen.findByText('Périmé. Une entrée a changé depuis le calcul ; relancez.')).toBeInTheDocument();
    expect(appels.find((a) => a.commande === 'parcours.resultats')?.args).toEqual({ vue: 'avertissements' });
    await userEvent.click(screen.getByRole('button', { name: 'Groupe électrogène' }));
    expect(aller).toHaveBeenCalledWith('groupe');
    expect(screen.getByText('Relancer le calcul (F9)').closest('button')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Modifier les coûts' }));
    expect(aller).toHaveBeenLastCalledWith('couts');
    expect(screen.getByText('Erreur').className).toContain('text-err');
  });

  it('une nouvelle révision de l’étude redemande la vue : l’avis de fraîcheur paraît', async () => {
    resultats = avecResultat([]);
    render(envelopper(<ResultatsParcours vue="avertissements" />));
    await screen.findByText('Carburant refusé.');
    expect(screen.queryByText(/Périmé\. Une entrée/)).toBeNull();
    // Sans étape où aller, le lien devient du texte simple.
    expect(screen.queryByRole('button', { name: 'Groupe électrogène' })).toBeNull();
    resultats = avecResultat(['Périmé. Une entrée a changé depuis le calcul ; relancez.']);
    act(() => recevoirProjection(projectionEtude(2)));
    expect(await screen.findByText('Périmé. Une entrée a changé depuis le calcul ; relancez.')).toBeInTheDocument();
  });

  it('un calcul posé arrive avec sa synthèse : elle se dessine sans être redemandée, les autres vues si', async () => {
    resultats = avecResultat([]);
    render(envelopper(<ResultatsParcours />));
    await screen.findByText('Carburant refusé.');
    const demandes = () => appels.filter((a) => a.commande === 'parcours.resultats').length;
    const avant = demandes();
    const avecBase = (base: string) => ({ ...(avecResultat([]) as Extract<ProjectionResultats, { vide: false }>), base });
    const jointe = { ...avecBase('Synthèse jointe au calcul.'), vue: 'synthese' as const };
    act(() => recevoirEvenement(JSON.stringify({ evenement: 'etude.changement', donnees: { ...projectionEtude(3), resultats: jointe } })));
    expect(screen.getByText('Synthèse jointe au calcul.')).toBeInTheDocument();
    expect(demandes()).toBe(avant);
    // Une révision qui n'apporte pas de synthèse la redemande.
    resultats = avecBase('Redemandée.');
    act(() => recevoirProjection(projectionEtude(4)));
    expect(await screen.findByText('Redemandée.')).toBeInTheDocument();
    expect(demandes()).toBe(avant + 1);
  });
});
