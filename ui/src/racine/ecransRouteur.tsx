// Écrans du routeur pour un chemin inconnu ou une page qui échoue à
// s'afficher : le programme parle français jusque dans ses pannes, et le
// message d'une erreur s'affiche comme texte, jamais comme balisage.
import { texteErreur } from '../pont/pont';
import { traducteur } from '../texte/catalogue';

// Traducteur hors composant : ces écrans doivent s'afficher même quand le
// reste de l'arbre (fournisseurs compris) a échoué.
const t = traducteur();

export function EcranIntrouvable() {
  return (
    <section data-ecran="introuvable" className="mx-auto max-w-3xl px-8 py-10">
      <h1 className="text-lg font-semibold">{t('routeur.introuvable')}</h1>
      <p className="mt-2 text-[var(--muted-foreground)]">
        {t('routeur.introuvable_aide')}
      </p>
    </section>
  );
}

export function EcranErreur({ error }: { error: unknown }) {
  const detail = texteErreur(error ?? '');
  return (
    <section data-ecran="erreur" role="alert" className="mx-auto max-w-3xl px-8 py-10">
      <h1 className="text-lg font-semibold">{t('routeur.erreur')}</h1>
      {detail && <p className="mt-2 text-[var(--muted-foreground)]">{detail}</p>}
    </section>
  );
}
