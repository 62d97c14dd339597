// Une étude tenue par le cœur, vue depuis un écran : sa dernière projection et
// les intentions qui la modifient. Plusieurs écrans d'un même module partagent
// la même image ; une réponse et un événement peuvent se croiser, la
// projection de plus grande révision l'emporte.
import { useCallback, useEffect, useMemo, useSyncExternalStore } from 'react';
import type { ModuleEtude } from './modules';
import { appeler, ecouter } from '../pont/pont';

/** Ce que toute projection d'étude porte ; le reste dépend du module. */
export interface ProjectionEtude {
  module: ModuleEtude;
  revision: number;
  generation: number;
  etapeActive: string;
}

export type EtatCompletude = 'complet' | 'partiel' | 'vide' | 'sansObjet';
export type MotifPorte = {
  code: 'champs_a_remplir' | 'valeur_refusee' | 'ressource_non_resolue' | 'calcul_non_ouvert';
  maillons: string[];
  registre: 'saisie' | 'amont';
  /** valeur_refusee : les champs hors bornes, chacun avec sa phrase. */
  champs?: { chemin: string; message: string }[];
};
export type LigneTexte = { cle: string; cause?: { cle: string } | { texte: string } };

/** Projection de l'étude de mini-réseau (forme décrite dans le cœur, etudes/etudes.h). */
export interface ProjectionMinireseau extends ProjectionEtude {
  module: 'minireseau';
  etude: Record<string, unknown>;
  ressource: {
    route: 'sous-prefecture' | 'point' | null;
    texte: 'absent' | 'present' | 'illisible';
    sertLeSite: boolean;
    enCours: boolean;
    erreur: { type: string; code?: string; message: string; status?: number } | null;
    mode: 'cale' | 'brut';
    statuts: Record<'climatologie' | 'calage' | 'enregistrementType' | 'enregistrementContraignant', 'resolu' | 'erreur' | null>;
    contenu: Record<string, unknown>;
    ligne: LigneTexte | null;
  };
  completude: Record<string, EtatCompletude>;
  onglets: Record<string, Record<string, EtatCompletude>>;
  champsVides: { cle: string; etape: string; onglet: string; registre: 'saisie' | 'amont'; message?: string }[];
  verdicts: Record<string, Record<string, { faute: string } | null>>;
  /** Valeurs tenues hors de leurs bornes physiques : chemin du champ → phrase du refus. */
  bornes?: Record<string, string>;
  porte: { peut: boolean; motifs: MotifPorte[] };
  axes: { champ: number[] | null; stockage: number[] | null };
  calcul: { enCours: boolean; numero: number; refus: string | null; derniereIssue: 'pose' | 'annule' | 'refuse' | 'abandonne' | null };
  resultat: null | {
    fraicheur: 'frais' | 'perime' | 'non_certifie';
    dureeMs: number;
    retenue: { champKwc: number; stockageKwh: number; lpspVecu: number } | null;
  };
  ecrans: EcransMinireseau;
  provenance: ProvenanceMinireseau;
  aRapport: boolean;
}

/** Onglet de provenance, écrit en entier par le cœur (textes et nombres formatés). */
export type ProvenanceMinireseau =
  | { vide: { titre: string; detail: string } }
  | {
      sections: {
        cle: string;
        titre: string;
        aide: string | null;
        large: boolean;
        blocs: BlocProvenance[];
        messages: string[];
      }[];
    };
export type BlocProvenance =
  | { type: 'texte'; texte: string; discret: boolean }
  | { type: 'tableau'; lignes: { libelle: string; valeur: string; source: string | null }[] }
  | { type: 'mois'; intitule: string; unite: string; mois: { lettre: string; valeur: string }[] }
  | { type: 'saisons'; saisons: { libelle: string; mois: string; biais: string }[] }
  | { type: 'intertitre'; texte: string; detail: string | null };

/** Ce que les écrans de saisie montrent de calculé par le cœur. */
export interface EcransMinireseau {
  charge: {
    postes: { origine: 'declare' | 'saisi' }[];
    totalKwhJour: number;
    bilan: null | {
      energieJourKwh: number;
      pointeKw: number;
      anneeUnMwh: number;
      derniere: { annee: number; mwh: number } | null;
      profilKw: number[];
    };
  };
  simulation: {
    equilibreKwc: number | null;
    journeeKwh: number | null;
    configurations: { champ: number; stockage: number; total: number };
    bornesNonAtteintes: { axe: 'champ' | 'stockage'; dernier: number }[];
    alertes: { cle: string; borne: number; besoin: number }[];
  };
  couts: {
    tailles: { champKwc: number; stockageKwh: number } | null;
    montants: { champ: number | null; stockage: number | null; complement: number | null; total: number | null };
    lcoe: { valeur: number; texte: string } | null;
    refusLcoe: string | null;
  };
  rail: { vuesResultats: string[]; avertissements: number };
}

/** Projection d'une étude PV. */
export interface ProjectionPv extends ProjectionEtude {
  module: 'pv-autonome' | 'pv-champ';
  saisie: Record<string, unknown>;
  /** Valeurs tenues hors de leurs bornes physiques : chemin du champ → phrase du refus. */
  bornes?: Record<string, string>;
  evaluation: Record<string, unknown>;
  simulation?: { enCours: boolean; present: boolean; refus: string | null; perimee: boolean };
}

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

function commande(module: ModuleEtude, action: string, args: Record<string, unknown> = {}) {
  if (module === 'minireseau') return appeler<ProjectionEtude>(`parcours.${action}`, args);
  return appeler<ProjectionEtude>(`pv.${action}`, { module, ...args });
}

async function envoyer(module: ModuleEtude, action: string, args?: Record<string, unknown>) {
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

export interface IntentionsEtude {
  /** Pose la valeur au chemin ; sans valeur, le membre est retiré (absent, pas null). */
  modifier: (chemin: string, valeur?: unknown) => Promise<ProjectionEtude>;
  intention: (nom: string, args?: Record<string, unknown>) => Promise<ProjectionEtude>;
  nouvelle: () => Promise<ProjectionEtude>;
  calculer: () => Promise<ProjectionEtude>;
  annuler: () => Promise<ProjectionEtude>;
}

export function intentionsEtude(module: ModuleEtude): IntentionsEtude {
  return {
    modifier: (chemin, valeur) => suivre(envoyer(module, 'modifier', valeur === undefined ? { chemin } : { chemin, valeur })),
    intention: (nom, args = {}) => suivre(envoyer(module, 'intention', { nom, args })),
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
}
