import { HousePlug, SolarPanel, UtilityPole } from 'lucide-react';
import type { ModuleEtude } from '../pont/projections';

export const modulesEtude: readonly ModuleEtude[] = ['minireseau', 'pv-autonome', 'pv-champ'];

export const routesModules: Record<ModuleEtude, '/parcours' | '/pv-particulier' | '/pv-bureau-etudes'> = {
  minireseau: '/parcours',
  'pv-autonome': '/pv-particulier',
  'pv-champ': '/pv-bureau-etudes',
};

/** Clé du libellé de chaque module, dans l'espace « common ». */
export const clesLibellesModules: Record<ModuleEtude, string> = {
  minireseau: 'modules.minireseau',
  'pv-autonome': 'modules.pv_particulier',
  'pv-champ': 'modules.pv_bureau_etudes',
};

const icones = { minireseau: UtilityPole, 'pv-autonome': HousePlug, 'pv-champ': SolarPanel };

export function moduleDeRoute(chemin: string): ModuleEtude | null {
  const bas = chemin.toLowerCase();
  return modulesEtude.find((m) => routesModules[m] === bas) ?? null;
}

export function IconeModule({ module, taille = '1rem', className }: { module: ModuleEtude; taille?: string; className?: string }) {
  const Icone = icones[module];
  return <Icone aria-hidden strokeWidth={1.75} className={className} style={{ width: taille, height: taille, flexShrink: 0 }} />;
}
