import { QueryClient } from '@tanstack/react-query';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEventDeBase from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEffect } from 'react';
import { ActionsProvider, usePublierActions, type ActionsEcran } from '../services/actions';
import { FenetresProvider } from '../services/fenetres';
import { Fournisseurs } from '../racine/montage';
import { BarreEtat } from './BarreEtat';
import { coeurSimule, monterApplication, refus, type Reponse } from '../../tests/coeur';

const userEvent = userEventDeBase.setup({ delay: null });
const barre = () => screen.findByRole('contentinfo');
const cellule = (nom: string) => document.querySelector(`[data-cellule="${nom}"]`);

const injoignable = refus({ type: 'Error', code: 'RESEAU', message: 'pas joint', motif: 'injoignable', texte: 'Erreur inattendue lors de la communication avec Tavik.' });

describe('barre d’état', () => {
  afterEach(() => vi.useRealTimers());

  it('« Connexion… » avant la première réponse, puis « Connecté », la date de l’édition et le pays', async () => {
    let repondre: (v: unknown) => void = () => {};
    coeurSimule({
      'connexion.sante': () => new Promise((r) => (repondre = r)),
      'connexion.paysCourant': { paysCourant: 'gin', nom: 'Guinée' },
    });
    monterApplication();
    const b = await barre();
    await waitFor(() => expect(b).toHaveTextContent('Connexion…'));
    expect(b.querySelector('[data-etat-connexion]')).toHaveAttribute('data-etat-connexion', 'connexion');
    act(() => repondre({ statut: 'ok' }));
    await waitFor(() => expect(b).toHaveTextContent('Connecté'));
    expect(cellule('hote')).toHaveTextContent('socle.essai');
    expect(cellule('donnees')).toHaveTextContent('Données du 12/09/2026');
    expect(cellule('donnees')!.closest('button')).toHaveAttribute('title', 'x-20260912');
    expect(cellule('pays')).toHaveTextContent('Guinée');
    expect(cellule('calcul')).toHaveTextContent('Prêt');
  });

  it('serveur injoignable après ses essais : l’hôte reste affiché', async () => {
    coeurSimule({ 'connexion.sante': injoignable });
    monterApplication();
    const b = await barre();
    await waitFor(() => expect(b).toHaveTextContent('Serveur injoignable'));
    expect(b.querySelector('[data-etat-connexion]')).toHaveAttribute('data-etat-connexion', 'hors_ligne');
    expect(cellule('hote')).toHaveTextContent('socle.essai');
  });

  // « Connexion… » n'est que pour la première demande de la session : une
  // nouvelle demande (invalidation, panneau qui s'ouvre) garde l'état connu.
  it('après un échec, une nouvelle demande qui court garde « Serveur injoignable » et sa raison', async () => {
    let appels = 0;
    coeurSimule({ 'connexion.sante': () => (++appels === 1 ? injoignable : new Promise(() => {})) });
    monterApplication();
    const b = await barre();
    await waitFor(() => expect(b).toHaveTextContent('Serveur injoignable'));
    await userEvent.click(screen.getByTitle('Voir la connexion au serveur'));
    const f = await screen.findByRole('dialog', { name: 'Système' });
    await waitFor(() => expect(appels).toBe(2));
    expect(b).toHaveTextContent('Serveur injoignable');
    expect(b.querySelector('[data-etat-connexion]')).toHaveAttribute('data-etat-connexion', 'hors_ligne');
    const sante = f.querySelector('[data-ligne="sante"]');
    expect(sante).toHaveTextContent('injoignable');
    expect(sante).toHaveTextContent('Erreur inattendue lors de la communication avec Tavik.');
  });

  it.each<[string, Reponse, string | null]>([
    ['un identifiant sans date', { identifiant: 'edition-2026-09-12', date: null }, 'edition-2026-09-12'],
    ['aucune édition publiée', null, null],
  ])('%s', async (_cas, edition, texte) => {
    coeurSimule({ 'connexion.identifiantEdition': edition });
    monterApplication();
    await waitFor(async () => expect(await barre()).toHaveTextContent('Connecté'));
    if (texte) expect(cellule('donnees')).toHaveTextContent(texte);
    else expect(cellule('donnees')).toBeNull();
  });

  it.each<[string, ActionsEcran, string]>([
    ['rien ne tourne', {}, 'Prêt'],
    ['un calcul en cours', { enCours: true, calculeLe: new Date(2026, 8, 12, 9, 5).toISOString() }, 'Calcul en cours…'],
    ['calculé aujourd’hui', { calculeLe: new Date(2026, 8, 12, 9, 5).toISOString() }, 'Calculé à 09:05'],
    ['calculé la veille', { calculeLe: new Date(2026, 8, 11, 23, 50).toISOString() }, 'Calculé le 11/09/2026 à 23:50'],
  ])('case de calcul : %s', async (_cas, actions, texte) => {
    // Seule l'horloge est figée : les minuteurs du cache restent réels.
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(2026, 8, 12, 16, 30) });
    coeurSimule();
    // La barre seule, sous ses contextes, avec une page qui publie ses actions comme une page d'étude.
    function PageEtude() {
      const publier = usePublierActions();
      useEffect(() => publier(actions), [publier]);
      return null;
    }
    render(
      <Fournisseurs client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
        <ActionsProvider>
          <FenetresProvider>
            <PageEtude />
            <BarreEtat />
          </FenetresProvider>
        </ActionsProvider>
      </Fournisseurs>,
    );
    await barre();
    await waitFor(() => expect(cellule('calcul')).toHaveTextContent(texte));
  });

  it('les deux premières cases ouvrent la connexion et « À propos »', async () => {
    coeurSimule();
    monterApplication();
    await waitFor(() => expect(cellule('donnees')).not.toBeNull());
    await userEvent.click(screen.getByTitle('Voir la connexion au serveur'));
    let f = await screen.findByRole('dialog', { name: 'Système' });
    expect(f.querySelector('[data-panneau]')).toHaveAttribute('data-panneau', 'connexion');
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Système' })).toBeNull());
    await userEvent.click(cellule('donnees')!);
    f = await screen.findByRole('dialog', { name: 'Système' });
    expect(f.querySelector('[data-panneau]')).toHaveAttribute('data-panneau', 'apropos');
    expect(within(f).getByText('Instance Tavik Socle')).toBeInTheDocument();
  });
});

