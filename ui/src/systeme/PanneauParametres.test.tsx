import { screen, waitFor, within } from '@testing-library/react';
import userEventDeBase from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { coeurSimule, monterApplication, refus, type Reponse } from '../../tests/coeur';

// Frappe sans pause entre les touches : la machine de test est lente.
const userEvent = userEventDeBase.setup({ delay: null });

const sansCoffre = { phase: 'init', cleAcces: false, jetonCalage: false };

// Ouvre les paramètres depuis le menu Fichier ; rend la fenêtre.
async function ouvrirParametres() {
  await userEvent.click(await screen.findByRole('menuitem', { name: 'Fichier' }));
  await userEvent.click(await screen.findByRole('menuitem', { name: 'Paramètres…' }));
  return screen.findByRole('dialog', { name: 'Système' });
}

function coeurPremierDemarrage(reponses: Record<string, Reponse> = {}) {
  return coeurSimule({
    'coffre.etat': sansCoffre,
    'coffre.creer': { phase: 'unlocked', cleAcces: false, jetonCalage: false },
    'coffre.jetons': { cleAcces: false, jetonCalage: false },
    'coffre.jetons.edition': { cleAcces: null, jetonCalage: null },
    ...reponses,
  });
}

// Les commandes qui écrivent, dans l'ordre où elles sont parties.
const ecritures = (coeur: ReturnType<typeof coeurSimule>) =>
  coeur.appels
    .filter((a) => ['coffre.creer', 'preferences.definir', 'coffre.cleAcces.definir', 'coffre.jetonCalage.definir'].includes(a.commande))
    .map((a) => a.commande);

