import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClientProvider } from '@tanstack/react-query';
import { RouterProvider } from '@tanstack/react-router';
import { router } from './routes';
import { ThemeProvider } from './cadre/theme';
import { BearerTokenContextProvider, UnlockSessionContextProvider } from './connexion/coffre';
import { ConnexionProvider } from './connexion/ConnexionProvider';
import { clientRequetes } from './connexion/requetes';
import { PartageContextProvider } from './partage/partage';
import './pont/pont';
import './theme/style.css';

// De l'extérieur vers l'intérieur ; chaque contexte lit ceux qui l'entourent.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <QueryClientProvider client={clientRequetes}>
      <ThemeProvider>
        <UnlockSessionContextProvider>
          <BearerTokenContextProvider>
            <PartageContextProvider>
              <ConnexionProvider>
                <RouterProvider router={router} />
              </ConnexionProvider>
            </PartageContextProvider>
          </BearerTokenContextProvider>
        </UnlockSessionContextProvider>
      </ThemeProvider>
    </QueryClientProvider>
  </StrictMode>,
);
