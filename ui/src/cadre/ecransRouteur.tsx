// Écrans du routeur pour un chemin inconnu ou une page qui échoue à
// s'afficher : le programme parle français jusque dans ses pannes, et le
// message d'une erreur s'affiche comme texte, jamais comme balisage.
import { traducteur } from '../texte/catalogue';

// Pas encore de clé au catalogue : ces clés (espace « common ») remplaceront
// les textes par défaut dès qu'elles y seront.
const t = traducteur();

export function EcranIntrouvable() {
  return (
    <section data-ecran="introuvable" className="mx-auto max-w-3xl px-8 py-10">
      <h1 className="text-lg font-semibold">{t('routeur.introuvable', { defaultValue: 'Cet écran n’existe pas.' })}</h1>
      <p className="mt-2 text-[var(--muted-foreground)]">
        {t('routeur.introuvable_aide', { defaultValue: 'Revenez à l’accueil par le fil d’Ariane ou par le menu Fichier.' })}
      </p>
    </section>
  );
}

export function EcranErreur({ error }: { error: unknown }) {
  const detail = error instanceof Error ? error.message : String(error ?? '');
  return (
    <section data-ecran="erreur" role="alert" className="mx-auto max-w-3xl px-8 py-10">
      <h1 className="text-lg font-semibold">{t('routeur.erreur', { defaultValue: 'Cet écran n’a pas pu s’afficher.' })}</h1>
      {detail && <p className="mt-2 text-[var(--muted-foreground)]">{detail}</p>}
    </section>
  );
}
