// Provisoire : la session de déverrouillage du coffre et le contexte des clés
// d'accès arrivent avec le coffre. Ces fournisseurs tiennent leur place dans
// le montage pour que leur remplacement ne touche rien d'autre.
import type { ReactNode } from 'react';

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function UnlockSessionContextProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

// Nom imposé par le contrat de la connexion, d'où l'anglais.
export function BearerTokenContextProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
