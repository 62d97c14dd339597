// Ce que donne la simulation heure par heure, écrit par le cœur quand elle a
// fini : bilan de la période, batterie, heures sans courant année par année,
// carte de l'énergie non servie, semaine la plus difficile.
import { VuePv } from '../../etude/pv/VuePv';

export function VueSimulationPvAutonome({ revision, numero }: { revision: number; numero: number }) {
  return <VuePv module="pv-autonome" vue="simulation" revision={revision} numero={numero} />;
}
