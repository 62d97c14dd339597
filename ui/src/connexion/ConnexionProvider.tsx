// Provisoire : le raccord avec le serveur de données arrive avec la connexion.
import type { ReactNode } from 'react';

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function ConnexionProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