describe('cache des requêtes et événements du cœur', () => {
  it('« connexion.changement » et « coffre.changement » font redemander ce qui est affiché', async () => {
    const coeur = coeurSimule();
    monterApplication();
    await waitFor(async () => expect(await barre()).toHaveTextContent('Connecté'));
    const avant = coeur.appelsDe('connexion.sante').length;
    coeur.emettre('connexion.changement', {});
    await waitFor(() => expect(coeur.appelsDe('connexion.sante').length).toBe(avant + 1));
    coeur.emettre('coffre.changement', { phase: 'unlocked', cleAcces: true, jetonCalage: true });
    await waitFor(() => expect(coeur.appelsDe('connexion.sante').length).toBe(avant + 2));
  });

  it('« Actualiser les données » demande au cœur d’oublier ses caches ; s’il échoue, la vue redemande quand même', async () => {
    const coeur = coeurSimule({ 'connexion.rafraichir': refus({ type: 'Error', message: 'indisponible' }) });
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    monterApplication('/', client);
    await waitFor(async () => expect(await barre()).toHaveTextContent('Connecté'));
    const avant = coeur.appelsDe('connexion.sante').length;
    await userEvent.click(screen.getByRole('menuitem', { name: 'Affichage' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: 'Actualiser les données' }));
    expect(coeur.appelsDe('connexion.rafraichir')).toHaveLength(1);
    await waitFor(() => expect(coeur.appelsDe('connexion.sante').length).toBe(avant + 1));
  });
});
