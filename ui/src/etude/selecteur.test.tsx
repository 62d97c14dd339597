import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AvecRequetes, installerFauxCoeur, nouveauClient, sousPrefecturesEssai } from '../../tests/baseEssai';
import { definirTransport } from '../pont/pont';
import { ChoixSousPrefecture } from './ChoixSousPrefecture';
import { SelecteurSousPrefecture } from './SelecteurSousPrefecture';
import { arbreRegions, aucunFiltre, indexDeplace, lignesMontrees } from './selecteur';
import type { SousPrefecture } from '../pont/commandes';

afterEach(() => definirTransport(null));

const noms = (lignes: SousPrefecture[]) => lignes.map((sp) => sp.nom);
const parNom = (nom: string) => sousPrefecturesEssai.find((sp) => sp.nom === nom)!;

describe('ordre et filtre du tableau', () => {
  const nzerekore = { region: 'Nzérékoré', prefecture: null };

  it('par nom en collation française sans tri choisi ; renversé sur demande', () => {
    expect(noms(lignesMontrees(sousPrefecturesEssai, null, nzerekore, null))).toEqual(['Éléphant', 'Zérékoré']);
    expect(noms(lignesMontrees(sousPrefecturesEssai, null, nzerekore, { colonne: 'nom', croissant: false }))).toEqual([
      'Zérékoré',
      'Éléphant',
    ]);
  });

  it('pendant une recherche sans tri, l’ordre de pertinence ; un tri choisi le remplace', () => {
    const reponse = [parNom('Kankan').pcode, parNom('Faranah').pcode, parNom('Boké 03').pcode];
    expect(noms(lignesMontrees(sousPrefecturesEssai, reponse, aucunFiltre, null))).toEqual(['Kankan', 'Faranah', 'Boké 03']);
    expect(noms(lignesMontrees(sousPrefecturesEssai, reponse, aucunFiltre, { colonne: 'ghiBrut', croissant: true }))).toEqual([
      'Boké 03',
      'Faranah',
      'Kankan',
    ]);
    // Le filtre de l'arbre ne garde que ce que la recherche garde aussi.
    expect(noms(lignesMontrees(sousPrefecturesEssai, reponse, { region: 'Faranah', prefecture: null }, null))).toEqual([
      'Kankan',
      'Faranah',
    ]);
  });

  it('le tri par préfecture range par préfecture puis par nom ; par confiance, par le code', () => {
    const faranah = { region: 'Faranah', prefecture: null };
    expect(noms(lignesMontrees(sousPrefecturesEssai, null, faranah, { colonne: 'prefecture', croissant: true }))).toEqual([
      'Faranah',
      'Kankan',
    ]);
    expect(noms(lignesMontrees(sousPrefecturesEssai, null, faranah, { colonne: 'confiance', croissant: true }))).toEqual([
      'Kankan',
      'Faranah',
    ]);
  });

  it('l’arbre range régions et préfectures en français, avec leurs comptes', () => {
    expect(arbreRegions(sousPrefecturesEssai)).toEqual([
      { region: 'Boké', compte: 30, prefectures: [{ prefecture: 'Boffa', compte: 10 }, { prefecture: 'Boké', compte: 20 }] },
      { region: 'Faranah', compte: 2, prefectures: [{ prefecture: 'Faranah', compte: 2 }] },
      { region: 'Nzérékoré', compte: 2, prefectures: [{ prefecture: 'Nzérékoré', compte: 2 }] },
    ]);
  });

  it.each([
    [30, 15, 34, 33],
    [0, -15, 34, 0],
    [5, 1, 0, -1],
  ])('déplacement borné : de %i par %i sur %i lignes donne %i', (depuis, pas, nombre, attendu) => {
    expect(indexDeplace(depuis, pas, nombre)).toBe(attendu);
  });
});

function Hote({ choisie = null, onChoisir = () => {} }: { choisie?: SousPrefecture | null; onChoisir?: (sp: SousPrefecture) => void }) {
  const [ouvert, definirOuvert] = useState(true);
  const retour = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button ref={retour}>ouvrir</button>
      <SelecteurSousPrefecture
        ouvert={ouvert}
        choisie={choisie}
        onChoisir={onChoisir}
        onFermer={() => definirOuvert(false)}
        retourFocus={retour}
      />
    </>
  );
}

async function ouvrir(element: React.ReactElement) {
  const journal = installerFauxCoeur();
  render(<AvecRequetes client={nouveauClient()}>{element}</AvecRequetes>);
  await screen.findByRole('row', { name: /^Boké 01/ });
  return journal;
}

const selectionnee = () => document.querySelector('tr[aria-selected=true]')?.getAttribute('data-pcode');
const lignesAffichees = () => [...document.querySelectorAll('[role=grid] tbody tr')].map((tr) => tr.firstChild!.textContent);

