// La barre d'état : le serveur de données répond-il, à quel hôte, de quand
// datent ses données, quel pays, et où en est le calcul de l'étude active.
// Ses deux premières cases mènent à la fenêtre système.
import type { ReactNode } from 'react';
import { useActions } from '../services/actions';
import { useFenetres } from '../services/fenetres';
import { fusionnerClasses } from '../kit/classes';
import { useTraduction } from '../texte/catalogue';
import { formaterDateCourte, formaterHeure } from '../texte/format';
import { useIdentifiantEdition, usePaysCourant, useSanteSocle, useUrlSocle } from './requetes';

export type EtatConnexion = 'connecte' | 'connexion' | 'hors_ligne';

const couleursPoint: Record<EtatConnexion, string> = {
  connecte: 'bg-ok',
  connexion: 'bg-muted-foreground',
  hors_ligne: 'bg-err',
};

export function CelluleBarreEtat({
  action,
  bulle,
  className,
  children,
}: {
  action?: () => void;
  bulle?: string;
  className?: string;
  children?: ReactNode;
}) {
  const classes = 'flex h-full shrink-0 items-center gap-[6px] px-[10px]';
  if (!action)
    return (
      <div title={bulle} className={fusionnerClasses(classes, className)}>
        {children}
      </div>
    );
  return (
    <button
      type="button"
      title={bulle}
      onClick={action}
      className={fusionnerClasses(classes, 'rounded-none hover:bg-secondary hover:text-foreground', className)}
    >
      {children}
    </button>
  );
}

/** « Calculé à 14:05 » aujourd'hui, « Calculé le 11/09/2026 à 14:05 » un autre jour. */
function texteCalcul(t: ReturnType<typeof useTraduction>, calculeLe: string, maintenant = new Date()): string {
  const d = new Date(calculeLe);
  const heure = formaterHeure(d);
  return formaterDateCourte(d) === formaterDateCourte(maintenant)
    ? t('etat.calcule_a', { heure })
    : t('etat.calcule_le', { date: formaterDateCourte(d), heure });
}

export function BarreEtat() {
  const t = useTraduction();
  const { ouvrir } = useFenetres();
  const sante = useSanteSocle();
  const { hote } = useUrlSocle();
  const { data: edition } = useIdentifiantEdition();
  const { nom: pays } = usePaysCourant();
  const { enCours, calculeLe } = useActions();

  const etat: EtatConnexion = sante.loading
    ? 'connexion'
    : !sante.error && sante.health
      ? 'connecte'
      : 'hors_ligne';

  return (
    <footer
      data-slot="barre-etat"
      className="flex h-[var(--hauteur-etat)] shrink-0 items-stretch border-t border-border bg-entete text-legende text-muted-foreground"
    >
      <CelluleBarreEtat action={() => ouvrir('connexion')} bulle={t('etat.voir_connexion')}>
        <span aria-hidden className={`size-[6px] rounded-full ${couleursPoint[etat]}`} data-etat-connexion={etat} />
        <span className="text-foreground/85">{t(`etat.${etat}`)}</span>
        <span data-cellule="hote">{hote}</span>
      </CelluleBarreEtat>
      {edition?.identifiant ? (
        <CelluleBarreEtat action={() => ouvrir('apropos')} bulle={edition.identifiant}>
          <span data-cellule="donnees">
            {edition.date ? t('etat.donnees_du', { date: edition.date }) : edition.identifiant}
          </span>
        </CelluleBarreEtat>
      ) : null}
      {pays ? (
        <CelluleBarreEtat>
          <span data-cellule="pays">{pays}</span>
        </CelluleBarreEtat>
      ) : null}
      <CelluleBarreEtat className="ml-auto">
        <span data-cellule="calcul">
          {enCours ? t('etat.calcul_en_cours') : calculeLe ? texteCalcul(t, calculeLe) : t('etat.pret')}
        </span>
      </CelluleBarreEtat>
    </footer>
  );
}
