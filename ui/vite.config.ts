import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { feuillesAvantScripts } from './src/connexion/ecranVerification';

// La feuille de style avant le paquet principal : le programme sert les
// actifs dans l'ordre où la page les demande, et le premier écran en a besoin
// pour s'afficher. La racine reste vide : l'interface y monte.
function feuilleDAbord(): Plugin {
  return {
    name: 'merivo-feuille-d-abord',
    transformIndexHtml: (html) => feuillesAvantScripts(html),
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), feuilleDAbord()],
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
