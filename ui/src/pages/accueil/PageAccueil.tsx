import { useTraduction } from '../../texte/catalogue';

export function PageAccueil() {
  const t = useTraduction('accueil');
  return (
    <section data-page="accueil" className="mx-auto max-w-5xl px-8 py-6" aria-label={t('fil.accueil', { ns: 'common' })}>
      <h1 className="text-lg font-semibold">{t('etudes.titre')}</h1>
    </section>
  );
}
