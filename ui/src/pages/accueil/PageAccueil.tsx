export function PageAccueil() {
  return <section data-page="accueil" aria-label="Accueil" />;
}
