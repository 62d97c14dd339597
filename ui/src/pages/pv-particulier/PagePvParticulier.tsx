export function PagePvParticulier() {
  return <section data-page="pv-particulier" aria-label="PV particulier" />;
}
