import { PageEtudeProvisoire } from '../../etudes/PageEtudeProvisoire';

export function PagePvBureauEtudes() {
  return <PageEtudeProvisoire module="pv-champ" page="pv-bureau-etudes" libelle="Champ PV" />;
}
