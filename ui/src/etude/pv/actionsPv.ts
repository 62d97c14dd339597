// Actions qu'une page PV publie au cadre tant qu'elle est à l'écran (dont
// l'enregistrement commun aux études), et la
// nouvelle étude, qui demande confirmation quand l'étude a des modifications
// non enregistrées.
import { useLayoutEffect } from 'react';
import { usePublierActions, type ActionsEcran } from '../../services/actions';
import { useActionsFichier } from '../../etudes/actionsFichier';
import { confirmerNouvelleEtude } from '../../etudes/fichiers';
import { intentionsEtude } from '../../etudes/etude';
import { useEstModifie } from '../../etudes/suivi';
import { usePartagerApresEnregistrement } from '../../partage/partage';
import type { ModuleEtude } from '../../pont/projections';

/** Nouvelle étude : le cœur vide l'emplacement, oublie le chemin, prend une nouvelle base et remonte l'écran. */
export async function repartir(module: ModuleEtude, modifie: boolean): Promise<void> {
  if (!(await confirmerNouvelleEtude(modifie))) return;
  await intentionsEtude(module).nouvelle();
}

/**
 * Publie les actions de la page, à nouveau quand `signature` change (document,
 * erreur de ressource, simulation possible ou en cours) ; un jeu vide au départ.
 */
export function usePublierActionsPv(module: ModuleEtude, signature: string, actions: Omit<ActionsEcran, 'nouvelleEtude'>) {
  const publier = usePublierActions();
  const modifie = useEstModifie(module);
  const { enregistrer } = useActionsFichier(module, usePartagerApresEnregistrement(module));
  // Avant l'image, comme la page du mini-réseau : le pied et la barre d'état
  // changent avec la page.
  useLayoutEffect(() => {
    publier({ ...actions, enregistrer, nouvelleEtude: () => void repartir(module, modifie) });
    // Les actions sont reconstruites à chaque rendu : seule la signature dit qu'elles ont changé.
  }, [publier, module, signature, modifie, enregistrer]);
  // Effacées en même temps qu'elles sont publiées (avant l'image) : une page qui
  // remplace celle-ci publie les siennes après cet effacement, jamais avant.
  useLayoutEffect(() => () => publier({}), [publier]);
}
