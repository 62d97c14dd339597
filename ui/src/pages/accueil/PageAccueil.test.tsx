// De bout en bout dans la vue : le catalogue importé, le traducteur et un écran.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, it } from 'vitest';
import { PageAccueil } from './PageAccueil';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
afterEach(() => {
  document.body.innerHTML = '';
});

it("l'accueil montre ses textes du catalogue", async () => {
  const hote = document.body.appendChild(document.createElement('div'));
  const racine = createRoot(hote);
  await act(async () => racine.render(<PageAccueil />));
  const section = hote.querySelector('[data-page=accueil]');
  expect(section?.getAttribute('aria-label')).toBe('Accueil');
  expect(section?.querySelector('h1')?.textContent).toBe('Vos études');
  await act(async () => racine.unmount());
});
