import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { coeurSimule, monterApplication, refus } from '../../tests/coeur';
import { feuillesAvantScripts } from './ecranVerification';

const verrouille = { phase: 'lock', cleAcces: false, jetonCalage: false };
const ouvertAvecCle = { phase: 'unlocked', cleAcces: true, jetonCalage: false };

const dialogue = () => screen.findByRole('dialog', { name: 'Coffre verrouillé' });
const fenetreSysteme = () => screen.queryByRole('dialog', { name: 'Système' });

describe('garde du coffre', () => {
  it('attend la vérification sans rien montrer d’autre, puis demande le mot de passe, champ actif', async () => {
    let repondre: (e: unknown) => void = () => {};
    coeurSimule({ 'coffre.etat': () => new Promise((r) => (repondre = r)) });
    monterApplication();
    expect(await screen.findByText('Initialisation…')).toBeInTheDocument();
    expect(screen.queryByRole('menubar')).toBeNull();
    repondre(verrouille);
    const d = await dialogue();
    expect(screen.queryByText('Initialisation…')).toBeNull();
    expect(within(d).getByLabelText('Mot de passe')).toHaveFocus();
    expect(within(d).getByRole('button', { name: 'Déverrouiller' })).toBeDisabled();
  });

  it('deux mauvais mots de passe : le message, puis l’avertissement sans recours ; le bon ouvre', async () => {
    const coeur = coeurSimule({
      'coffre.etat': verrouille,
      'coffre.deverrouiller': ({ motDePasse }) =>
        motDePasse === ' le bon mot '
          ? ouvertAvecCle
          : refus({ type: 'ErreurCoffre', code: 'MOT_DE_PASSE_INCORRECT', message: 'Mot de passe incorrect.' }),
    });
    monterApplication();
    const d = await dialogue();
    const champ = within(d).getByLabelText('Mot de passe');
    await userEvent.type(champ, 'faux{Enter}');
    expect(await within(d).findByText('Mot de passe incorrect.')).toBeInTheDocument();
    expect(within(d).queryByText(/ne se récupère pas/)).toBeNull();
    await userEvent.type(champ, '2{Enter}');
    expect(await within(d).findByText(/Le mot de passe ne se récupère pas/)).toBeInTheDocument();
    // Le mot de passe part tel que tapé, espaces comprises.
    await userEvent.clear(champ);
    await userEvent.type(champ, ' le bon mot ');
    await userEvent.click(within(d).getByRole('button', { name: 'Déverrouiller' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Coffre verrouillé' })).toBeNull());
    expect(coeur.appelsDe('coffre.deverrouiller').map((a) => a.motDePasse)).toEqual(['faux', 'faux2', ' le bon mot ']);
  });

  // Seul un mauvais mot de passe se dit « Mot de passe incorrect. » : un coffre
  // abîmé ne doit jamais pousser vers la réinitialisation.
  it.each([
    ['COFFRE_ENDOMMAGE', 'Le fichier du coffre est endommagé : ne le réinitialisez pas.'],
    ['COFFRE_VERSION_INCONNUE', 'Ce coffre a été écrit par une version plus récente du programme.'],
    ['COFFRE_ILLISIBLE', 'Le fichier du coffre n’a pas pu être lu.'],
  ])('%s montre le message du cœur, jamais « Mot de passe incorrect. » ni l’invitation à réinitialiser', async (code, message) => {
    coeurSimule({
      'coffre.etat': verrouille,
      'coffre.deverrouiller': refus({ type: 'ErreurCoffre', code, message }),
    });
    monterApplication();
    const d = await dialogue();
    const champ = within(d).getByLabelText('Mot de passe');
    await userEvent.type(champ, 'le bon mot{Enter}');
    expect(await within(d).findByText(message)).toBeInTheDocument();
    await userEvent.type(champ, '{Enter}');
    await userEvent.type(champ, '{Enter}');
    expect(within(d).queryByText('Mot de passe incorrect.')).toBeNull();
    expect(within(d).queryByText(/ne se récupère pas/)).toBeNull();
  });

  it('pendant le déverrouillage, le bouton attend ; les majuscules verrouillées se signalent sans rien déplacer', async () => {
    let repondre: (e: unknown) => void = () => {};
    coeurSimule({ 'coffre.etat': verrouille, 'coffre.deverrouiller': () => new Promise((r) => (repondre = r)) });
    monterApplication();
    const d = await dialogue();
    const ligne = d.querySelector('[data-ligne=majuscules]')!;
    expect(ligne).toHaveClass('invisible');
    expect(ligne).toHaveAttribute('aria-hidden', 'true');
    await userEvent.type(within(d).getByLabelText('Mot de passe'), '{CapsLock}abc');
    expect(ligne).not.toHaveClass('invisible');
    expect(ligne).toHaveTextContent('Le verrouillage des majuscules est activé.');
    await userEvent.click(within(d).getByRole('button', { name: 'Déverrouiller' }));
    const bouton = await within(d).findByRole('button', { name: 'Déverrouillage…' });
    expect(bouton).toBeDisabled();
    repondre(ouvertAvecCle);
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Coffre verrouillé' })).toBeNull());
  });

  // Le dialogue est au-dessus de tout : les raccourcis de la fenêtre (palette,
  // raccourcis, F9) ne doivent pas ouvrir l'interface derrière lui.
  it('verrouillé, le clavier ne passe pas derrière le dialogue ; ouvert, les raccourcis reviennent', async () => {
    coeurSimule({ 'coffre.etat': verrouille, 'coffre.deverrouiller': ouvertAvecCle });
    monterApplication();
    const d = await dialogue();
    const champ = within(d).getByLabelText('Mot de passe');
    // « ? » hors d'un champ : sur le bouton qui montre le mot de passe.
    within(d).getByRole('button', { name: 'Afficher le mot de passe' }).focus();
    await userEvent.keyboard('?');
    await userEvent.keyboard('{Control>}k{/Control}');
    await new Promise((r) => setTimeout(r, 50));
    expect(document.querySelector('[data-palette]')).toBeNull();
    expect(screen.queryByRole('dialog', { name: 'Raccourcis clavier' })).toBeNull();
    expect(d).toContainElement(document.activeElement as HTMLElement);
    await userEvent.type(champ, 'le bon mot{Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Coffre verrouillé' })).toBeNull());
    await userEvent.keyboard('{Control>}k{/Control}');
    await waitFor(() => expect(document.querySelector('[data-palette]')).not.toBeNull());
  });

  it('ouvre les paramètres une fois sans coffre, puis une fois pour la clé manquante, jamais plus', async () => {
    const coeur = coeurSimule({
      'coffre.etat': { phase: 'init', cleAcces: false, jetonCalage: false },
      'coffre.jetons': { cleAcces: false, jetonCalage: false },
    });
    monterApplication();
    expect(await screen.findByRole('dialog', { name: 'Système' })).toHaveTextContent('Définissez votre mot de passe');
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(fenetreSysteme()).toBeNull());
    // Le coffre est créé ailleurs sans clé : la raison change, les paramètres s'ouvrent à nouveau.
    coeur.emettre('coffre.changement', { phase: 'unlocked', cleAcces: false, jetonCalage: false });
    expect(await screen.findByRole('dialog', { name: 'Système' })).toBeInTheDocument();
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(fenetreSysteme()).toBeNull());
    // Reverrouiller puis rouvrir, toujours sans clé : rien ne se rouvre.
    coeur.emettre('coffre.changement', verrouille);
    coeur.emettre('coffre.changement', { phase: 'unlocked', cleAcces: false, jetonCalage: false });
    await new Promise((r) => setTimeout(r, 50));
    expect(fenetreSysteme()).toBeNull();
  });

  it('« Mot de passe oublié ? » confirmé : le dialogue disparaît et les paramètres s’ouvrent pour créer le coffre', async () => {
    const coeur = coeurSimule({
      'coffre.etat': verrouille,
      'coffre.reinitialiser': { phase: 'init', cleAcces: false, jetonCalage: false },
    });
    monterApplication();
    const d = await dialogue();
    await userEvent.click(within(d).getByRole('button', { name: 'Mot de passe oublié ?' }));
    const question = await screen.findByRole('alertdialog', { name: 'Réinitialiser le coffre ?' });
    await userEvent.click(within(question).getByRole('button', { name: 'Réinitialiser' }));
    expect(await screen.findByRole('dialog', { name: 'Système' })).toHaveTextContent('Créer le coffre');
    expect(screen.queryByRole('dialog', { name: 'Coffre verrouillé' })).toBeNull();
    expect(coeur.appelsDe('coffre.reinitialiser')).toHaveLength(1);
  });
});

describe('feuilles de style avant les scripts', () => {
  const script = '    <script type="module" crossorigin src="/assets/index-a.js"></script>\n';
  const feuille = (n: string) => `    <link rel="stylesheet" crossorigin href="/assets/${n}.css">\n`;
  const page = (tete: string) => `<head>\n    <title>M</title>\n${tete}  </head>\n<body><div id="root"></div></body>`;
  it.each([
    ['telle que Vite l’écrit', page(script + feuille('a')), page(feuille('a') + script)],
    ['deux feuilles, leur ordre gardé', page(script + feuille('a') + feuille('b')), page(feuille('a') + feuille('b') + script)],
    ['déjà dans l’ordre', page(feuille('a') + script), page(feuille('a') + script)],
    ['sans feuille', page(script), page(script)],
    ['sans script', page(feuille('a')), page(feuille('a'))],
  ])('page %s', (_cas, entree, attendu) => {
    expect(feuillesAvantScripts(entree)).toBe(attendu);
  });
});
