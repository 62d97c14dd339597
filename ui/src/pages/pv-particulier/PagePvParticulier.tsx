import { PageEtudeProvisoire } from '../../etudes/PageEtudeProvisoire';

export function PagePvParticulier() {
  return <PageEtudeProvisoire module="pv-autonome" page="pv-particulier" libelle="PV particulier" />;
}
