import { createRootRoute, createRoute, createRouter } from '@tanstack/react-router';
import { RootLayout } from './RootLayout';
import { pageParesseuse } from './pageParesseuse';
import { EcranErreur, EcranIntrouvable } from './ecransRouteur';

// Noms des routes, de l'arbre et du routeur imposés par le contrat des routes,
// d'où l'anglais.
export const RootRoute = createRootRoute({ component: RootLayout });

// Le code de chaque page se charge la première fois que sa route s'affiche.
export const IndexRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/',
  component: pageParesseuse(() => import('../pages/accueil/PageAccueil'), 'PageAccueil'),
});
export const ParcoursRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/parcours',
  component: pageParesseuse(() => import('../pages/parcours/PageParcours'), 'RouteParcours'),
});
export const PvBureauEtudesRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/pv-bureau-etudes',
  component: pageParesseuse(() => import('../pages/pv-bureau-etudes/PagePvBureauEtudes'), 'PagePvBureauEtudes'),
});
export const PvParticulierRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/pv-particulier',
  component: pageParesseuse(() => import('../pages/pv-particulier/PagePvParticulier'), 'PagePvParticulier'),
});

export const routeTree = RootRoute.addChildren([
  IndexRoute,
  ParcoursRoute,
  PvBureauEtudesRoute,
  PvParticulierRoute,
]);

export const router = createRouter({
  routeTree,
  defaultPreload: 'intent',
  caseSensitive: false,
  defaultNotFoundComponent: EcranIntrouvable,
  defaultErrorComponent: EcranErreur,
});

declare module '@tanstack/react-router' {
  interface Register {
    router: typeof router;
  }
}
