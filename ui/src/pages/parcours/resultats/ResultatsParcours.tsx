// La zone des résultats d'une étude de mini-réseau : état vide avant tout
// calcul ; sinon la ligne de base, les avis qui qualifient tout le résultat
// (aucune configuration, butée, fraîcheur) et la vue choisie sur le rail.
// Tout ce qui s'affiche vient du cœur, déjà écrit ; la page de l'étude monte
// ce composant et lui donne ses navigations.
import type { ReactNode } from 'react';
import { Bouton } from '../../../kit/Bouton';
import { BulleAide } from '../../../kit/BulleAide';
import { AvisResultat, FigureResultat, RubriqueResultatVue, type ActionsResultats } from '../../../etude/resultats/blocs';
import { useResultatsParcours } from '../../../etude/resultats/projection';
import type { VueResultat } from '../../../pont/commandes';
import type { RubriqueResultat } from '../../../pont/commandes';

/** Bloc d'état vide : un titre, un détail court, une action. */
export function EtatVide({ titre, detail, action }: { titre: ReactNode; detail?: ReactNode; action?: ReactNode }) {
  return (
    <div data-etat-vide="" className="flex flex-col items-start gap-[0.5rem] py-[2rem]">
      <h2 className="m-0 text-ecran font-semibold">{titre}</h2>
      {detail && <p className="m-0 max-w-[60ch] text-note text-muted-foreground">{detail}</p>}
      {action}
    </div>
  );
}

/** La synthèse : six rubriques et la confiance des données, en deux colonnes sur un écran large. */
export function VueSynthese({ rubriques, actions }: { rubriques: RubriqueResultat[]; actions: ActionsResultats }) {
  return (
    <div data-vue="synthese" className="gap-[1rem] min-[1500px]:columns-2 [&>*]:mb-[1rem]">
      {rubriques.map((r, i) => (
        <RubriqueResultatVue key={i} rubrique={r} actions={actions} />
      ))}
    </div>
  );
}

/** Toute autre vue : une colonne de rubriques. */
export function VueResultatRubriques({
  vue,
  rubriques,
  actions,
}: {
  vue: VueResultat;
  rubriques: RubriqueResultat[];
  actions: ActionsResultats;
}) {
  return (
    <div data-vue={vue} className="flex flex-col gap-[1rem]">
      {rubriques.map((r, i) => (
        <RubriqueResultatVue key={i} rubrique={r} actions={actions} />
      ))}
    </div>
  );
}

export function ResultatsParcours({
  vue = 'synthese',
  allerALaSimulation,
  aller,
}: {
  vue?: VueResultat;
  allerALaSimulation?: () => void;
  aller?: (etape: string) => void;
}) {
  const requete = useResultatsParcours(vue);
  const p = requete.data;
  if (requete.isError && !p)
    return <p className="m-0 text-note text-err">{(requete.error as Error).message}</p>;
  if (!p) return null;
  if (p.vide)
    return (
      <EtatVide
        titre={p.titre}
        detail={p.detail}
        action={
          allerALaSimulation && (
            <Bouton variante="principal" onClick={allerALaSimulation}>
              {p.action}
            </Bouton>
          )
        }
      />
    );
  const allerAuxCouts = aller ? () => aller('couts') : undefined;
  const actions: ActionsResultats = {
    aller,
    actions: {
      couts: allerAuxCouts,
      simulation: allerALaSimulation,
    },
  };
  return (
    <div data-resultats="" data-fraicheur={p.fraicheur} data-vue-montree={p.vue} className="flex flex-col gap-[1rem]">
      {p.base && (
        <p data-base="" className="m-0 text-note text-muted-foreground">
          {p.base}
          <BulleAide texte={p.baseAide} enLigne />
        </p>
      )}
      {p.avis.map((a) => (
        <AvisResultat key={a}>{a}</AvisResultat>
      ))}
      {p.nappe && (
        <div className="max-w-[560px]">
          <FigureResultat source={p.nappe} />
        </div>
      )}
      {p.vue === 'synthese' ? (
        <VueSynthese rubriques={p.rubriques} actions={actions} />
      ) : (
        <VueResultatRubriques vue={p.vue} rubriques={p.rubriques} actions={actions} />
      )}
    </div>
  );
}
