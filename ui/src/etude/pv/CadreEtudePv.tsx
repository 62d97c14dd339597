// Cadre des deux pages PV : le rail de l'étude à gauche (icône du module,
// titre, nom de l'étude, badge, étapes, pied des actions publiées), la
// colonne du contenu à droite, reconstruite et remontée en haut à chaque
// changement d'étape.
import type { ReactNode } from 'react';
import { routesModules } from '../../etudes/modules';
import { useTraduction } from '../../texte/catalogue';
import { ChampNombre, decimalesUtiles, type IssueEnvoi } from '../formulaire';
import { ConteneurRail, RailEtude, useRemonterEnTete, type EtapeRail } from '../rail';
import type { ModuleEtude } from '../../pont/projections';

export function CadreEtudePv({
  module,
  titre,
  nomEtude,
  badge,
  etapes,
  active,
  onNaviguer,
  children,
}: {
  module: ModuleEtude;
  titre: string;
  nomEtude: string;
  badge?: ReactNode;
  etapes: EtapeRail[];
  active: string;
  onNaviguer: (cle: string) => void;
  children?: ReactNode;
}) {
  const t = useTraduction('etudes');
  useRemonterEnTete(active);
  return (
    // La page se nomme par sa route, comme les autres pages du programme.
    <div className="flex min-h-full" data-page={routesModules[module].slice(1)}>
      <ConteneurRail>
        <RailEtude
          libelleModule={titre}
          module={module}
          titre={nomEtude === '' ? t('parcours.nouvelle_etude') : nomEtude}
          badge={badge}
          etapes={etapes}
          active={active}
          onNaviguer={onNaviguer}
        />
      </ConteneurRail>
      <div key={active} className="min-w-0 flex-1" data-etape={active}>
        {children}
      </div>
    </div>
  );
}

/** Une étape : section nommée par son titre, avec la marge de la page. */
export function SectionEtape({ titre, children }: { titre: string; children?: ReactNode }) {
  return (
    <section aria-label={titre} className="px-[1.5rem] py-[1.25rem]">
      {children}
    </section>
  );
}

/** Une valeur suivie de son unité, plus petite et atténuée, sur la même ligne de base. */
export function ValeurUnite({ unite, children }: { unite?: ReactNode; children?: ReactNode }) {
  if (!unite) return <>{children}</>;
  return (
    <span className="inline-flex items-baseline gap-[0.25rem] whitespace-nowrap">
      <span>{children}</span>
      <span className="text-legende text-muted-foreground">{unite}</span>
    </span>
  );
}

/**
 * Ligne d'un nombre suivi de son unité, lu au focus perdu. Un
 * texte effacé vaut 0 (un fusible série effacé n'est plus renseigné) ; un
 * texte illisible est refusé sous le champ, la valeur tenue reste.
 */
export function ChampValeurPv({
  libelle,
  unite,
  aide,
  valeur,
  refus,
  onChange,
}: {
  libelle: string;
  unite?: string;
  aide?: string;
  valeur: number;
  refus?: string | null;
  onChange: (v: number) => IssueEnvoi;
}) {
  // La ligne de la trousse : la phrase d'un refus s'écrit sous le champ, pas à côté de l'unité.
  return (
    <ChampNombre
      libelle={libelle}
      aide={aide}
      unite={unite}
      decimales={decimalesUtiles(valeur)}
      valeur={valeur}
      vide={0}
      refus={refus}
      onCommit={onChange}
    />
  );
}
