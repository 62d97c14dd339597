import { expect, it } from 'vitest';
import { router } from './routes';

it('la page d’essai des figures n’existe pas hors pilotage automatique', () => {
  expect(navigator.webdriver).toBeFalsy();
  expect(Object.keys(router.routesByPath)).not.toContain('/essai-figures');
  expect(Object.keys(router.routesByPath)).not.toContain('/essai-resultats');
  expect(Object.keys(router.routesByPath)).toContain('/parcours');
});
