export function PageParcours() {
  return <section data-page="parcours" aria-label="Mini-réseau" />;
}
