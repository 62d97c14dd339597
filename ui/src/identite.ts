// La version vient du même fichier que celle du cœur.
import identite from '../../config/identite.json';

export const versionApplication: string = identite.version;
export const nomProduit: string = identite.nomProduit;
