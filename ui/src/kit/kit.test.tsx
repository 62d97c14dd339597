import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { Bouton } from './Bouton';
import { CadreFenetre } from './CadreFenetre';
import { fusionnerClasses } from './classes';
import { TableauDefinitions } from './Definitions';

describe('trousse d’interface', () => {
  it('la classe de l’appelant l’emporte, y compris sur les pas de texte', () => {
    expect(fusionnerClasses('h-8 text-note text-muted-foreground', 'h-10 text-corps')).toBe(
      'text-muted-foreground h-10 text-corps',
    );
  });

  it('Bouton n’envoie pas de formulaire, sauf de type « submit »', async () => {
    const envoi = vi.fn((e: { preventDefault(): void }) => e.preventDefault());
    render(
      <form onSubmit={envoi}>
        <Bouton>simple</Bouton>
        <Bouton type="submit">envoyer</Bouton>
      </form>,
    );
    await userEvent.click(screen.getByText('simple'));
    expect(envoi).not.toHaveBeenCalled();
    await userEvent.click(screen.getByText('envoyer'));
    expect(envoi).toHaveBeenCalledOnce();
  });

  it('CadreFenetre : le titre décrit la fenêtre sans sous-titre ; Échap et la croix appellent onFermer', async () => {
    const fermer = vi.fn();
    render(
      <CadreFenetre ouverte onFermer={fermer} titre="Raccourcis">
        <input aria-label="champ" />
      </CadreFenetre>,
    );
    const fenetre = screen.getByRole('dialog');
    expect(fenetre).toHaveAccessibleDescription('Raccourcis');
    // Le focus va à la fenêtre, pas à son premier champ.
    expect(fenetre).toHaveFocus();
    await userEvent.keyboard('{Escape}');
    await userEvent.click(screen.getByRole('button', { name: 'Fermer (Échap)' }));
    expect(fermer).toHaveBeenCalledTimes(2);
    // Elle ne se ferme jamais d'elle-même.
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('CadreFenetre avec rail : la description cachée est titreCorps', () => {
    render(<CadreFenetre ouverte onFermer={() => {}} titre="Système" titreCorps="Paramètres" rail={<span />} />);
    expect(screen.getByRole('dialog')).toHaveAccessibleDescription('Paramètres');
  });

  it('TableauDefinitions garde trois cellules quand la note est vide', () => {
    render(<TableauDefinitions lignes={[{ cle: 'a', champs: ['Tension', '48 V', ''] }]} />);
    expect(screen.getAllByRole('cell')).toHaveLength(3);
  });
});
