// Le journal de la session vit dans le cœur (ses auteurs sont des opérations
// du cœur) ; la vue en garde la dernière liste reçue et l'écrit par le pont.
import { appeler, ecouter } from '../pont/pont';
import type { EntreeJournal, NiveauJournal, SourceJournal } from '../pont/commandes';

let entrees: readonly EntreeJournal[] = [];
let charge = false;
// Compte les listes poussées par le cœur : une réponse de « journal.lire »
// partie avant l'une d'elles est plus ancienne qu'elle et ne doit pas la
// remplacer.
let poussees = 0;
const ecouteurs = new Set<() => void>();

function remplacer(liste: EntreeJournal[]): void {
  entrees = Object.freeze(liste);
  ecouteurs.forEach((e) => e());
}

ecouter('journal.changement', (donnees) => {
  charge = true;
  poussees++;
  remplacer((donnees as { entrees: EntreeJournal[] }).entrees);
});

function charger(): void {
  if (charge) return;
  charge = true;
  const avant = poussees;
  appeler('journal.lire').then(
    (liste) => {
      if (poussees === avant) remplacer(liste);
    },
    () => {
      charge = false;
    },
  );
}

/** Ajoute une entrée ; la liste revient par l'événement « journal.changement ». */
export function journaliser(niveau: NiveauJournal, source: SourceJournal, message: string, detail?: string) {
  return appeler('journal.ajouter', detail === undefined ? { niveau, source, message } : { niveau, source, message, detail });
}

/** Les entrées, la plus récente d'abord ; la même valeur tant que le journal ne change pas. */
export function lireJournal(): readonly EntreeJournal[] {
  charger();
  return entrees;
}

export function viderJournal() {
  return appeler('journal.vider');
}

export function abonnerJournal(ecouteur: () => void): () => void {
  charger();
  ecouteurs.add(ecouteur);
  return () => {
    ecouteurs.delete(ecouteur);
  };
}
