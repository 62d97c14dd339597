// L'accueil sur un cœur simulé : panneau de départ, section des études, table.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { coeurSimule, monterApplication } from '../../../tests/coeur';
import { reinitialiserSuivi } from '../../etudes/suivi';
import { texteCoordonneesEtude, texteDateModification } from '../../etudes/textesEtudes';
import type { LigneEtude } from '../../pont/commandes';

afterEach(() => reinitialiserSuivi());

const ligne = (nom: string, autres: Partial<LigneEtude> = {}): LigneEtude => ({
  chemin: `/etudes/${nom}.etude-v2.tavik.json`,
  nomFichier: `${nom}.etude-v2.tavik.json`,
  nom,
  type: 'minireseau',
  modifieLe: '2026-03-14T09:26:53.589Z',
  latitudeDeg: null,
  longitudeDeg: null,
  mode: null,
  ...autres,
});

function coeurAvecListe(etudes: LigneEtude[], invalides: string[] = []) {
  return coeurSimule({
    'etudes.dossier': '/etudes',
    'etudes.lister': { dossier: '/etudes', etudes, invalides },
    'suivi.etat': { modules: {} },
  });
}

const nomsDesLignes = () =>
  within(screen.getByRole('grid', { name: 'Vos études' }))
    .getAllByRole('row')
    .slice(1)
    .map((r) => r.querySelector('td')?.textContent);

describe('textes d’une ligne', () => {
  it('coordonnées à la française, vides sans point', () => {
    expect(texteCoordonneesEtude(9.5372, -13.6773)).toBe('9,5372°\u00a0N, 13,6773°\u00a0O');
    expect(texteCoordonneesEtude(-0.5, 0)).toBe('0,5000°\u00a0S, 0,0000°\u00a0E');
    expect(texteCoordonneesEtude(null, 2)).toBe('');
  });

  it('date relative au jour local, texte illisible rendu tel quel', () => {
    const maintenant = new Date(2026, 2, 14, 10, 0);
    const cas: [Date | string, string][] = [
      [new Date(2026, 2, 14, 14, 5), "Aujourd'hui 14:05"],
      [new Date(2026, 2, 13, 23, 50), 'Hier 23:50'],
      [new Date(2026, 2, 12, 8, 3), '12/03/2026 08:03'],
      ['pas une date', 'pas une date'],
    ];
    for (const [instant, attendu] of cas)
      expect(texteDateModification(typeof instant === 'string' ? instant : instant.toISOString(), maintenant)).toBe(attendu);
    // Minuit passé, « Hier » devient la date.
    expect(texteDateModification(new Date(2026, 2, 13, 23, 50).toISOString(), new Date(2026, 2, 15, 0, 1))).toBe(
      '13/03/2026 23:50',
    );
  });
});

