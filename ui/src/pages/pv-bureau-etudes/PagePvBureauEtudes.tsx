export function PagePvBureauEtudes() {
  return <section data-page="pv-bureau-etudes" aria-label="Champ PV" />;
}
