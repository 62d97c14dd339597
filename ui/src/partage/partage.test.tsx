import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { FenetresProvider, useFenetres, type ContexteFenetres } from '../services/fenetres';
import { coeurSimule } from '../../tests/coeur';
import { BearerTokenContextProvider, UnlockSessionContextProvider } from '../connexion/coffre';
import { ApercuPartageMinireseau, ApercuPartagePvAutonome, ApercuPartagePvChamp } from './apercus';
import { GroupePartage } from './GroupePartage';
import { AvisPartage, PartageContextProvider } from './partage';
import type { RubriqueResultat } from '../pont/commandes';

const nonLu = { avisLu: false, chargee: true, illisible: false, enAttente: 0 };

let fenetres: ContexteFenetres | null = null;
function Sonde() {
  fenetres = useFenetres();
  return null;
}

function monterAvis() {
  return render(
    <UnlockSessionContextProvider>
      <BearerTokenContextProvider>
        <PartageContextProvider>
          <FenetresProvider>
            <Sonde />
            <AvisPartage />
          </FenetresProvider>
        </PartageContextProvider>
      </BearerTokenContextProvider>
    </UnlockSessionContextProvider>,
  );
}

describe('avis de partage', () => {
  it('montré une fois, « J’ai compris » l’inscrit dans le cœur et le ferme pour de bon', async () => {
    const coeur = coeurSimule({ 'partage.etat': nonLu, 'partage.lireAvis': { ...nonLu, avisLu: true } });
    monterAvis();
    const avis = await screen.findByRole('dialog', { name: 'Partage des études' });
    expect(avis).toHaveTextContent('seulement la sous-préfecture, ou un point arrondi');
    await userEvent.click(within(avis).getByRole('button', { name: 'J’ai compris'.replace('’', "'") }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(coeur.appelsDe('partage.lireAvis')).toHaveLength(1);
  });

  it('fermé autrement, il disparaît pour l’exécution sans rien inscrire', async () => {
    const coeur = coeurSimule({ 'partage.etat': nonLu });
    monterAvis();
    await screen.findByRole('dialog');
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(coeur.appelsDe('partage.lireAvis')).toHaveLength(0);
  });

  it('jamais tant que le coffre est fermé ou la file pas encore chargée', async () => {
    const coeur = coeurSimule({
      'coffre.etat': { phase: 'lock', cleAcces: false, jetonCalage: false },
      'partage.etat': nonLu,
    });
    monterAvis();
    await waitFor(() => expect(coeur.appelsDe('partage.etat').length).toBeGreaterThan(0));
    expect(screen.queryByRole('dialog')).toBeNull();
    coeur.emettre('coffre.changement', { phase: 'unlocked', cleAcces: false, jetonCalage: false });
    coeur.emettre('partage.changement', { ...nonLu, chargee: false });
    expect(screen.queryByRole('dialog')).toBeNull();
    // Paramètres ouverts (premier démarrage) : l'avis attend leur fermeture.
    act(() => fenetres!.ouvrir('parametres'));
    coeur.emettre('partage.changement', nonLu);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => fenetres!.fermer());
    expect(await screen.findByRole('dialog')).toBeInTheDocument();
  });
});

describe('section de partage', () => {
  it('la case rend la nouvelle valeur et la ligne dit ce qui se passera', async () => {
    const onConfidentielle = vi.fn();
    const onVoir = vi.fn();
    const { rerender } = render(<GroupePartage confidentielle={false} onConfidentielle={onConfidentielle} onVoir={onVoir} />);
    expect(screen.getByText('La fiche de cette étude est partagée à chaque enregistrement.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('checkbox', { name: 'Étude confidentielle' }));
    expect(onConfidentielle).toHaveBeenCalledWith(true);
    rerender(<GroupePartage confidentielle onConfidentielle={onConfidentielle} onVoir={onVoir} />);
    expect(screen.getByText('Cette étude reste sur ce poste.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Voir ce qui est partagé' }));
    expect(onVoir).toHaveBeenCalledOnce();
  });
});

// Des rubriques telles que le cœur les écrit : la vue les pose, sans les relire.
const rubriques: RubriqueResultat[] = [
  {
    titre: 'Lieu',
    detail: '',
    large: false,
    blocs: [{ type: 'definitions', lignes: [{ libelle: 'Point arrondi', valeur: '9,8° N, 9,7° O', note: 'à 0,1°, une dizaine de kilomètres' }] }],
  },
  {
    titre: 'Appareils',
    detail: '',
    large: false,
    blocs: [{ type: 'definitions', lignes: [{ libelle: 'Lampe', valeur: '10 W × 5,0 h × 4', note: 'Soirée' }] }],
  },
  {
    titre: 'Résultats',
    detail: '',
    large: false,
    blocs: [{ type: 'ligne', texte: "Le dimensionnement n'a pas abouti : aucun résultat ne part.", ton: 'attenue' }],
  },
];

describe('aperçus', () => {
  it('une étude confidentielle ne montre que son paragraphe et la note de bas', () => {
    coeurSimule();
    render(<ApercuPartagePvAutonome ouverte onFermer={() => {}} rubriques={rubriques} confidentielle />);
    const fenetre = screen.getByRole('dialog', { name: 'Ce qui est partagé' });
    expect(within(fenetre).getByText(/Cette étude est confidentielle : aucune fiche ne part/)).toBeInTheDocument();
    expect(within(fenetre).getByText(/^Ne partent jamais : le nom de l'étude/)).toBeInTheDocument();
    expect(within(fenetre).queryByRole('table')).toBeNull();
    expect(within(fenetre).queryByText('Lampe')).toBeNull();
  });

  it.each([
    ['pv-autonome', ApercuPartagePvAutonome, /^Ne partent jamais : le nom de l'étude/],
    ['pv-champ', ApercuPartagePvChamp, /^Ne partent jamais : le nom de l'étude/],
    ['minireseau', ApercuPartageMinireseau, /^Ne partent jamais : le nom du site/],
  ] as const)('%s : une sous-section par rubrique du cœur, ses lignes telles quelles, sa note de bas', (_m, Apercu, jamais) => {
    coeurSimule();
    render(<Apercu ouverte onFermer={() => {}} rubriques={rubriques} confidentielle={false} />);
    const fenetre = screen.getByRole('dialog', { name: 'Ce qui est partagé' });
    expect(within(fenetre).getAllByRole('heading', { level: 4 }).map((h) => h.textContent)).toEqual(['Lieu', 'Appareils', 'Résultats']);
    expect(within(fenetre).getAllByRole('table')).toHaveLength(2);
    const lampe = within(fenetre).getByText('Lampe').closest('tr')!;
    expect([...lampe.querySelectorAll('td, th')].map((c) => c.textContent)).toEqual(['Lampe', '10 W × 5,0 h × 4', 'Soirée']);
    expect(within(fenetre).getByText("Le dimensionnement n'a pas abouti : aucun résultat ne part.")).toBeInTheDocument();
    expect(within(fenetre).getByText(jamais)).toBeInTheDocument();
  });
});
