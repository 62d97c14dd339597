import { PageEtudeProvisoire } from '../../etudes/PageEtudeProvisoire';

export function PageParcours() {
  return <PageEtudeProvisoire module="minireseau" page="parcours" libelle="Mini-réseau" />;
}
