// Provisoire : les opérations sur le dossier d'études et la nouvelle étude
// arrivent avec les fichiers d'étude. D'ici là, une nouvelle étude mène à la
// route du module et le changement de dossier ne fait rien.
import { useNavigate } from '@tanstack/react-router';
import { routesModules, type ModuleEtude } from './modules';

export function useNouvelleEtude(): (module: ModuleEtude) => void {
  const naviguer = useNavigate();
  return (module) => void naviguer({ to: routesModules[module] });
}

export function useChangerDossierEtudes(): () => void {
  return () => {};
}
