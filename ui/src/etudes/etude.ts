// Une étude tenue par le cœur, vue depuis un écran : sa dernière projection et
// les intentions qui la modifient. Plusieurs écrans d'un même module partagent
// la même image ; une réponse et un événement peuvent se croiser, la
// projection de plus grande révision l'emporte.
import { useCallback, useEffect, useMemo, useSyncExternalStore } from 'react';
import { appeler, ecouter } from '../pont/pont';
import type { ModuleEtude, ProjectionEtude } from '../pont/projections';

/** Le refus que le cœur oppose à la valeur tenue au chemin (fichier d'avant les bornes), ou rien. */
export function refusBorne(p: { bornes?: Record<string, string> }, chemin: string): string | null {
  return p.bornes?.[chemin] ?? null;
}

type Magasin = {
  projection: ProjectionEtude | null;
  abonnes: Set<() => void>;
  branche: boolean;
  // La synthèse jointe par le cœur à la fin d'un calcul posé, avec la révision
  // qu'elle décrit.
  synthese: { revision: number; donnees: unknown } | null;
};
const magasins = new Map<ModuleEtude, Magasin>();

function magasin(module: ModuleEtude): Magasin {
  let m = magasins.get(module);
  if (!m) magasins.set(module, (m = { projection: null, abonnes: new Set(), branche: false, synthese: null }));
  return m;
}

/** Garde la projection reçue si elle n'est pas plus ancienne que celle tenue. */
export function recevoirProjection(p: ProjectionEtude | null | undefined): void {
  if (!p || typeof p.revision !== 'number' || !p.module) return;
  const m = magasin(p.module);
  if (m.projection && m.projection.revision > p.revision) return;
  m.projection = p;
  m.abonnes.forEach((a) => a());
}

// Un calcul posé arrive avec sa synthèse (la vue que F9 montre) : gardée
// avant que la projection n'avertisse les abonnés, la synthèse se dessine
// dans le même rendu que le résultat, sans aller-retour de plus.
ecouter('etude.changement', (d) => {
  const { resultats, ...projection } = d as ProjectionEtude & { resultats?: unknown };
  if (resultats !== undefined && projection.module && typeof projection.revision === 'number')
    magasin(projection.module).synthese = { revision: projection.revision, donnees: resultats };
  recevoirProjection(projection as ProjectionEtude);
});

/** La synthèse jointe au calcul de cette révision, s'il y en a une. */
export function syntheseJointe(module: ModuleEtude, revision: number): unknown {
  const s = magasins.get(module)?.synthese;
  return s && s.revision === revision ? s.donnees : undefined;
}

/** Les actions communes aux études : « parcours.<action> » pour le mini-réseau, « pv.<action> » pour les deux PV. */
type ActionEtude = 'etat' | 'modifier' | 'intention' | 'nouvelle' | 'calculer' | 'annuler';

// Seul endroit où le nom d'une commande se compose : les deux familles ont
// les mêmes actions et la même réponse (une projection d'étude), la table
// (pont/commandes.ts) en déclare chaque nom.
const appelerEtude = appeler as (
  commande: `parcours.${ActionEtude}` | `pv.${ActionEtude}`,
  args: Record<string, unknown>,
) => Promise<ProjectionEtude>;

function commande(module: ModuleEtude, action: ActionEtude, args: Record<string, unknown> = {}) {
  if (module === 'minireseau') return appelerEtude(`parcours.${action}`, args);
  return appelerEtude(`pv.${action}`, { module, ...args });
}

async function envoyer(module: ModuleEtude, action: ActionEtude, args?: Record<string, unknown>) {
  const p = await commande(module, action, args);
  recevoirProjection(p);
  return p;
}

// Saisies parties vers le cœur et pas encore revenues. Les commandes du cœur
// tournent sur plusieurs fils : un enregistrement, un calcul, un aperçu de
// partage ou la fermeture demandés juste après la dernière frappe (le champ
// valide en perdant le focus, que Ctrl+S ou F9 lui ôtent) partiraient sinon
// sur l'étude d'avant cette frappe — et l'enregistrement dirait « enregistré »
// sans la dernière valeur.
const enVol = new Set<Promise<unknown>>();
function suivre<T>(promesse: Promise<T>): Promise<T> {
  enVol.add(promesse);
  const fin = () => enVol.delete(promesse);
  promesse.then(fin, fin);
  return promesse;
}