describe('accueil', () => {
  it('montre ses textes du catalogue et demande un dossier quand il n’y en a pas', async () => {
    const coeur = coeurSimule({ 'etudes.dossier': null, 'etudes.changerDossier': null, 'suivi.etat': { modules: {} } });
    monterApplication('/');
    const section = await screen.findByRole('region', { name: 'Accueil' });
    expect(section.querySelector('h1')?.textContent).toBe('Vos études');
    expect(within(section).getByRole('heading', { name: 'Nouvelle étude' })).toBeInTheDocument();
    expect(await screen.findByText("Aucun dossier d'études n'est choisi.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Choisir un dossier…' }));
    expect(coeur.appelsDe('etudes.changerDossier')).toHaveLength(1);
    expect(coeur.appelsDe('etudes.lister')).toHaveLength(0);
  });

  it('un sélecteur de dossier qui échoue laisse le dossier tel qu’il était, sans écrire au journal', async () => {
    const coeur = coeurSimule({
      'etudes.dossier': null,
      'etudes.changerDossier': () => {
        throw new Error('Le sélecteur de dossier n’a pas pu s’ouvrir.');
      },
      'suivi.etat': { modules: {} },
    });
    monterApplication('/');
    await userEvent.click(await screen.findByRole('button', { name: 'Choisir un dossier…' }));
    await waitFor(() => expect(coeur.appelsDe('etudes.changerDossier')).toHaveLength(1));
    expect(screen.getByText("Aucun dossier d'études n'est choisi.")).toBeInTheDocument();
    expect(coeur.appelsDe('journal.ajouter')).toHaveLength(0);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('trie par nom avec les nombres lus comme des nombres, par type en sens inverse', async () => {
    coeurAvecListe(
      [
        ligne('Site 10', { modifieLe: '2026-03-14T10:00:00.000Z', latitudeDeg: 9.5372, longitudeDeg: -13.6773, mode: 'cale' }),
        ligne('Site 2', { modifieLe: '2026-03-13T10:00:00.000Z', type: 'pv-autonome' }),
        ligne('site 3', { modifieLe: '2026-03-12T10:00:00.000Z' }),
      ],
      ['casse.etude-v2.tavik.json', 'autre.pv-champ.tavik.json'],
    );
    monterApplication('/');
    const table = await screen.findByRole('grid', { name: 'Vos études' });
    expect(nomsDesLignes()).toEqual(['Site 10', 'Site 2', 'site 3']);
    expect(within(table).getByText('9,5372° N, 13,6773° O')).toBeInTheDocument();
    expect(within(table).getByText('Calées')).toBeInTheDocument();
    expect(screen.getByText('2 fichiers illisibles ignorés.')).toBeInTheDocument();

    await userEvent.click(within(table).getByRole('button', { name: 'Étude' }));
    expect(nomsDesLignes()).toEqual(['Site 2', 'site 3', 'Site 10']);
    expect(within(table).getByRole('columnheader', { name: /Étude/ })).toHaveAttribute('aria-sort', 'ascending');
    await userEvent.click(within(table).getByRole('button', { name: 'Type' }));
    await userEvent.click(within(table).getByRole('button', { name: 'Type' }));
    expect(nomsDesLignes()[0]).toBe('Site 2');
    expect(within(table).getByRole('columnheader', { name: /Type/ })).toHaveAttribute('aria-sort', 'descending');
  });

  it('le clavier choisit les lignes, Entrée ouvre l’étude choisie', async () => {
    const coeur = coeurAvecListe(Array.from({ length: 20 }, (_, i) => ligne(`Étude ${i + 1}`)));
    coeur.repondre('etudes.ouvrir', { module: 'minireseau', projection: { module: 'minireseau', revision: 1, generation: 2, etapeActive: 'site' } });
    const { router } = monterApplication('/');
    const table = await screen.findByRole('grid', { name: 'Vos études' });
    act(() => table.focus());
    const choisie = () => document.getElementById(table.getAttribute('aria-activedescendant') ?? '')?.querySelector('td')?.textContent;
    await userEvent.keyboard('{ArrowDown}');
    expect(choisie()).toBe('Étude 1');
    await userEvent.keyboard('{PageDown}');
    expect(choisie()).toBe('Étude 16');
    await userEvent.keyboard('{PageDown}{ArrowDown}');
    expect(choisie()).toBe('Étude 20');
    await userEvent.keyboard('{Home}{ArrowUp}');
    expect(choisie()).toBe('Étude 1');
    await userEvent.keyboard('{End}{Enter}');
    await vi.waitFor(() => expect(coeur.appelsDe('etudes.ouvrir')).toEqual([{ chemin: '/etudes/Étude 20.etude-v2.tavik.json' }]));
    await vi.waitFor(() => expect(router.state.location.pathname).toBe('/parcours'));
  });

  it('ouvrir par-dessus une étude modifiée demande d’abord ; non ne change rien', async () => {
    const coeur = coeurAvecListe([ligne('Kindia')]);
    coeur.repondre('suivi.etat', { modules: { minireseau: { modifie: true, chemin: null, compteurEcran: 0 } } });
    monterApplication('/');
    const table = await screen.findByRole('grid', { name: 'Vos études' });
    await userEvent.dblClick(within(table).getByText('Kindia'));
    const question = await screen.findByRole('alertdialog');
    expect(question).toHaveTextContent('Ouvrir une autre étude');
    expect(question).toHaveTextContent('« Kindia »');
    await userEvent.click(within(question).getByRole('button', { name: 'Annuler' }));
    expect(coeur.appelsDe('etudes.ouvrir')).toHaveLength(0);
  });
});
