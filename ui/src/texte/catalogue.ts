// Le catalogue des textes, importé par la vue depuis texts/fr (le cœur embarque
// les mêmes fichiers) : aucun texte ne traverse le pont.
import { useMemo } from 'react';
import common from '../../../texts/fr/common.json';
import parametres from '../../../texts/fr/parametres.json';
import systeme from '../../../texts/fr/systeme.json';
import pv from '../../../texts/fr/pv.json';
import accueil from '../../../texts/fr/accueil.json';
import etudes from '../../../texts/fr/etudes.json';
import { creerTraducteur, type CatalogueTextes, type Traduire } from './traduction';

export const catalogueFr: CatalogueTextes = { common, parametres, systeme, pv, accueil, etudes };

// Traducteur hors écran (rapports, messages), lié à un espace de noms.
export function traducteur(espace = 'common'): Traduire {
  return creerTraducteur(catalogueFr, espace);
}

// Traducteur d'un écran, lié à un espace de noms ("common" par défaut).
export function useTraduction(espace = 'common'): Traduire {
  return useMemo(() => traducteur(espace), [espace]);
}
