// Les contextes de toute l'application, de l'extérieur vers l'intérieur ;
// chacun lit ceux qui l'entourent (les clés lisent la session du coffre, le
// raccord de la connexion invalide le cache des requêtes). Un seul ordre, que
// le montage de la page et les tests de la vue partagent.
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { BearerTokenContextProvider, UnlockSessionContextProvider } from '../connexion/coffre';
import { ConnexionProvider } from '../connexion/ConnexionProvider';
import { PartageContextProvider } from '../partage/partage';
import { ThemeProvider } from '../services/theme';

export function Fournisseurs({ client, children }: { client: QueryClient; children?: ReactNode }) {
  return (
    <QueryClientProvider client={client}>
      <ThemeProvider>
        <UnlockSessionContextProvider>
          <BearerTokenContextProvider>
            <PartageContextProvider>
              <ConnexionProvider>{children}</ConnexionProvider>
            </PartageContextProvider>
          </BearerTokenContextProvider>
        </UnlockSessionContextProvider>
      </ThemeProvider>
    </QueryClientProvider>
  );
}