describe('sélecteur de sous-préfecture', { timeout: 20000 }, () => {
  it('s’ouvre sur le choix courant, décrit la base, et met le focus dans la recherche', async () => {
    await ouvrir(<Hote choisie={parNom('Kankan')} />);
    expect(selectionnee()).toBe(parNom('Kankan').pcode);
    expect(screen.getByRole('dialog')).toHaveAccessibleDescription(
      '34 sous-préfectures de Guinée, base calage-essai-v1, données du 12/09/2026',
    );
    expect(screen.getByPlaceholderText('Nom, préfecture ou région')).toHaveFocus();
    expect(screen.getByRole('heading', { name: 'Kankan' })).toBeInTheDocument();
  });

  it('sans choix, la première ligne alphabétique est sélectionnée', async () => {
    await ouvrir(<Hote />);
    expect(selectionnee()).toBe(parNom('Boké 01').pcode);
  });

  it('taper une recherche ôte le filtre de l’arbre et le tri, demande toutes les réponses et garde leur rang', async () => {
    const journal = await ouvrir(<Hote />);
    await userEvent.click(screen.getByRole('button', { name: /^Faranah/ }));
    await userEvent.click(screen.getByRole('button', { name: /^Sous-préfecture/ }));
    await userEvent.click(screen.getByRole('button', { name: /^Sous-préfecture/ }));
    expect(lignesAffichees()).toEqual(['Kankan', 'Faranah']);
    await userEvent.type(screen.getByPlaceholderText('Nom, préfecture ou région'), 'an');
    await waitFor(() => expect(lignesAffichees()).toEqual(['Kankan', 'Faranah', 'Éléphant']));
    expect(journal.filter((c) => c.commande === 'reference.rechercher').at(-1)?.args).toEqual({ requete: 'an', n: 34 });
    expect(screen.getByText('3 sous-préfectures répondent')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /^Toute la Guinée/ })).toHaveAttribute('aria-current', 'page');
    // Un clic sur un en-tête trie alors les réponses par cette colonne.
    await userEvent.click(screen.getByRole('button', { name: /^GHI brut/ }));
    expect(lignesAffichees()).toEqual(['Éléphant', 'Faranah', 'Kankan']);
    await userEvent.click(screen.getByRole('button', { name: /^GHI brut/ }));
    expect(lignesAffichees()).toEqual(['Kankan', 'Faranah', 'Éléphant']);
    expect(screen.getByRole('columnheader', { name: /^GHI brut/ })).toHaveAttribute('aria-sort', 'descending');
  });

  it('une recherche sans réponse : le message, aucune sélection, « Choisir ce site » inactif', async () => {
    await ouvrir(<Hote />);
    await userEvent.type(screen.getByPlaceholderText('Nom, préfecture ou région'), 'zzzz');
    expect(await screen.findByText('Aucune sous-préfecture ne répond.')).toBeInTheDocument();
    expect(selectionnee()).toBeUndefined();
    expect(screen.getByRole('button', { name: 'Choisir ce site' })).toBeDisabled();
  });

  it('au clavier : pages de 15 bornées, Début et Fin dans le tableau seulement, Entrée choisit', async () => {
    const choisir = vi.fn();
    await ouvrir(<Hote onChoisir={choisir} />);
    const recherche = screen.getByPlaceholderText('Nom, préfecture ou région');
    const tableau = screen.getByRole('region', { name: 'Choisir le site' });
    const pcode = (i: number) => lignesMontrees(sousPrefecturesEssai, null, aucunFiltre, null)[i].pcode;
    fireEvent.keyDown(tableau, { key: 'End' });
    expect(selectionnee()).toBe(pcode(33));
    for (let i = 0; i < 3; i++) fireEvent.keyDown(tableau, { key: 'ArrowUp' });
    fireEvent.keyDown(tableau, { key: 'PageDown' });
    expect(selectionnee()).toBe(pcode(33));
    fireEvent.keyDown(recherche, { key: 'PageUp' });
    fireEvent.keyDown(recherche, { key: 'PageUp' });
    expect(selectionnee()).toBe(pcode(3));
    fireEvent.keyDown(recherche, { key: 'PageUp' });
    expect(selectionnee()).toBe(pcode(0));
    fireEvent.keyDown(recherche, { key: 'ArrowDown' });
    // Début dans le champ de recherche garde la sélection.
    expect(fireEvent.keyDown(recherche, { key: 'Home' })).toBe(true);
    expect(selectionnee()).toBe(pcode(1));
    // Une touche sur un bouton d'en-tête garde son sens de bouton.
    fireEvent.keyDown(screen.getByRole('button', { name: /^Préfecture/ }), { key: 'ArrowDown' });
    expect(selectionnee()).toBe(pcode(1));
    fireEvent.keyDown(recherche, { key: 'Enter' });
    expect(choisir).toHaveBeenCalledExactlyOnceWith(sousPrefecturesEssai.find((sp) => sp.pcode === pcode(1)));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByText('ouvrir')).toHaveFocus();
  });

  it('sur la carte : un clic hors de la surbrillance ôte filtre et recherche et sélectionne ; dedans, sélectionne seulement', async () => {
    await ouvrir(<Hote />);
    await userEvent.click(screen.getByRole('button', { name: /^Faranah/ }));
    const carte = await screen.findByRole('group', { name: 'Carte de situation des sous-préfectures' });
    const trace = (nom: string) => carte.querySelector(`path[data-pcode="${parNom(nom).pcode}"]`)!;
    await waitFor(() => expect(trace('Kankan').getAttribute('class')).toContain('fill-primary/15'));
    expect(trace('Zérékoré').getAttribute('class')).not.toContain('fill-primary/15');

    fireEvent.click(trace('Kankan'));
    expect(selectionnee()).toBe(parNom('Kankan').pcode);
    expect(lignesAffichees()).toEqual(['Faranah', 'Kankan']);

    fireEvent.click(trace('Zérékoré'));
    expect(selectionnee()).toBe(parNom('Zérékoré').pcode);
    expect(lignesAffichees()).toHaveLength(34);
    expect(carte.querySelector('[data-selection]')?.getAttribute('data-selection')).toBe(parNom('Zérékoré').pcode);
    // Sans filtre ni recherche, rien n'est en surbrillance.
    expect(carte.querySelectorAll('path[class*="fill-primary/15"]')).toHaveLength(0);
  });

  it.each([
    ['Échap', () => userEvent.keyboard('{Escape}')],
    ['Annuler', () => userEvent.click(screen.getByRole('button', { name: 'Annuler' }))],
    ['la croix', () => userEvent.click(screen.getByRole('button', { name: 'Fermer' }))],
  ])('%s ferme sans choisir', async (_, fermer) => {
    const choisir = vi.fn();
    await ouvrir(<Hote onChoisir={choisir} />);
    await fermer();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(choisir).not.toHaveBeenCalled();
  });

  it('tant que la réponse au texte tapé n’est pas là, Entrée ne prend pas une ligne de l’ancienne liste', async () => {
    let repondre: (pcodes: string[]) => void = () => {};
    installerFauxCoeur({
      'reference.rechercher': () => new Promise<string[]>((r) => (repondre = r)),
    });
    const choisir = vi.fn();
    render(
      <AvecRequetes client={nouveauClient()}>
        <Hote onChoisir={choisir} />
      </AvecRequetes>,
    );
    await screen.findByRole('row', { name: /^Boké 01/ });
    const recherche = screen.getByPlaceholderText('Nom, préfecture ou région');
    fireEvent.change(recherche, { target: { value: 'kankan' } });
    fireEvent.keyDown(recherche, { key: 'Enter' });
    expect(choisir).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Choisir ce site' })).toBeDisabled();
    repondre([parNom('Kankan').pcode]);
    await waitFor(() => expect(lignesAffichees()).toEqual(['Kankan']));
    fireEvent.keyDown(recherche, { key: 'Enter' });
    expect(choisir).toHaveBeenCalledExactlyOnceWith(parNom('Kankan'));
  });
});

