// Le suivi des modifications est tenu par le cœur : la vue garde la dernière
// image qu'il a rendue (suivi.etat) et la remplace à chaque événement
// « suivi.changement ». Le fil d'Ariane et les pages s'y abonnent.
import { useSyncExternalStore } from 'react';
import { appeler, ecouter } from '../pont/pont';
import type { ModuleEtude } from '../pont/projections';
import type { EtatSuivi } from '../pont/commandes';

let etat: EtatSuivi | null = null;
let demande = false;
const abonnes = new Set<() => void>();

function poser(nouveau: EtatSuivi | null) {
  etat = nouveau;
  abonnes.forEach((a) => a());
}

function abonnerSuivi(rappel: () => void): () => void {
  abonnes.add(rappel);
  if (!demande) {
    demande = true;
    let parEvenement = false;
    ecouter('suivi.changement', (d) => {
      parEvenement = true;
      poser(d as EtatSuivi);
    });
    // Une réponse arrivée après un événement serait plus ancienne que lui.
    appeler('suivi.etat')
      .then((r) => {
        if (!parEvenement && r && r.modules) poser(r);
      })
      .catch(() => {});
  }
  return () => abonnes.delete(rappel);
}

const lire = () => etat;

function useEtatSuivi(): EtatSuivi | null {
  return useSyncExternalStore(abonnerSuivi, lire, lire);
}

/** Vrai quand l'étude du module diffère de sa dernière base (enregistrée, ouverte ou neuve). */
export function useEstModifie(module: ModuleEtude | null): boolean {
  const e = useEtatSuivi();
  return module ? (e?.modules?.[module]?.modifie ?? false) : false;
}

/** Compteur d'écran du module : la page se reconstruit quand il change. */
export function useCompteurEcran(module: ModuleEtude): number {
  return useEtatSuivi()?.modules?.[module]?.compteurEcran ?? 0;
}

/** Chemin du fichier de la dernière ouverture ou du dernier enregistrement. */
export function cheminEtude(module: ModuleEtude): string | null {
  return etat?.modules?.[module]?.chemin ?? null;
}

/** Tests de la vue : oublie l'image tenue. */
export function reinitialiserSuivi(): void {
  demande = false;
  poser(null);
}

/** Lecture hors rendu (actions, garde de fermeture) : l'image la plus récente. */
export function estModifie(module: ModuleEtude): boolean {
  return etat?.modules?.[module]?.modifie ?? false;
}
