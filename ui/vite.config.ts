import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import parametres from '../texts/fr/parametres.json';
import { feuillesAvantScripts, pageAvecVerification } from './src/connexion/ecranVerification';

// Le premier écran écrit dans la page : il s'affiche dès que la page et sa
// feuille de style sont lues, avant que le paquet principal ait fini de se
// charger, ce qui est l'essentiel du démarrage. La feuille reste un fichier
// sous /assets/, demandée avant le paquet principal.
function premierEcran(): Plugin {
  return {
    name: 'merivo-premier-ecran',
    transformIndexHtml: (html) => pageAvecVerification(feuillesAvantScripts(html), parametres.verification),
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), premierEcran()],
  base: '/',
  build: {
    outDir: process.env.MERIVO_UI_DIST ?? 'dist',
    emptyOutDir: true,
    // Pas de script en ligne : la politique de sécurité du contenu les refuse.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4000,
  },
  // Le catalogue (texts/fr) est hors de ui/ : le serveur de développement
  // doit pouvoir le servir.
  server: { fs: { allow: ['..'] } },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/preparation.ts'],
    // La suite tourne à côté du reste de ctest : sur une machine chargée, un
    // rendu jsdom dépasse vite les 5 s par défaut sans qu'aucun test soit faux.
    testTimeout: 30_000,
  },
});
