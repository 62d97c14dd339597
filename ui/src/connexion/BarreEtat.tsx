// Provisoire : la barre d'état (connexion, données, calcul) arrive avec la
// connexion ; sa place en bas de la fenêtre est déjà tenue.
import { useTraduction } from '../texte/catalogue';

export function BarreEtat() {
  const t = useTraduction();
  return (
    <footer
      data-slot="barre-etat"
      className="flex h-[1.75rem] shrink-0 items-center border-t border-border bg-entete px-[0.75rem] text-legende text-muted-foreground"
    >
      {t('etat.pret')}
    </footer>
  );
}
