import { useEffect, useState } from 'react';
import { useTraduction } from '../texte/catalogue';
import { CadreFenetre } from '../kit/CadreFenetre';
import { actionsApplication } from './actionsApplication';
import { evenementRaccourcis } from '../services/fenetres';

export { cibleSaisie } from './actionsApplication';

export type RaccourciClavier = { cle: string; touches: string };

/** Les lignes de la fenêtre, tirées de la table des actions. */
export const raccourcisClavier: readonly RaccourciClavier[] = actionsApplication.map((a) => ({
  cle: a.nom,
  touches: a.touches,
}));

export function FenetreRaccourcis() {
  const t = useTraduction();
  const [ouverte, definir] = useState(false);
  // La touche « ? » passe par l'écouteur de la table, qui envoie cet événement.
  useEffect(() => {
    const ouvrir = () => definir(true);
    window.addEventListener(evenementRaccourcis, ouvrir);
    return () => window.removeEventListener(evenementRaccourcis, ouvrir);
  }, []);
  return (
    <CadreFenetre
      ouverte={ouverte}
      onFermer={() => definir(false)}
      titre={t('raccourcis.titre')}
      largeur="min(440px, 92vw)"
    >
      <ul data-fenetre="raccourcis" className="m-0 list-none p-0">
        {raccourcisClavier.map((r) => (
          <li
            key={r.cle}
            className="flex items-center justify-between gap-[1rem] border-b border-filet py-[0.5rem] text-corps last:border-b-0"
          >
            <span>{t(`raccourcis.r_${r.cle}`)}</span>
            <kbd className="rounded-[4px] border border-border bg-entete px-[0.375rem] font-sans text-legende">
              {r.touches}
            </kbd>
          </li>
        ))}
      </ul>
    </CadreFenetre>
  );
}
