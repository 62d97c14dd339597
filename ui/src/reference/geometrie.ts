// Géométrie de la carte du pays, telle que le cœur l'envoie : contours déjà
// projetés en unités de carte. La vue la dessine sans rien recalculer.
import { appeler } from '../pont/pont';

export interface CadreCarte {
  lonMin: number;
  latMax: number;
  cosLat: number;
  echelle: number;
  largeur: number;
  hauteur: number;
}

export interface GeometriePays {
  cadre: CadreCarte;
  /** Tracé SVG du contour du pays. */
  pays: string;
  /** Tracé SVG des limites de préfecture. */
  prefectures: string;
  /** Tracé SVG de chaque sous-préfecture, par pcode croissant. */
  sousPrefectures: Record<string, string>;
  /** Contour grossier du pays dans le cadre du schéma du domaine de calage. */
  contourDomaine: string;
}

/** Marge autour du cadre dans la boîte de vue de la carte, en unités de carte. */
export const margeCarte = 6;

export function boiteDeVue(cadre: CadreCarte): string {
  return `${-margeCarte} ${-margeCarte} ${cadre.largeur + 2 * margeCarte} ${cadre.hauteur + 2 * margeCarte}`;
}

let chargement: Promise<GeometriePays> | null = null;

/** Charge la géométrie une fois pour toute l'exécution ; un échec n'est pas gardé. */
export function chargerGeometrie(): Promise<GeometriePays> {
  if (!chargement) {
    chargement = appeler<GeometriePays>('reference.geometrie').catch((e) => {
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
