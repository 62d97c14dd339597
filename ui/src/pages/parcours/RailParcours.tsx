// Rail de l'étude de mini-réseau : les sept étapes de saisie avec leur
// pastille de complétude, puis les vues de résultats, offertes avant tout
// calcul (chacune dit alors qu'il n'y a pas encore de résultat).
import { BadgeMode } from '../../etude/formulaire';
import { RailEtude, type EtapeRail } from '../../etude/rail';
import { clesLibellesModules } from '../../etudes/modules';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe } from './commun';
import type { EtatCompletude, ProjectionMinireseau } from '../../pont/projections';

export const etapesSaisie = ['site', 'charge', 'champ', 'stockage', 'groupe', 'simulation', 'couts'] as const;

/** Clé de rail d'une vue de résultats : « resultats » pour la synthèse, « resultats-<vue> » sinon. */
export const cleRailVue = (vue: string) => (vue === 'synthese' ? 'resultats' : `resultats-${vue}`);
export function vueDeCleRail(cle: string): string | null {
  if (cle === 'resultats') return 'synthese';
  return cle.startsWith('resultats-') ? cle.slice('resultats-'.length) : null;
}

/** L'étape du site et celle de la ressource partagent une entrée : leur état fusionné. */
export function fusionnerCompletude(a: EtatCompletude, b: EtatCompletude): EtatCompletude {
  if (a === 'sansObjet') return b;
  if (b === 'sansObjet' || b === a) return a;
  return 'partiel';
}

export function PastilleCompletude({ etat }: { etat: EtatCompletude }) {
  const t = useTraduction('etudes');
  const libelle = t(`parcours.completude_${etat}`);
  return (
    <span title={libelle} className="inline-flex size-[12px] shrink-0 items-center justify-center" data-completude={etat}>
      <span className="sr-only">{libelle}</span>
      {etat === 'sansObjet' ? (
        <span aria-hidden className="h-[2px] w-[8px] rounded-full bg-muted-foreground/70" />
      ) : (
        <span
          aria-hidden
          className="size-[10px] rounded-full border-[1.5px] border-primary"
          style={{
            background:
              etat === 'complet'
                ? 'var(--color-primary)'
                : etat === 'partiel'
                  ? 'linear-gradient(90deg, var(--color-primary) 50%, transparent 50%)'
                  : 'transparent',
          }}
        />
      )}
    </span>
  );
}

export function RailParcours({
  p,
  active,
  onNaviguer,
}: {
  p: ProjectionMinireseau;
  active: string;
  onNaviguer: (cle: string) => void;
}) {
  const t = useTraduction('etudes');
  const tc = useTraduction();
  const nom = etudeDe(p).site.nom.trim();
  const etapes: EtapeRail[] = etapesSaisie.map((cle) => {
    const etat = cle === 'site' ? fusionnerCompletude(p.completude.site, p.completude.ressource) : p.completude[cle];
    return {
      cle,
      libelle: t(cle === 'site' ? 'parcours.rail_site_ressource' : `parcours.etape_${cle}`),
      complement: <PastilleCompletude etat={etat} />,
    };
  });
  const n = p.ecrans.rail.avertissements;
  for (const vue of p.ecrans.rail.vuesResultats)
    etapes.push({
      cle: cleRailVue(vue),
      libelle: t(`parcours.rail_${vue}`),
      groupe: 'resultats',
      complement:
        // Le nombre ne compte que ce qui demande une action (erreurs et
        // points d'attention) : la liste montre aussi les informations.
        vue === 'avertissements' && n > 0 ? (
          <span className="text-note font-semibold text-vigilance tabular-nums" data-compte-avertissements="">
            {n}
          </span>
        ) : undefined,
    });
  return (
    <RailEtude
      libelleModule={tc(clesLibellesModules.minireseau)}
      module="minireseau"
      titre={nom === '' ? t('parcours.nouvelle_etude') : nom}
      badge={<BadgeMode mode={p.ressource.mode} />}
      etapes={etapes}
      active={active}
      onNaviguer={onNaviguer}
    />
  );
}