describe('ligne de choix du site', { timeout: 20000 }, () => {
  it('montre le choix, son lieu et la case du calage ; le sélecteur choisit et rend le focus au bouton', async () => {
    function Site() {
      const [choisie, definir] = useState<SousPrefecture | null>(null);
      const [cale, definirCale] = useState(false);
      return <ChoixSousPrefecture choisie={choisie} cale={cale} onChoisir={definir} onCaler={definirCale} />;
    }
    installerFauxCoeur();
    render(
      <AvecRequetes client={nouveauClient()}>
        <Site />
      </AvecRequetes>,
    );
    expect(screen.getByText('Aucune, point saisi ci-dessous')).toBeInTheDocument();
    expect(screen.queryByRole('checkbox')).toBeNull();
    const bouton = screen.getByRole('button', { name: 'Choisir le site…' });
    await userEvent.click(bouton);
    const fenetre = await screen.findByRole('dialog');
    await userEvent.dblClick(await within(fenetre).findByRole('row', { name: /^Kankan/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bouton).toHaveFocus();
    expect(screen.getByRole('status', { name: 'Sous-préfecture' })).toHaveTextContent('Kankan');
    expect(screen.getByText('Préfecture de Faranah, région de Faranah')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('checkbox', { name: 'Données calées' }));
    expect(screen.getByRole('checkbox', { name: 'Données calées' })).toBeChecked();
  });
});
