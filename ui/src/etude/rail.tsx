// Colonne de gauche de tout écran d'étude : le rail des étapes et, à son pied,
// les boutons « Calculer » et « Rapport » tirés des actions que la page publie.
import { Fragment, useEffect, type ReactNode } from 'react';
import { useActions } from '../services/actions';
import { IconeModule } from '../etudes/modules';
import { fusionnerClasses } from '../kit/classes';
import { useTraduction } from '../texte/catalogue';
import type { ModuleEtude } from '../pont/projections';

export type EtapeRail = {
  cle: string;
  libelle: ReactNode;
  groupe?: 'saisie' | 'resultats';
  complement?: ReactNode;
};

export function RailEtude({
  libelleModule,
  module,
  titre,
  badge,
  etapes,
  active,
  onNaviguer,
}: {
  libelleModule: ReactNode;
  module: ModuleEtude;
  titre: ReactNode;
  badge?: ReactNode;
  etapes: EtapeRail[];
  active: string;
  onNaviguer: (cle: string) => void;
}) {
  const t = useTraduction();
  // Sans vue de résultats, pas de titres de groupe ni de retrait.
  const groupes = etapes.some((e) => e.groupe === 'resultats');
  return (
    <nav aria-label={typeof titre === 'string' ? titre : undefined} className="flex flex-col">
      <div className="flex items-center gap-[0.5rem] bg-primary px-[0.875rem] py-[0.5rem] text-note font-medium text-primary-foreground">
        <IconeModule module={module} />
        <span className="truncate">{libelleModule}</span>
      </div>
      <div className="flex items-center gap-[0.5rem] border-b border-border bg-card px-[0.875rem] py-[0.625rem]">
        <span className="min-w-0 flex-1 truncate text-ecran font-semibold">{titre}</span>
        {badge}
      </div>
      <ol className="m-0 flex list-none flex-col gap-px p-[0.5rem]">
        {etapes.map((etape, i) => {
          const groupe = etape.groupe ?? 'saisie';
          const premierDuGroupe = groupes && (i === 0 || (etapes[i - 1].groupe ?? 'saisie') !== groupe);
          const courante = etape.cle === active;
          return (
            <Fragment key={etape.cle}>
              {premierDuGroupe && (
                <li
                  aria-hidden
                  className={fusionnerClasses(
                    'px-[0.5rem] pb-[0.25rem] text-legende font-semibold tracking-[0.04em] text-muted-foreground uppercase',
                    i === 0 ? 'pt-[0.25rem]' : 'pt-[0.875rem]',
                  )}
                  data-groupe={groupe}
                >
                  {t(groupe === 'resultats' ? 'rail.resultats' : 'rail.saisie')}
                </li>
              )}
              <li>
                <button
                  type="button"
                  aria-current={courante ? 'step' : undefined}
                  data-rail={etape.cle}
                  onClick={() => onNaviguer(etape.cle)}
                  className={fusionnerClasses(
                    'flex w-full items-center gap-[0.5rem] rounded-md py-[0.375rem] pr-[0.5rem] text-left text-corps leading-[1.35]',
                    groupes ? 'pl-[1.25rem]' : 'pl-[0.5rem]',
                    courante ? 'bg-primary-clair font-medium text-foreground' : 'text-foreground/80 hover:bg-secondary/70',
                  )}
                >
                  <span className="min-w-0 flex-1 truncate">{etape.libelle}</span>
                  {etape.complement}
                </button>
              </li>
            </Fragment>
          );
        })}
      </ol>
    </nav>
  );
}

/** La colonne : collée en haut de la page, le rail défile dedans et le pied reste en bas. */
export function ConteneurRail({ children }: { children?: ReactNode }) {
  return (
    <aside className="sticky top-0 flex h-[var(--hauteur-zone)] w-[16rem] shrink-0 flex-col border-r border-border bg-entete">
      <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
      <PiedActions />
    </aside>
  );
}

export type BoutonPied = {
  libelle: ReactNode;
  action: () => void;
  disabled?: boolean;
  title?: string;
};

export function BoutonsPiedRail({ principal, second }: { principal?: BoutonPied; second?: BoutonPied }) {
  if (!principal && !second) return null;
  return (
    <div className="shrink-0 bg-primary" data-pied-rail>
      {principal && <BoutonPiedRail bouton={principal} className="h-[2.75rem] text-rail font-semibold" />}
      {second && (
        <BoutonPiedRail bouton={second} className={fusionnerClasses('h-[32px] text-note', principal && 'border-t border-white/20')} />
      )}
    </div>
  );
}

function BoutonPiedRail({ bouton, className }: { bouton: BoutonPied; className: string }) {
  return (
    <button
      type="button"
      onClick={bouton.action}
      disabled={bouton.disabled}
      title={bouton.title}
      className={fusionnerClasses(
        'w-full px-[0.75rem] text-primary-foreground hover:bg-white/10 disabled:opacity-60',
        className,
      )}
    >
      {bouton.libelle}
    </button>
  );
}

/** Le pied tiré des actions publiées par la page à l'écran. */
export function PiedActions() {
  const t = useTraduction();
  const { calculer, exporterRapport, enCours = false } = useActions();
  const rapport: BoutonPied | undefined = exporterRapport && {
    libelle: t('outils.rapport'),
    action: exporterRapport,
    disabled: enCours,
  };
  const calcul: BoutonPied | undefined = calculer && {
    libelle: t(enCours ? 'outils.calcul_en_cours' : 'outils.calculer'),
    action: calculer,
    disabled: enCours,
    title: `${t('outils.calculer')} (F9)`,
  };
  return <BoutonsPiedRail principal={calcul ?? rapport} second={calcul ? rapport : undefined} />;
}

/** Ramène la zone principale de l'application en haut à chaque changement de clé (et au premier usage). */
export function useRemonterEnTete(cle: unknown) {
  useEffect(() => {
    const principale = document.querySelector('main');
    if (principale) principale.scrollTop = 0;
  }, [cle]);
}
