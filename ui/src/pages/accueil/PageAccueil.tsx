import { useTraduction } from '../../texte/catalogue';
import { PanneauDemarrer } from './PanneauDemarrer';
import { SectionEtudes } from './SectionEtudes';

export function PageAccueil() {
  const t = useTraduction();
  return (
    <section data-page="accueil" className="flex h-full min-h-0" aria-label={t('fil.accueil')}>
      <PanneauDemarrer />
      <SectionEtudes />
    </section>
  );
}
