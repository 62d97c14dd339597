// Les actions de fichier qu'une page d'étude publie au cadre (Ctrl+S, menu
// Fichier) : enregistrer par l'action commune, repartir d'une étude vierge.
// Une page y ajoute les siennes (calculer, rapport) et son nom d'étude.
import { useNavigate } from '@tanstack/react-router';
import { useMemo } from 'react';
import type { ActionsEcran } from '../services/actions';
import { intentionsEtude } from './etude';
import { useEnregistrerEtude, useNouvelleEtude } from './fichiers';
import { routesModules } from './modules';
import type { ModuleEtude } from '../pont/projections';

/**
 * `apresEnregistrement` reçoit la main après un enregistrement réussi
 * depuis la page : c'est là que la file de partage prend la fiche de l'étude
 * (la garde de fermeture, elle, n'enregistre que le fichier).
 */
export function useActionsFichier(
  module: ModuleEtude,
  apresEnregistrement?: () => void,
): Required<Pick<ActionsEcran, 'enregistrer' | 'nouvelleEtude'>> {
  const enregistrer = useEnregistrerEtude();
  const nouvelle = useNouvelleEtude();
  const naviguer = useNavigate();
  return useMemo(
    () => ({
      enregistrer: () =>
        void enregistrer({
          module,
          allerAuNom: () => {
            void intentionsEtude(module).intention('choisirEtape', { etape: 'site' }).catch(() => {});
            void naviguer({ to: routesModules[module] });
          },
        }).then((ok) => {
          if (ok) apresEnregistrement?.();
        }),
      nouvelleEtude: () => nouvelle(module),
    }),
    [module, enregistrer, nouvelle, naviguer, apresEnregistrement],
  );
}
