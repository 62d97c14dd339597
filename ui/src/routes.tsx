import { createRootRoute, createRoute, createRouter, lazyRouteComponent } from '@tanstack/react-router';
import { RootLayout } from './cadre/RootLayout';

export const RootRoute = createRootRoute({ component: RootLayout });

// Le code de chaque page se charge la première fois que sa route s'affiche.
export const IndexRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/',
  component: lazyRouteComponent(() => import('./pages/accueil/PageAccueil'), 'PageAccueil'),
});
export const ParcoursRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/parcours',
  component: lazyRouteComponent(() => import('./pages/parcours/PageParcours'), 'PageParcours'),
});
export const PvBureauEtudesRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/pv-bureau-etudes',
  component: lazyRouteComponent(() => import('./pages/pv-bureau-etudes/PagePvBureauEtudes'), 'PagePvBureauEtudes'),
});
export const PvParticulierRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/pv-particulier',
  component: lazyRouteComponent(() => import('./pages/pv-particulier/PagePvParticulier'), 'PagePvParticulier'),
});

export const routeTree = RootRoute.addChildren([IndexRoute, ParcoursRoute, PvBureauEtudesRoute, PvParticulierRoute]);

export const router = createRouter({ routeTree, defaultPreload: 'intent', caseSensitive: false });

declare module '@tanstack/react-router' {
  interface Register {
    router: typeof router;
  }
}
