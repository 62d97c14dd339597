import { useTraduction } from '../../texte/catalogue';

export function PageAccueil() {
  const t = useTraduction('accueil');
  return (
    <section data-page="accueil" aria-label={t('fil.accueil', { ns: 'common' })}>
      <h1>{t('etudes.titre')}</h1>
    </section>
  );
}
