// Page d'essai des résultats du mini-réseau, montée seulement sous pilotage
// automatique tant que la page de l'étude ne les monte pas : un rail des vues
// offertes par le cœur et la zone des résultats de l'étude qu'il tient.
import { useEffect, useState } from 'react';
import { useEtude } from '../etudes/etude';
import { clesLibellesModules } from '../etudes/modules';
import { ConteneurRail, RailEtude, useRemonterEnTete, type EtapeRail } from '../etude/rail';
import { ResultatsParcours } from '../pages/parcours/resultats/ResultatsParcours';
import { useResultatsParcours, type VueResultat } from '../pages/parcours/resultats/projection';
import { useTraduction } from '../texte/catalogue';

declare global {
  interface Window {
    __merivoPageResultats?: { modifier: (chemin: string, valeur?: unknown) => Promise<unknown> };
  }
}

export function PageEssaiResultats() {
  const tc = useTraduction();
  const [vue, definirVue] = useState<VueResultat>('synthese');
  const [etapeDemandee, definirEtapeDemandee] = useState<string | null>(null);
  const vues = useResultatsParcours(vue).data?.vues ?? [];
  useRemonterEnTete(vue);
  // Les essais saisissent comme le fera l'écran de saisie : par les intentions
  // de l'étude, dont la réponse met à jour la projection que la page suit.
  const { modifier } = useEtude('minireseau');
  useEffect(() => {
    window.__merivoPageResultats = { modifier };
    return () => {
      delete window.__merivoPageResultats;
    };
  }, [modifier]);
  const etapes: EtapeRail[] = vues.map((v) => ({ cle: v.vue, libelle: v.libelle, groupe: 'resultats' }));
  return (
    <div className="flex min-h-full" data-page="essai-resultats">
      <ConteneurRail>
        <RailEtude
          libelleModule={tc(clesLibellesModules.minireseau)}
          module="minireseau"
          titre="Résultats d’essai"
          etapes={etapes}
          active={vue}
          onNaviguer={(cle) => definirVue(cle as VueResultat)}
        />
      </ConteneurRail>
      <div className="min-w-0 flex-1 p-[1.25rem]" data-etape-demandee={etapeDemandee ?? undefined}>
        <ResultatsParcours
          vue={vue}
          aller={definirEtapeDemandee}
          allerALaSimulation={() => definirEtapeDemandee('simulation')}
        />
      </div>
    </div>
  );
}
