// Requêtes du site d'une étude, tenues dans le cache de la vue : chaque écran
// qui montre la même clé partage un seul calcul du cœur et un seul résultat.
// Le texte des capsules (plusieurs Mo) reste dans le cœur : la vue en reçoit
// une poignée et un résumé. Toute clé commence par « etudes », pour qu'un
// changement de dossier d'études les invalide avec les listes d'études.
//
// Les écrans du site (carte de ressource, inspecteur, couverture du calage,
// étapes « site ») ne passent que par ces crochets : une réponse des serveurs
// n'y est demandée qu'une fois par clé, et les panneaux que le cœur écrit le
// sont de ce que ces requêtes ont reçu, sans rien redemander.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { appeler } from '../pont/pont';
import { useBaseReference } from '../reference/base';
import type { DemandeResumeRessource, ModeCalage, SousPrefecture } from '../pont/commandes';

export type PointPose = { latitudeDeg: number; longitudeDeg: number };

/** Le calage ne s'applique qu'en mode calé et quand le point est dit couvert, exactement. */
function calageApplicable(mode: ModeCalage, couvert: unknown): boolean {
  return mode === 'cale' && couvert === true;
}

/** En mode calé, la capsule d'un point attend que le verdict de couverture soit là. */
function capsuleDemandable(mode: ModeCalage, verdictCharge: boolean): boolean {
  return mode === 'brut' || verdictCharge;
}

/**
 * Mode de calage : « cale » quand le coffre tient un jeton de calage non
 * blanc. Le jeton ne quitte pas le cœur ; la vue ne reçoit que le mode.
 * Inconnu (undefined) tant que le cœur n'a pas répondu : les requêtes dont la
 * clé en dépend attendent, pour ne rien ranger sous le mauvais mode.
 */
export function useModeCalage(): ModeCalage | undefined {
  return useQuery({
    queryKey: ['connexion', 'mode-calage'],
    queryFn: () => appeler('ressource.modeCalage'),
    // Lu dans le coffre du cœur, sans réseau.
    networkMode: 'always',
  }).data;
}

/**
 * Capsule d'une sous-préfecture de la base, synthétisée par le cœur. La clé
 * porte l'édition de la base qui l'a produite. Jamais périmée ni relancée :
 * un échec (empreinte du fichier horaire fausse) reste jusqu'à la prochaine
 * invalidation. Elle tourne aussi hors ligne : aucun réseau n'y prend part.
 */
export function useCapsuleSousPrefecture(sp: SousPrefecture | null | undefined, cale: boolean) {
  const edition = useBaseReference().data?.edition;
  return useQuery({
    queryKey: ['etudes', 'capsule-base', edition, sp?.pcode, cale],
    queryFn: () => {
      if (!sp) throw new Error('sous-préfecture absente');
      return appeler('ressource.capsuleSousPrefecture', { pcode: sp.pcode, mode: cale ? 'cale' : 'brut' });
    },
    enabled: !!sp && edition !== undefined,
    networkMode: 'always',
    staleTime: Infinity,
    retry: false,
  });
}

/** Verdict de couverture d'un point posé, dans le mode courant (la clé le porte). */
export function useVerdictCouverture(point: PointPose | null | undefined) {
  const mode = useModeCalage();
  return useQuery({
    queryKey: ['etudes', 'verdict', mode === 'cale', point?.latitudeDeg, point?.longitudeDeg],
    queryFn: () => {
      // Message convenu, tel quel et sans accents, comme celui de la capsule du point.
      if (!point) throw new Error('verdict appele sans point pose');
      return appeler('ressource.verdictPoint', { latitudeDeg: point.latitudeDeg, longitudeDeg: point.longitudeDeg });
    },
    enabled: !!point && mode !== undefined,
    // Le serveur de données répond seul : hors ligne, la requête attend.
    networkMode: 'online',
  });
}

/**
 * Capsule d'un point posé, servie par le serveur de données. En mode calé
 * elle attend le verdict et ne demande le calage que pour un point couvert ;
 * en mode brut elle part aussitôt. La clé dit si le calage est demandé.
 */