describe('paramètres', () => {
  it.each([
    ['7 caractères', 'abcdefg', 'abcdefg', 'Le mot de passe doit compter au moins 8 caractères.'],
    ['deux saisies différentes', 'abcdefgh', 'abcdefgH', 'Les deux saisies ne correspondent pas.'],
  ])('premier démarrage, %s : refusé, rien n’est créé ni enregistré', async (_cas, mot, confirmation, message) => {
    const coeur = coeurPremierDemarrage();
    monterApplication();
    const f = await screen.findByRole('dialog', { name: 'Système' });
    await userEvent.type(within(f).getByLabelText('Mot de passe du coffre'), mot);
    await userEvent.type(within(f).getByLabelText('Confirmer le mot de passe'), confirmation);
    await userEvent.click(within(f).getByRole('button', { name: 'Créer le coffre' }));
    expect(await within(f).findByText(message)).toBeInTheDocument();
    expect(ecritures(coeur)).toEqual([]);
  });

  it('premier démarrage : le coffre, puis l’adresse, puis la clé ; le panneau passe à la réinitialisation', async () => {
    const coeur = coeurPremierDemarrage();
    monterApplication();
    const f = await screen.findByRole('dialog', { name: 'Système' });
    await userEvent.type(within(f).getByLabelText('Mot de passe du coffre'), 'huit car');
    await userEvent.type(within(f).getByLabelText('Confirmer le mot de passe'), 'huit car');
    await userEvent.type(within(f).getByLabelText("Clé d'accès"), '  tavik_ABCDEFGHIJKLMNOPQRSTUV ');
    await userEvent.click(within(f).getByRole('button', { name: 'Créer le coffre' }));
    expect(await within(f).findByText('Paramètres enregistrés.')).toBeInTheDocument();
    expect(ecritures(coeur)).toEqual(['coffre.creer', 'preferences.definir', 'coffre.cleAcces.definir']);
    expect(coeur.appelsDe('coffre.creer')[0]).toEqual({ motDePasse: 'huit car' });
    expect(coeur.appelsDe('preferences.definir')[0]).toEqual({ cle: 'socle.url', valeur: 'https://socle.essai' });
    expect(coeur.appelsDe('coffre.cleAcces.definir')[0]).toEqual({ valeur: 'tavik_ABCDEFGHIJKLMNOPQRSTUV' });
    expect(within(f).queryByLabelText('Mot de passe du coffre')).toBeNull();
    expect(within(f).getByRole('button', { name: 'Réinitialiser le coffre' })).toBeInTheDocument();
  });

  it.each([
    ['celle du serveur de calage', 'https://calage.essai/v2', 'Cette adresse est celle du serveur de calage. Le serveur de données est https://socle.essai.'],
    ['en http:// vers une autre machine', 'http://socle.exemple.org', 'Adresse refusée : le serveur doit être joint en https:// (http:// seulement sur cette machine).'],
  ])('une adresse %s : le refus du cœur se lit dans la ligne de retour, et rien après elle n’est enregistré', async (_cas, valeur, motif) => {
    const coeur = coeurSimule({ 'preferences.definir': refus({ type: 'Error', message: motif }) });
    monterApplication();
    const f = await ouvrirParametres();
    const adresse = within(f).getByLabelText('Adresse');
    await waitFor(() => expect(adresse).toHaveValue('https://socle.essai'));
    await userEvent.clear(adresse);
    await userEvent.type(adresse, valeur);
    await userEvent.type(within(f).getByLabelText("Jeton du service de calage"), 'jeton');
    await userEvent.click(within(f).getByRole('button', { name: 'Enregistrer' }));
    const retour = f.querySelector('[data-ligne=retour]');
    await waitFor(() => expect(retour).toHaveTextContent(motif));
    expect(retour).toHaveClass('text-err');
    expect(f.querySelector('[data-reglage=url]')).not.toHaveTextContent(motif);
    expect(ecritures(coeur)).toEqual(['preferences.definir']);
    expect(within(f).queryByText('Paramètres enregistrés.')).toBeNull();
  });

  it('une clé vidée reste enregistrée ; un jeton inchangé ne s’écrit pas, un jeton vidé s’efface', async () => {
    const coeur = coeurSimule({ 'coffre.jetons.edition': { cleAcces: 'tavik_CLEDESSAICLEDESSAICLE', jetonCalage: 'jeton' } });
    monterApplication();
    const f = await ouvrirParametres();
    const cle = within(f).getByLabelText("Clé d'accès");
    await waitFor(() => expect(cle).toHaveValue('tavik_CLEDESSAICLEDESSAICLE'));
    await userEvent.clear(cle);
    await userEvent.click(within(f).getByRole('button', { name: 'Enregistrer' }));
    await within(f).findByText('Paramètres enregistrés.');
    expect(ecritures(coeur), JSON.stringify(coeur.appels)).toEqual(['preferences.definir']);

    await userEvent.clear(within(f).getByLabelText('Jeton du service de calage'));
    await userEvent.click(within(f).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(coeur.appelsDe('coffre.jetonCalage.definir')).toEqual([{ valeur: '' }]));
  });

  it('une clé au format inattendu : l’alerte en quittant le champ, et la clé s’enregistre quand même', async () => {
    const coeur = coeurSimule({
      'coffre.jetons.edition': { cleAcces: null, jetonCalage: null },
      'connexion.formatCle': ({ cle }: { cle?: unknown }) => ({ ok: String(cle).startsWith('tavik_'), raison: 'format_invalide' }),
    });
    monterApplication();
    const f = await ouvrirParametres();
    await userEvent.type(within(f).getByLabelText("Clé d'accès"), 'cle-sans-prefixe');
    await userEvent.tab();
    expect(await within(f).findByText('Format inattendu. La clé doit commencer par « tavik_ ».')).toBeInTheDocument();
    await userEvent.click(within(f).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(coeur.appelsDe('coffre.cleAcces.definir')).toEqual([{ valeur: 'cle-sans-prefixe' }]));
  });

  // La clé effacée par la réinitialisation ne doit ni rester dans la vue ni
  // revenir dans le coffre neuf sans que l'utilisateur la saisisse à nouveau.
  it('après une réinitialisation, les champs des clés sont vides et le coffre neuf ne reçoit pas l’ancienne clé', async () => {
    const coeur = coeurSimule({
      'coffre.jetons.edition': { cleAcces: 'tavik_CLEDESSAICLEDESSAICLE', jetonCalage: 'jeton-dedie' },
      'coffre.reinitialiser': sansCoffre,
      'coffre.creer': { phase: 'unlocked', cleAcces: false, jetonCalage: false },
    });
    monterApplication();
    const f = await ouvrirParametres();
    await waitFor(() => expect(within(f).getByLabelText("Clé d'accès")).toHaveValue('tavik_CLEDESSAICLEDESSAICLE'));
    await userEvent.click(within(f).getByRole('button', { name: 'Réinitialiser le coffre' }));
    const question = await screen.findByRole('alertdialog', { name: 'Réinitialiser le coffre ?' });
    await userEvent.click(within(question).getByRole('button', { name: 'Réinitialiser' }));
    await within(f).findByRole('button', { name: 'Créer le coffre' });
    expect(within(f).getByLabelText("Clé d'accès")).toHaveValue('');
    expect(within(f).getByLabelText('Jeton du service de calage')).toHaveValue('');
    coeur.repondre('coffre.jetons.edition', { cleAcces: null, jetonCalage: null });
    await userEvent.type(within(f).getByLabelText('Mot de passe du coffre'), 'nouveau mot');
    await userEvent.type(within(f).getByLabelText('Confirmer le mot de passe'), 'nouveau mot');
    await userEvent.click(within(f).getByRole('button', { name: 'Créer le coffre' }));
    await within(f).findByText('Paramètres enregistrés.');
    expect(ecritures(coeur)).toEqual(['coffre.creer', 'preferences.definir']);
  });

  // Le coffre créé, sa relecture part pendant que l'enregistrement continue :
  // elle ne doit pas vider les champs, sans quoi l'enregistrement suivant
  // effacerait le jeton qui vient d'être écrit.
  it('à la création, les clés saisies restent affichées, et l’enregistrement suivant ne les efface pas', async () => {
    const stocke: { cleAcces: string | null; jetonCalage: string | null } = { cleAcces: null, jetonCalage: null };
    const coeur = coeurPremierDemarrage({
      'coffre.jetons.edition': () => ({ ...stocke }),
      // Un disque lent : le rendu qui suit la création a le temps de passer.
      'preferences.definir': () => new Promise((r) => setTimeout(() => r(null), 50)),
      'coffre.cleAcces.definir': ({ valeur }) => ((stocke.cleAcces = valeur), null),
      'coffre.jetonCalage.definir': ({ valeur }) => ((stocke.jetonCalage = valeur || null), null),
    });
    monterApplication();
    const f = await screen.findByRole('dialog', { name: 'Système' });
    await userEvent.type(within(f).getByLabelText('Mot de passe du coffre'), 'huit car');
    await userEvent.type(within(f).getByLabelText('Confirmer le mot de passe'), 'huit car');
    await userEvent.type(within(f).getByLabelText("Clé d'accès"), 'tavik_ABCDEFGHIJKLMNOPQRSTUV');
    await userEvent.type(within(f).getByLabelText('Jeton du service de calage'), 'jeton-dedie');
    await userEvent.click(within(f).getByRole('button', { name: 'Créer le coffre' }));
    await within(f).findByText('Paramètres enregistrés.');
    await new Promise((r) => setTimeout(r, 100));
    expect(within(f).getByLabelText("Clé d'accès")).toHaveValue('tavik_ABCDEFGHIJKLMNOPQRSTUV');
    expect(within(f).getByLabelText('Jeton du service de calage')).toHaveValue('jeton-dedie');
    await userEvent.click(within(f).getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(coeur.appelsDe('preferences.definir')).toHaveLength(2));
    await within(f).findByText('Paramètres enregistrés.');
    expect(stocke).toEqual({ cleAcces: 'tavik_ABCDEFGHIJKLMNOPQRSTUV', jetonCalage: 'jeton-dedie' });
    expect(coeur.appelsDe('coffre.jetonCalage.definir')).toEqual([{ valeur: 'jeton-dedie' }]);
  });

  it('l’aide du jeton de calage finit sur l’adresse où le fabricant délivre les jetons', async () => {
    coeurSimule();
    monterApplication();
    const f = await ouvrirParametres();
    const ligne = f.querySelector('[data-reglage="token-calage"]') as HTMLElement;
    await userEvent.click(within(ligne).getByRole('button', { name: 'En savoir plus' }));
    expect(await screen.findByText(/pour l'obtenir, écrivez à jetons@calage\.essai\.$/)).toBeInTheDocument();
  });

  it('« Rétablir l’adresse par défaut » n’apparaît que hors de l’adresse par défaut', async () => {
    coeurSimule();
    monterApplication();
    const f = await ouvrirParametres();
    const adresse = within(f).getByLabelText('Adresse');
    await waitFor(() => expect(adresse).toHaveValue('https://socle.essai'));
    expect(within(f).queryByRole('button', { name: "Rétablir l'adresse par défaut" })).toBeNull();
    await userEvent.type(adresse, '/autre');
    await userEvent.click(within(f).getByRole('button', { name: "Rétablir l'adresse par défaut" }));
    expect(adresse).toHaveValue('https://socle.essai');
  });
});
