// Palette, enregistrement et garde de fermeture sur un cœur simulé.
import { act, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { coeurSimule, monterApplication, refus } from '../../tests/coeur';
import { projectionEssai } from '../../tests/projectionEssai';
import { reinitialiserEtudes } from './etude';
import { reinitialiserPalette } from './PaletteCommandes';
import { reinitialiserSuivi } from './suivi';

afterEach(() => {
  act(() => reinitialiserPalette());
  reinitialiserSuivi();
  reinitialiserEtudes();
});

// La page du mini-réseau montée par l'application lit une projection complète.
const projection = projectionEssai();

function coeur(reponses: Record<string, unknown> = {}) {
  return coeurSimule({
    'etudes.dossier': '/etudes',
    'etudes.lister': {
      dossier: '/etudes',
      etudes: [
        { chemin: '/etudes/a', nomFichier: 'a', nom: 'Mini-grille Kindia', type: 'minireseau', modifieLe: '2026', latitudeDeg: null, longitudeDeg: null, mode: null },
        { chemin: '/etudes/b', nomFichier: 'b', nom: 'Télimélé', type: 'pv-champ', modifieLe: '2025', latitudeDeg: null, longitudeDeg: null, mode: null },
      ],
      invalides: [],
    },
    'suivi.etat': { modules: {} },
    'parcours.etat': projection,
    'parcours.intention': projection,
    'partage.mettreEnFile': { avisLu: true, chargee: true, illisible: false, enAttente: 1 },
    'journal.ajouter': null,
    ...(reponses as object),
  });
}

const palette = () => screen.queryByRole('dialog', { name: 'Aller à un écran, une étude, une série' });

describe('palette de commandes', () => {
  it('Ctrl+K ouvre puis ferme ; l’événement du menu ne fait qu’ouvrir', async () => {
    coeur();
    monterApplication('/');
    await screen.findByRole('menubar');
    await userEvent.keyboard('{Control>}k{/Control}');
    expect(await screen.findByRole('dialog')).toBeInTheDocument();
    await userEvent.keyboard('{Control>}K{/Control}');
    await vi.waitFor(() => expect(palette()).toBeNull());
    act(() => void window.dispatchEvent(new Event('merivo:palette')));
    act(() => void window.dispatchEvent(new Event('merivo:palette')));
    expect(await screen.findByRole('dialog')).toBeInTheDocument();
  });

  it('filtre écrans et études sans tenir compte de la casse, mais des accents', async () => {
    const c = coeur({ 'etudes.ouvrir': { module: 'pv-champ', projection: { ...projection, module: 'pv-champ' } } });
    monterApplication('/');
    await screen.findByRole('menubar');
    act(() => void window.dispatchEvent(new Event('merivo:palette')));
    const dialogue = await screen.findByRole('dialog');
    const saisie = within(dialogue).getByRole('combobox');
    await userEvent.type(saisie, '  MINI');
    await vi.waitFor(() => expect(within(dialogue).getByText('Mini-grille Kindia')).toBeInTheDocument());
    expect(within(dialogue).getByText('Mini-réseau')).toBeInTheDocument();
    expect(within(dialogue).queryByText('Télimélé')).toBeNull();
    await userEvent.clear(saisie);
    await userEvent.type(saisie, 'telimele');
    expect(await within(dialogue).findByText('Rien ne correspond.')).toBeInTheDocument();
    await userEvent.clear(saisie);
    await userEvent.type(saisie, 'télimélé');
    await userEvent.click(await within(dialogue).findByText('Télimélé'));
    await vi.waitFor(() => expect(c.appelsDe('etudes.ouvrir')).toEqual([{ chemin: '/etudes/b' }]));
  });

  it('« À propos » ouvre le panneau apropos ; sans dossier, pas de groupe « Études »', async () => {
    coeur({ 'etudes.dossier': null });
    monterApplication('/');
    await screen.findByRole('menubar');
    act(() => void window.dispatchEvent(new Event('merivo:palette')));
    const dialogue = await screen.findByRole('dialog');
    expect(within(dialogue).queryByText('Études')).toBeNull();
    await userEvent.click(within(dialogue).getByText('À propos'));
    const systeme = await screen.findByRole('dialog', { name: 'Système' });
    expect(systeme.querySelector('[data-panneau]')).toHaveAttribute('data-panneau', 'apropos');
  });
});

describe('enregistrement depuis une page', () => {
  it('Ctrl+S sans nom : notification, retour à l’étape du site, rien d’autre', async () => {
    const c = coeur({ 'etudes.enregistrer': { issue: 'sansNom', nom: '' } });
    monterApplication('/parcours');
    await screen.findByRole('button', { name: 'Enregistrer' });
    await userEvent.keyboard('{Control>}s{/Control}');
    expect(await screen.findByText("Donnez un nom au site avant d'enregistrer l'étude.")).toBeInTheDocument();
    expect(c.appelsDe('etudes.enregistrer')).toEqual([{ module: 'minireseau' }]);
    await vi.waitFor(() => expect(c.appelsDe('parcours.intention')).toEqual([{ nom: 'choisirEtape', args: { etape: 'site' } }]));
    expect(c.appelsDe('partage.mettreEnFile')).toEqual([]);
  });

  it('remplacer le fichier d’une autre étude se demande, puis se confirme', async () => {
    let appel = 0;
    const c = coeur({
      'etudes.enregistrer': () =>
        ++appel === 1
          ? { issue: 'confirmerRemplacement', nom: 'Kindia' }
          : { issue: 'enregistre', nom: 'Kindia', chemin: '/etudes/kindia.etude-v2.tavik.json' },
    });
    monterApplication('/parcours');
    await userEvent.click(await screen.findByRole('button', { name: 'Enregistrer' }));
    const question = await screen.findByRole('alertdialog');
    expect(question).toHaveTextContent('Remplacer un fichier existant');
    await userEvent.click(within(question).getByRole('button', { name: 'Remplacer le fichier' }));
    expect(await screen.findByText('Étude Kindia enregistrée')).toBeInTheDocument();
    expect(c.appelsDe('etudes.enregistrer')).toEqual([{ module: 'minireseau' }, { module: 'minireseau', remplacer: true }]);
    // Enregistrée depuis sa page : le cœur met sa fiche (ou son retrait) en file, une fois.
    await vi.waitFor(() => expect(c.appelsDe('partage.mettreEnFile')).toEqual([{ module: 'minireseau' }]));
  });

  it('un remplacement refusé n’écrit rien et ne partage rien', async () => {
    const c = coeur({ 'etudes.enregistrer': { issue: 'confirmerRemplacement', nom: 'Kindia' } });
    monterApplication('/parcours');
    await userEvent.click(await screen.findByRole('button', { name: 'Enregistrer' }));
    await userEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Annuler' }));
    await vi.waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(c.appelsDe('partage.mettreEnFile')).toEqual([]);
  });

  it('une file que le coffre refuse d’écrire se lit au journal, l’étude reste enregistrée', async () => {
    const c = coeur({
      'etudes.enregistrer': { issue: 'enregistre', nom: 'Kindia', chemin: '/etudes/kindia.etude-v2.tavik.json' },
      'partage.mettreEnFile': refus({ type: 'ErreurCoffre', message: 'Coffre non déverrouillé.' }),
    });
    monterApplication('/parcours');
    await userEvent.click(await screen.findByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText('Étude Kindia enregistrée')).toBeInTheDocument();
    await vi.waitFor(() =>
      expect(c.appelsDe('journal.ajouter')).toContainEqual({
        niveau: 'erreur',
        source: 'Partage',
        message: 'Le partage des études a échoué',
        detail: 'Coffre non déverrouillé.',
      }),
    );
  });

  it('un échec d’écriture se notifie avec le message du système', async () => {
    const c = coeur({ 'etudes.enregistrer': { issue: 'echec', nom: 'Kindia', detail: 'Permission denied' } });
    monterApplication('/parcours');
    await userEvent.click(await screen.findByRole('button', { name: 'Enregistrer' }));
    const alerte = await screen.findByRole('alert');
    expect(alerte).toHaveTextContent("L'enregistrement de l'étude a échoué.");
    expect(alerte).toHaveTextContent('Permission denied');
    expect(c.appelsDe('partage.mettreEnFile')).toEqual([]);
  });
});

describe('nouvelle étude', () => {
  it('un échec se dit en notification d’erreur, l’erreur du cœur en détail ; le journal n’en reçoit rien, l’accueil reste', async () => {
    const c = coeur({ 'etudes.nouvelle': refus({ type: 'ErreurEtude', code: 'ETUDE_ILLISIBLE', message: 'Le module ne répond plus.' }) });
    monterApplication('/');
    const demarrer = await screen.findByRole('button', { name: /^Mini-réseau/ });
    await userEvent.click(demarrer);
    const alerte = await screen.findByRole('alert');
    expect(alerte).toHaveTextContent("La nouvelle étude n'a pas pu être ouverte.");
    expect(alerte).toHaveTextContent('Le module ne répond plus.');
    expect(c.appelsDe('etudes.nouvelle')).toEqual([{ module: 'minireseau' }]);
    expect(c.appelsDe('journal.ajouter')).toEqual([]);
    expect(demarrer).toBeInTheDocument();
  });
});

describe('garde de fermeture', () => {
  const demande = (c: ReturnType<typeof coeur>) =>
    c.emettre('fenetre.fermetureDemandee', {
      modules: [
        { module: 'minireseau', nom: 'Kindia' },
        { module: 'pv-champ', nom: '' },
      ],
    });

  it('liste les études modifiées ; Annuler garde la fenêtre, « Ne pas enregistrer » la détruit', async () => {
    const c = coeur({ 'fenetre.detruire': null });
    monterApplication('/');
    await screen.findByRole('menubar');
    demande(c);
    const dialogue = await screen.findByRole('alertdialog', { name: 'Enregistrer avant de quitter ?' });
    expect(dialogue).toHaveTextContent('Ces études ont des modifications non enregistrées :');
    expect(within(dialogue).getAllByRole('listitem').map((l) => l.textContent)).toEqual([
      '«\u00a0Kindia\u00a0» (Mini-réseau)',
      'Étude sans nom (Conception de champ PV)',
    ]);
    fireEvent.keyDown(dialogue, { key: 'Escape' });
    await vi.waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(c.appelsDe('fenetre.detruire')).toHaveLength(0);
    demande(c);
    await userEvent.click(await screen.findByRole('button', { name: 'Ne pas enregistrer' }));
    expect(c.appelsDe('fenetre.detruire')).toHaveLength(1);
  });

  it('Enregistrer s’arrête au premier échec : le module suivant n’est pas enregistré, la fenêtre reste', async () => {
    const c = coeur({ 'fenetre.detruire': null, 'etudes.enregistrer': { issue: 'echec', nom: 'Kindia', detail: 'disque plein' } });
    monterApplication('/');
    await screen.findByRole('menubar');
    demande(c);
    await userEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Enregistrer' }));
    await vi.waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(c.appelsDe('etudes.enregistrer')).toEqual([{ module: 'minireseau' }]);
    expect(c.appelsDe('fenetre.detruire')).toHaveLength(0);

    c.repondre('etudes.enregistrer', (args) => ({ issue: 'enregistre', nom: 'x', chemin: `/etudes/${args.module}` }));
    demande(c);
    await userEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Enregistrer' }));
    await vi.waitFor(() => expect(c.appelsDe('fenetre.detruire')).toHaveLength(1));
    expect(c.appelsDe('etudes.enregistrer').slice(1)).toEqual([{ module: 'minireseau' }, { module: 'pv-champ' }]);
    // La garde n'écrit que les fichiers : rien ne part en file.
    expect(c.appelsDe('partage.mettreEnFile')).toEqual([]);
  });

  it('« Enregistrer » déjà choisi à la question native : la garde enregistre sans reposer la question', async () => {
    const c = coeur({
      'fenetre.detruire': null,
      'etudes.enregistrer': (args: Record<string, unknown>) => ({ issue: 'enregistre', nom: 'x', chemin: `/etudes/${args.module}` }),
    });
    monterApplication('/');
    await screen.findByRole('menubar');
    c.emettre('fenetre.fermetureDemandee', { modules: [{ module: 'minireseau', nom: 'Kindia' }, { module: 'pv-champ', nom: '' }], enregistrer: true });
    await vi.waitFor(() => expect(c.appelsDe('fenetre.detruire')).toHaveLength(1));
    expect(c.appelsDe('etudes.enregistrer')).toEqual([{ module: 'minireseau' }, { module: 'pv-champ' }]);
  });
});