export function useCapsulePoint(point: PointPose | null | undefined) {
  const mode = useModeCalage();
  const verdict = useVerdictCouverture(point);
  const calage = mode !== undefined && calageApplicable(mode, verdict.data?.couverture?.couvert);
  const demandable = mode !== undefined && capsuleDemandable(mode, verdict.isSuccess);
  return useQuery({
    queryKey: ['etudes', 'capsule', calage, point?.latitudeDeg, point?.longitudeDeg],
    queryFn: () => {
      if (!point) throw new Error('capsule demandee sans point pose');
      return appeler('ressource.capsulePoint', { latitudeDeg: point.latitudeDeg, longitudeDeg: point.longitudeDeg });
    },
    enabled: !!point && demandable,
    staleTime: Infinity,
    networkMode: 'online',
  });
}

/** Domaine calé du service de calage ; demandé même en mode brut. */
export function useDomaineCouverture() {
  return useQuery({
    queryKey: ['etudes', 'domaine-couverture'],
    queryFn: () => appeler('ressource.domaineCouverture'),
    staleTime: Infinity,
    networkMode: 'online',
  });
}

/** Réserves du service de calage ; leurs textes viennent du serveur et se montrent comme du texte. */
export function useReservesCalage() {
  return useQuery({
    queryKey: ['etudes', 'reserves-calage'],
    queryFn: () => appeler('ressource.reservesCalage'),
    staleTime: Infinity,
    networkMode: 'online',
  });
}

// Les panneaux écrits par le cœur ne lisent que leurs arguments : un échec
// ne se corrige pas en recommençant, et rien ne les périme.
const rendu = { staleTime: Infinity, retry: false } as const;

/**
 * Carte de ressource d'un site, écrite par le cœur de ce que l'écran en tient :
 * une sous-préfecture, ou les douze valeurs et le mode de la ressource d'un
 * point, la couverture de son verdict et ses états.
 */
export function useResumeRessource(demande: DemandeResumeRessource) {
  return useQuery({
    queryKey: ['etudes', 'ressource-carte', JSON.stringify(demande)],
    queryFn: () => appeler('ressource.carte', demande),
    ...rendu,
  });
}

/** Inspecteur de la ressource servie : climatologie, saisons et profil horaire, par la poignée de sa capsule. */
export function useInspecteurClimatologie(poignee: string | null) {
  return useQuery({
    queryKey: ['etudes', 'ressource-inspecteur', poignee],
    queryFn: () => appeler('ressource.inspecteur', { poignee: poignee! }),
    enabled: poignee !== null,
    ...rendu,
  });
}

/**
 * Couverture du calage d'un point posé : son verdict, le domaine calé et les
 * réserves (ces deux-là demandés même en mode brut), puis la section que le
 * cœur en écrit, réécrite à chaque nouvelle réponse de l'une des trois.
 */
export function useCouvertureCalage(point: PointPose | null) {
  const verdict = useVerdictCouverture(point);
  const domaine = useDomaineCouverture();
  const reserves = useReservesCalage();
  const section = useQuery({
    queryKey: [
      'etudes',
      'couverture-calage',
      point?.latitudeDeg,
      point?.longitudeDeg,
      verdict.dataUpdatedAt,
      domaine.dataUpdatedAt,
      reserves.dataUpdatedAt,
    ],
    queryFn: () =>
      appeler('ressource.couverture', {
        latitudeDeg: point!.latitudeDeg,
        longitudeDeg: point!.longitudeDeg,
        verdict: verdict.data!,
        // Domaine en chargement ou en échec : le schéma se dessine sans ses mailles.
        domaine: domaine.data ?? null,
        reserves: reserves.data ?? null,
      }),
    enabled: !!point && verdict.data !== undefined,
    // Le domaine ou les réserves qui arrivent réécrivent la section sans la faire disparaître.
    placeholderData: keepPreviousData,
    ...rendu,
  });
  return { verdict, section };
}
