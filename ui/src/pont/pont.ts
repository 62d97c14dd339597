// Le seul accès de la vue au cœur : des commandes nommées qui rendent du JSON,
// et des événements que le cœur pousse. La vue ne calcule rien du domaine.
import { traducteur } from '../texte/catalogue';
import type { ArgumentsCommande, NomCommande, ResultatCommande } from './commandes';

export interface ErreurPont {
  type: string;
  code?: string;
  message: string;
  [cle: string]: unknown;
}

/** Erreur rendue par le cœur, avec son type de domaine et son message français. */
export class ErreurCommande extends Error {
  readonly type: string;
  readonly code?: string;
  readonly details: ErreurPont;
  constructor(erreur: ErreurPont) {
    super(erreur.message);
    this.name = erreur.type;
    this.type = erreur.type;
    this.code = erreur.code;
    this.details = erreur;
  }
}

/** Le texte d'une erreur à montrer ou à journaliser : son message, jamais l'objet brut. */
export function texteErreur(erreur: unknown): string {
  return erreur instanceof Error ? erreur.message : String(erreur);
}

interface Transport {
  envoyer(texte: string): Promise<string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, { postMessage(m: unknown): Promise<unknown> }> };
    __merivoRecevoir?: (message: string) => void;
  }
}

function transportNatif(): Transport | null {
  const gestionnaire = window.webkit?.messageHandlers?.merivo;
  if (!gestionnaire) return null;
  return { envoyer: async (texte) => String(await gestionnaire.postMessage(texte)) };
}

let transport: Transport | null = null;

/** Remplace le transport (tests de la vue). */
export function definirTransport(t: Transport | null): void {
  transport = t;
}

// Une commande sans arguments s'appelle par son seul nom ; les autres
// exigent les leurs.
type ArgumentsAppel<N extends NomCommande> = ArgumentsCommande<N> extends undefined ? [] : [args: ArgumentsCommande<N>];

/** Appelle une commande du cœur ; ses arguments et sa réponse sont ceux de la table (pont/commandes.ts). */
export async function appeler<N extends NomCommande>(commande: N, ...[args]: ArgumentsAppel<N>): Promise<ResultatCommande<N>> {
  const t = transport ?? transportNatif();
  if (!t) throw new ErreurCommande({ type: 'ErreurAcces', message: traducteur()('pont.injoignable') });
  const reponse = JSON.parse(await t.envoyer(JSON.stringify({ commande, args: args ?? {} })));
  if (reponse && 'erreur' in reponse) throw new ErreurCommande(reponse.erreur as ErreurPont);
  return reponse.ok as ResultatCommande<N>;
}

type Rappel = (donnees: unknown) => void;
const abonnes = new Map<string, Set<Rappel>>();

/** S'abonne à un événement du cœur ; rend la fonction de désabonnement. */
export function ecouter(evenement: string, rappel: Rappel): () => void {
  let ensemble = abonnes.get(evenement);
  if (!ensemble) abonnes.set(evenement, (ensemble = new Set()));
  ensemble.add(rappel);
  return () => ensemble!.delete(rappel);
}

export function recevoirEvenement(message: string): void {
  const { evenement, donnees } = JSON.parse(message) as { evenement: string; donnees: unknown };
  abonnes.get(evenement)?.forEach((r) => r(donnees));
}

if (typeof window !== 'undefined') window.__merivoRecevoir = recevoirEvenement;
