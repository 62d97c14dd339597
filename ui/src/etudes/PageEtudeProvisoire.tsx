// Écran d'un module dont les écrans de saisie ne sont pas encore là : il
// publie déjà les actions de fichier de son étude (Ctrl+S, nouvelle étude)
// et son nom, pour que l'enregistrement, la garde de fermeture et le fil
// d'Ariane servent dès maintenant.
import { useEffect } from 'react';
import { usePublierActions } from '../cadre/actions';
import { useActionsFichier } from './actionsFichier';
import { useEtude, type ProjectionMinireseau, type ProjectionPv } from './etude';
import type { ModuleEtude } from './modules';

function nomProjection(p: ProjectionMinireseau | ProjectionPv | null): string {
  if (!p) return '';
  const site = ('etude' in p ? p.etude?.site : p.saisie?.site) as { nom?: string } | undefined;
  return (site?.nom ?? '').trim();
}

export function PageEtudeProvisoire({ module, page, libelle }: { module: ModuleEtude; page: string; libelle: string }) {
  const { projection } = useEtude<ProjectionMinireseau | ProjectionPv>(module);
  const fichier = useActionsFichier(module);
  const publier = usePublierActions();
  const nom = nomProjection(projection);
  useEffect(() => {
    publier({ ...fichier, nomEtude: nom || undefined });
  }, [publier, fichier, nom]);
  useEffect(() => () => publier({}), [publier]);
  return <section data-page={page} aria-label={libelle} />;
}