/** Se tient quand toutes les saisies parties vers le cœur sont revenues (celles parties entre-temps comprises). */
export async function attendreModifications(): Promise<void> {
  while (enVol.size > 0) await Promise.allSettled([...enVol]);
}

// Les saisies d'un module partent une à une, dans l'ordre où l'écran les a
// faites : le cœur répond à chaque commande sur l'un de ses fils, et deux
// saisies parties ensemble (un champ validé en quittant le focus, le
// suivant à Entrée) pouvaient s'appliquer dans l'autre ordre. La même
// valeur tapée deux fois finissait sur la première ; un poste retiré avant
// qu'une cellule d'une ligne suivante ne soit écrite décalait l'écriture.
const files = new Map<ModuleEtude, Promise<unknown>>();
function enFile<T>(module: ModuleEtude, envoi: () => Promise<T>): Promise<T> {
  const promesse = (files.get(module) ?? Promise.resolve()).then(envoi);
  files.set(module, promesse.catch(() => undefined));
  return promesse;
}

export interface IntentionsEtude {
  /** Pose la valeur au chemin ; sans valeur, le membre est retiré (absent, pas null). */
  modifier: (chemin: string, valeur?: unknown) => Promise<ProjectionEtude>;
  /**
   * Pose au chemin la valeur bâtie sur la projection tenue au moment de
   * l'envoi, une fois revenues les saisies d'avant : une liste entière
   * (ligne ajoutée ou retirée) bâtie sur l'image de l'écran effacerait une
   * cellule validée juste avant.
   */
  modifierSelon: (chemin: string, batir: (projection: ProjectionEtude) => unknown) => Promise<ProjectionEtude>;
  intention: (nom: string, args?: Record<string, unknown>) => Promise<ProjectionEtude>;
  nouvelle: () => Promise<ProjectionEtude>;
  calculer: () => Promise<ProjectionEtude>;
  annuler: () => Promise<ProjectionEtude>;
}

export function intentionsEtude(module: ModuleEtude): IntentionsEtude {
  return {
    modifier: (chemin, valeur) =>
      suivre(enFile(module, () => envoyer(module, 'modifier', valeur === undefined ? { chemin } : { chemin, valeur }))),
    modifierSelon: (chemin, batir) =>
      suivre(
        enFile(module, () => {
          const p = magasin(module).projection;
          if (!p) throw new Error(`Étude ${module} pas encore reçue du cœur.`);
          return envoyer(module, 'modifier', { chemin, valeur: batir(p) });
        }),
      ),
    intention: (nom, args = {}) => suivre(enFile(module, () => envoyer(module, 'intention', { nom, args }))),
    nouvelle: () => envoyer(module, 'nouvelle'),
    calculer: () => attendreModifications().then(() => envoyer(module, 'calculer')),
    annuler: () => envoyer(module, 'annuler'),
  };
}

/**
 * L'étude d'un module : sa projection (null avant la première réponse) et
 * ses intentions. La première utilisation demande l'état au cœur.
 */
export function useEtude<P extends ProjectionEtude = ProjectionEtude>(module: ModuleEtude): { projection: P | null } & IntentionsEtude {
  const m = magasin(module);
  const abonner = useCallback(
    (rappel: () => void) => {
      m.abonnes.add(rappel);
      return () => m.abonnes.delete(rappel);
    },
    [m],
  );
  const lire = useCallback(() => m.projection as P | null, [m]);
  const projection = useSyncExternalStore(abonner, lire, lire);
  useEffect(() => {
    if (m.branche) return;
    m.branche = true;
    envoyer(module, 'etat').catch(() => {
      m.branche = false;
    });
  }, [m, module]);
  const intentions = useMemo(() => intentionsEtude(module), [module]);
  return { projection, ...intentions };
}

/** Tests de la vue : oublie les projections tenues. */
export function reinitialiserEtudes(): void {
  magasins.clear();
  files.clear();
}
