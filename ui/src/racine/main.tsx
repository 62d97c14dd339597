import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from '@tanstack/react-router';
import { router } from './routes';
import { Fournisseurs } from './montage';
import { clientRequetes } from '../connexion/requetes';
import '../pont/pont';
import '../theme/style.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Fournisseurs client={clientRequetes}>
      <RouterProvider router={router} />
    </Fournisseurs>
  </StrictMode>,
);
