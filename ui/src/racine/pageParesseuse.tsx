// Chargement du code d'une page à son premier affichage (ou préchargement).
// Si le code ne se charge pas, la page montre une erreur en français avec un
// bouton pour réessayer, au lieu de recharger toute l'interface : un
// rechargement perdrait l'état de la vue et relancerait le démarrage.
import { useEffect, useReducer, type ComponentType } from 'react';
import { Bouton } from '../kit/Bouton';
import { traducteur } from '../texte/catalogue';

const t = traducteur();
export const texteEchecChargement = t('chargement.echec');
export const texteReessayer = t('chargement.reessayer');

type Chargeur<M> = () => Promise<M>;

export function pageParesseuse<M, K extends keyof M>(charger: Chargeur<M>, nom: K) {
  let composant: ComponentType | null = null;
  let echec = false;
  let enCours: Promise<void> | null = null;
  const ecouteurs = new Set<() => void>();

  // Ne rejette jamais : le routeur attend ce préchargement avant d'afficher la
  // route, et un rejet le ferait passer à son propre écran d'erreur.
  const precharger = (): Promise<void> => {
    if (composant) return Promise.resolve();
    enCours ??= charger().then(
      (m) => {
        composant = m[nom] as ComponentType;
      },
      () => {
        echec = true;
        enCours = null;
      },
    ).finally(() => ecouteurs.forEach((e) => e()));
    return enCours;
  };

  function Page() {
    const [, rafraichir] = useReducer((x: number) => x + 1, 0);
    useEffect(() => {
      ecouteurs.add(rafraichir);
      if (!composant && !echec) void precharger();
      return () => void ecouteurs.delete(rafraichir);
    }, []);
    if (composant) {
      const C = composant;
      return <C />;
    }
    if (!echec) return null;
    return (
      <div role="alert" className="flex flex-col items-start gap-[0.75rem] p-[1.5rem] text-corps">
        <p className="m-0">{texteEchecChargement}</p>
        <Bouton
          onClick={() => {
            echec = false;
            rafraichir();
            void precharger();
          }}
        >
          {texteReessayer}
        </Bouton>
      </div>
    );
  }
  Page.preload = precharger;
  return Page;
}
