// La section de partage des trois études sur un cœur simulé : la case part
// au cœur par l'intention du module, l'aperçu est celui du module et pose les
// rubriques que le cœur a écrites.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { coeurSimule } from '../../tests/coeur';
import { SectionPartage } from './SectionPartage';
import type { ModuleEtude } from '../pont/projections';

const rubriques = [
  {
    titre: 'Lieu',
    detail: '',
    large: false,
    blocs: [{ type: 'definitions', lignes: [{ libelle: 'Sous-préfecture', valeur: 'Boffa Centre', note: 'GN00100101' }] }],
  },
];

function monter(module: ModuleEtude) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <SectionPartage module={module} confidentielle={false} />
    </QueryClientProvider>,
  );
}

describe('section de partage d’une étape Site', () => {
  it.each([
    ['minireseau', 'parcours.intention', { nom: 'fixerConfidentialite', args: { confidentielle: true } }, /^Ne partent jamais : le nom du site/],
    ['pv-autonome', 'pv.intention', { module: 'pv-autonome', nom: 'fixerConfidentialite', args: { confidentielle: true } }, /^Ne partent jamais : le nom de l'étude/],
    ['pv-champ', 'pv.intention', { module: 'pv-champ', nom: 'fixerConfidentialite', args: { confidentielle: true } }, /^Ne partent jamais : le nom de l'étude/],
  ] as const)('%s : la case part par l’intention du module, « Voir » attend qu’elle soit arrivée', async (module, commande, args, note) => {
    let arriver = () => {};
    const coeur = coeurSimule({
      // La case arrive au cœur quand le test le décide.
      [commande]: () => new Promise<null>((r) => (arriver = () => r(null))),
      'partage.apercu': { demande: { module, format: `${module}@1`, fiche: {} }, confidentielle: false, rubriques },
    });
    monter(module);
    await userEvent.click(screen.getByRole('checkbox', { name: 'Étude confidentielle' }));
    expect(coeur.appelsDe(commande)).toEqual([args]);
    await userEvent.click(screen.getByRole('button', { name: 'Voir ce qui est partagé' }));
    await new Promise((r) => setTimeout(r, 20));
    expect(coeur.appelsDe('partage.apercu')).toEqual([]);
    arriver();
    const fenetre = await screen.findByRole('dialog', { name: 'Ce qui est partagé' });
    expect(coeur.appelsDe('partage.apercu')).toEqual([{ module }]);
    expect(within(fenetre).getByText(note)).toBeInTheDocument();
    expect(within(fenetre).getByText('Boffa Centre')).toBeInTheDocument();
  });

  it('un aperçu que le cœur refuse ne laisse aucune fenêtre', async () => {
    const coeur = coeurSimule({ 'partage.apercu': () => Promise.reject(new Error('Aucune étude ouverte dans ce module.')) });
    monter('pv-autonome');
    await userEvent.click(screen.getByRole('button', { name: 'Voir ce qui est partagé' }));
    await waitFor(() => expect(coeur.appelsDe('partage.apercu')).toHaveLength(1));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
