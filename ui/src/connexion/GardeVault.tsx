// Provisoire : la garde du coffre (attente de vérification, déverrouillage)
// arrive avec le coffre ; d'ici là, la colonne s'affiche telle quelle.
import type { ReactNode } from 'react';

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function GardeVault({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
