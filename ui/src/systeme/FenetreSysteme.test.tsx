import { screen, waitFor, within } from '@testing-library/react';
import userEventDeBase from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { coeurSimule, monterApplication, refus, type Reponse } from '../../tests/coeur';

const userEvent = userEventDeBase.setup({ delay: null });

async function ouvrirDepuisMenu(menu: string, entree: string) {
  await userEvent.click(await screen.findByRole('menuitem', { name: menu }));
  await userEvent.click(await screen.findByRole('menuitem', { name: entree }));
  return screen.findByRole('dialog', { name: 'Système' });
}

const ligne = (f: HTMLElement, cle: string) => f.querySelector(`[data-ligne="${cle}"]`) as HTMLElement;

describe('fenêtre système', () => {
  it('le rail change de panneau sans toucher à la demande ; une nouvelle demande montre son panneau', async () => {
    coeurSimule();
    monterApplication();
    let f = await ouvrirDepuisMenu('Aide', 'Journal de session');
    expect(f.querySelector('[data-panneau]')).toHaveAttribute('data-panneau', 'journal');
    await userEvent.click(within(f).getByRole('button', { name: 'Paramètres' }));
    expect(f.querySelector('[data-panneau]')).toHaveAttribute('data-panneau', 'parametres');
    expect(within(f).getByRole('button', { name: 'Paramètres' })).toHaveAttribute('aria-current', 'page');
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Système' })).toBeNull());
    f = await ouvrirDepuisMenu('Aide', 'Connexion au serveur');
    expect(f.querySelector('[data-panneau]')).toHaveAttribute('data-panneau', 'connexion');
  });

  it('la palette ouvre le panneau choisi', async () => {
    coeurSimule();
    monterApplication();
    await screen.findByRole('menubar');
    window.dispatchEvent(new Event('merivo:palette'));
    await userEvent.click(await screen.findByRole('option', { name: 'À propos' }));
    const f = await screen.findByRole('dialog', { name: 'Système' });
    expect(f.querySelector('[data-panneau]')).toHaveAttribute('data-panneau', 'apropos');
    await waitFor(() => expect(within(f).getByText('1.1.0')).toBeInTheDocument());
    expect(within(f).getByText('r7')).toBeInTheDocument();
  });
});

