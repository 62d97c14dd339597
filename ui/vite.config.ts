import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import parametres from '../texts/fr/parametres.json';
import { feuillesAvantScripts, feuillesEnLigne, pageAvecVerification } from './src/connexion/ecranVerification';

// Le premier écran écrit dans la page, avec ses styles : il s'affiche dès la
// lecture de la page, avant que le paquet principal ait fini de se charger,
// ce qui est l'essentiel du démarrage.
function premierEcran(): Plugin {
  return {
    name: 'merivo-premier-ecran',
    transformIndexHtml: (html, { bundle }) => {
      const page = pageAvecVerification(feuillesAvantScripts(html), parametres.verification);
      // Le serveur de développement n'a pas de paquet construit : ses feuilles restent liées.
      if (!bundle) return page;
      return feuillesEnLigne(page, (adresse) => {
        const nom = adresse.replace(/^\//, '');
        const actif = bundle[nom];
        if (actif?.type !== 'asset') return undefined;
        // Écrite dans la page, la feuille ne part plus seule, sauf si un
        // script la nomme encore.
        const nommee = Object.values(bundle).some((f) => f.type === 'chunk' && f.code.includes(nom));
        if (!nommee) delete bundle[nom];
        return typeof actif.source === 'string' ? actif.source : new TextDecoder().decode(actif.source);
      });
    },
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
