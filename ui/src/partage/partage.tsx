// Provisoire : le contexte du partage et son avis arrivent avec le partage.
import type { ReactNode } from 'react';

// Nom imposé par le contrat du partage, d'où l'anglais.
export function PartageContextProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

export function AvisPartage() {
  return null;
}
