// Géométrie de la carte du pays, telle que le cœur l'envoie : contours déjà
// projetés en unités de carte. La vue la dessine sans rien recalculer.
import { appeler } from '../pont/pont';
import type { CadreCarte, GeometriePays } from '../pont/commandes';

/** Marge autour du cadre dans la boîte de vue de la carte, en unités de carte. */
export const margeCarte = 6;

export function boiteDeVue(cadre: CadreCarte): string {
  return `${-margeCarte} ${-margeCarte} ${cadre.largeur + 2 * margeCarte} ${cadre.hauteur + 2 * margeCarte}`;
}

let chargement: Promise<GeometriePays> | null = null;

/** Charge la géométrie une fois pour toute l'exécution ; un échec n'est pas gardé. */
export function chargerGeometrie(): Promise<GeometriePays> {
  if (!chargement) {
    chargement = appeler('reference.geometrie').catch((e) => {
      chargement = null;
      throw e;
    });
  }
  return chargement;
}

/** Oublie la géométrie chargée (tests). */
export function oublierGeometrie(): void {
  chargement = null;
}
