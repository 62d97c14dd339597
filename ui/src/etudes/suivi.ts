// Provisoire : le suivi des modifications est tenu par le cœur ; ses
// projections vers la vue arrivent avec les études. D'ici là, aucune étude
// n'est modifiée ni enregistrée.
import type { ModuleEtude } from './modules';

export function useEstModifie(_module: ModuleEtude | null): boolean {
  return false;
}

export function cheminEtude(_module: ModuleEtude): string | null {
  return null;
}
