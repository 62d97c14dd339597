// Provisoire : le raccord avec le serveur de données arrive avec la connexion.
import type { ReactNode } from 'react';

export function ConnexionProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
