import { afterEach, expect, it, vi } from 'vitest';

afterEach(() => {
  Object.defineProperty(navigator, 'webdriver', { value: false, configurable: true });
  vi.resetModules();
});

// Sous pilotage automatique comme ailleurs, le programme n'a que ses pages :
// les tests de bout en bout passent par elles, aucune page d'essai n'est livrée.
it.each([false, true])('pilotage automatique %s : seules les pages du programme ont une route', async (pilote) => {
  Object.defineProperty(navigator, 'webdriver', { value: pilote, configurable: true });
  vi.resetModules();
  const { router } = await import('./routes');
  expect(Object.keys(router.routesByPath).sort()).toEqual(['/', '/parcours', '/pv-bureau-etudes', '/pv-particulier']);
  for (const chemin of ['/essai-etude', '/essai-figures', '/essai-resultats'])
    expect(router.matchRoutes(chemin, {}).at(-1)?.routeId, chemin).toBe('__root__');
});