describe('panneau de connexion', () => {
  const auth = refus({ type: 'TavikHttpError', message: 'Socle /v1/series a échoué (status 401).', status: 401, motif: 'authentification', texte: 'Clé refusée.' });
  const injoignable = refus({ type: 'Error', code: 'RESEAU', message: 'pas joint', motif: 'injoignable', texte: 'Erreur inattendue lors de la communication avec Tavik.' });
  const delai = refus({ type: 'Error', code: 'RESEAU', message: 'trop long', motif: 'delai', texte: 'Erreur inattendue lors de la communication avec Tavik.' });
  const schema = refus({ type: 'TavikValidationError', message: 'diverge', texte: 'Réponse de Tavik non conforme au format attendu sur /v1/series. Signalez cette anomalie à votre administrateur.' });

  // « refusée » ne se dit que d'un refus de la clé ; les autres échecs sont nommés.
  it.each<[string, Reponse, string, string | null, string]>([
    ['un refus 401', auth, 'refusée', 'Le serveur répond mais rejette la clé. Renouvelez-la dans Paramètres.', '-'],
    ['un serveur éteint', injoignable, 'non vérifiée', "Le serveur est injoignable : la clé n'a pas pu être vérifiée.", '-'],
    ['un serveur muet', delai, 'non vérifiée', "Le serveur n'a pas répondu à temps : la clé n'a pas pu être vérifiée.", '-'],
    ['une réponse hors schéma', schema, 'non vérifiée', 'Réponse de Tavik non conforme au format attendu sur /v1/series. Signalez cette anomalie à votre administrateur.', '-'],
    ['1250 séries', { series: 1250 }, 'acceptée', null, '1250 séries'],
    ['une série', { series: 1 }, 'acceptée', null, '1 série'],
    ['aucune série', { series: 0 }, 'acceptée', null, '0 série'],
  ])('clé d’accès après %s', async (_cas, reponse, valeur, note, catalogue) => {
    coeurSimule({ 'connexion.catalogue': reponse });
    monterApplication();
    const f = await ouvrirDepuisMenu('Aide', 'Connexion au serveur');
    await waitFor(() => expect(ligne(f, 'cle')).toHaveTextContent(valeur));
    if (note) expect(ligne(f, 'cle')).toHaveTextContent(note);
    else expect(ligne(f, 'cle').querySelectorAll('dd > div')).toHaveLength(1);
    expect(ligne(f, 'catalogue')).toHaveTextContent(catalogue);
  });

  it('sans clé, rien ne part avant « Retester la connexion »', async () => {
    const coeur = coeurSimule({ 'coffre.etat': { phase: 'unlocked', cleAcces: false, jetonCalage: false }, 'coffre.jetons': { cleAcces: false, jetonCalage: false } });
    monterApplication();
    // La garde ouvre les paramètres d'elle-même (clé manquante) ; on passe à la connexion.
    const f = await screen.findByRole('dialog', { name: 'Système' });
    await userEvent.click(within(f).getByRole('button', { name: 'Connexion au serveur' }));
    await new Promise((r) => setTimeout(r, 50));
    expect(ligne(f, 'cle')).toHaveTextContent('vérification');
    expect(ligne(f, 'catalogue')).toHaveTextContent('-');
    expect(coeur.appelsDe('connexion.catalogue')).toHaveLength(0);
    await userEvent.click(within(f).getByRole('button', { name: 'Retester la connexion' }));
    await waitFor(() => expect(ligne(f, 'catalogue')).toHaveTextContent('3 séries'));
  });

  it('serveur éteint : « injoignable » avec sa raison, et « aucune » édition', async () => {
    coeurSimule({ 'connexion.sante': injoignable, 'connexion.edition': injoignable });
    monterApplication();
    const f = await ouvrirDepuisMenu('Aide', 'Connexion au serveur');
    await waitFor(() => expect(ligne(f, 'sante')).toHaveTextContent('injoignable'));
    expect(ligne(f, 'sante')).toHaveTextContent('Erreur inattendue lors de la communication avec Tavik.');
    expect(ligne(f, 'edition')).toHaveTextContent('aucune');
    expect(ligne(f, 'url')).toHaveTextContent('https://socle.essai');
    expect(ligne(f, 'calage')).toHaveTextContent('https://calage.essai');
  });
});

describe('panneau du journal', () => {
  it('le détail sur sa ligne ; « Anomalies seulement » sur un journal de réussites laisse « Vider » offert', async () => {
    const coeur = coeurSimule();
    monterApplication();
    const f = await ouvrirDepuisMenu('Aide', 'Journal de session');
    // Le journal du cœur se pousse par son événement, comme à chaque ajout.
    coeur.emettre('journal.changement', {
      entrees: [
        { id: 2, instant: '2026-09-12T14:05:09Z', niveau: 'succes', source: 'Étude', message: 'Étude enregistrée.', detail: '/etudes/a.json' },
        { id: 1, instant: '2026-09-12T14:04:00Z', niveau: 'info', source: 'Application', message: 'Démarrage.' },
      ],
    });
    const detail = await within(f).findByText('/etudes/a.json');
    expect(detail).toHaveClass('font-mono');
    expect(detail.closest('td')).toHaveTextContent('Terminé : Étude enregistrée.');
    await userEvent.click(within(f).getByLabelText('Anomalies seulement'));
    expect(within(f).getByText('Aucun événement pour l’instant.'.replace('’', "'"))).toBeInTheDocument();
    expect(within(f).getByRole('button', { name: 'Vider le journal' })).toBeInTheDocument();
  });
});
