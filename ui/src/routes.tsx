import { createRootRoute, createRoute, createRouter } from '@tanstack/react-router';
import { RootLayout } from './cadre/RootLayout';
import { pageParesseuse } from './cadre/pageParesseuse';
import { EcranErreur, EcranIntrouvable } from './cadre/ecransRouteur';

// Noms des routes, de l'arbre et du routeur imposés par le contrat des routes,
// d'où l'anglais.
export const RootRoute = createRootRoute({ component: RootLayout });

// Le code de chaque page se charge la première fois que sa route s'affiche.
export const IndexRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/',
  component: pageParesseuse(() => import('./pages/accueil/PageAccueil'), 'PageAccueil'),
});
export const ParcoursRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/parcours',
  component: pageParesseuse(() => import('./pages/parcours/PageParcours'), 'RouteParcours'),
});
export const PvBureauEtudesRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/pv-bureau-etudes',
  component: pageParesseuse(() => import('./pages/pv-bureau-etudes/PagePvBureauEtudes'), 'PagePvBureauEtudes'),
});
export const PvParticulierRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/pv-particulier',
  component: pageParesseuse(() => import('./pages/pv-particulier/PagePvParticulier'), 'PagePvParticulier'),
});

// Page d'essai des pièces d'étude : elle n'existe que sous pilotage
// automatique (navigator.webdriver, que le programme n'active qu'avec son
// interrupteur de test) ; ailleurs son chemin est inconnu.
export const EssaiEtudeRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/essai-etude',
  component: pageParesseuse(() => import('./essais/PageEssaiEtude'), 'PageEssaiEtude'),
});
// Page d'essai des figures du cœur (carte de ressource, inspecteur, export).
export const EssaiFiguresRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/essai-figures',
  component: pageParesseuse(() => import('./essais/PageEssaiFigures'), 'PageEssaiFigures'),
});
// Page d'essai des résultats du mini-réseau, tant que la page de l'étude ne les monte pas.
export const EssaiResultatsRoute = createRoute({
  getParentRoute: () => RootRoute,
  path: '/essai-resultats',
  component: pageParesseuse(() => import('./essais/PageEssaiResultats'), 'PageEssaiResultats'),
});
const routesEssai =
  typeof navigator !== 'undefined' && navigator.webdriver
    ? [EssaiEtudeRoute, EssaiFiguresRoute, EssaiResultatsRoute]
    : [];

export const routeTree = RootRoute.addChildren([
  IndexRoute,
  ParcoursRoute,
  PvBureauEtudesRoute,
  PvParticulierRoute,
  ...routesEssai,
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
