import { Outlet } from '@tanstack/react-router';
import { BarreEtat } from '../connexion/BarreEtat';
import { GardeVault } from '../connexion/GardeVault';
import { GardeFermeture } from '../etudes/GardeFermeture';
import { PaletteCommandes } from '../etudes/PaletteCommandes';
import { AvisPartage } from '../partage/partage';
import { HoteFenetreSysteme } from '../systeme/HoteFenetreSysteme';
import { ActionsProvider } from '../services/actions';
import { BarreMenus } from './BarreMenus';
import { HoteConfirmation } from '../services/confirmation';
import { FenetreRaccourcis } from './FenetreRaccourcis';
import { FenetresProvider, useFenetres } from '../services/fenetres';
import { NotificationsProvider } from '../services/notifications';

// La palette ouvre les panneaux de la fenêtre système par le contexte des
// fenêtres, que le cadre lui passe.
function Palette() {
  const { ouvrir } = useFenetres();
  return <PaletteCommandes ouvrirFenetre={ouvrir} />;
}

// Nom imposé par le contrat du cadre, d'où l'anglais.
export function RootLayout() {
  return (
    <ActionsProvider>
      <FenetresProvider>
        <NotificationsProvider>
          <GardeVault>
            <div className="flex h-full flex-col bg-background text-foreground">
              <BarreMenus />
              <AvisPartage />
              {/* La gouttière toujours là : WebKitGTK, en barres superposées, ne réserve
                  rien pour scrollbar-gutter, mais la barre dessinée par la feuille prend
                  ses 10 px dès qu'elle paraît ; un écran qui s'allonge d'une ligne (un
                  refus sous un tableau) rétrécissait alors tout son contenu. */}
              <main className="min-h-0 flex-1 overflow-x-auto overflow-y-scroll">
                <div className="h-full">
                  <Outlet />
                </div>
              </main>
              <BarreEtat />
              <Palette />
              <HoteConfirmation />
              <GardeFermeture />
              <FenetreRaccourcis />
              <HoteFenetreSysteme />
            </div>
          </GardeVault>
        </NotificationsProvider>
      </FenetresProvider>
    </ActionsProvider>
  );
}
