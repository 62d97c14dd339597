import { useEffect, useState } from 'react';
import { useTraduction } from '../texte/catalogue';
import { CadreFenetre } from '../kit/CadreFenetre';
import { actionsApplication } from './actionsApplication';
import { evenementRaccourcis } from '../services/fenetres';

/** Vrai quand la touche frappée écrit dans un champ : « ? » y reste un point d'interrogation. */
export function cibleSaisie(cible: EventTarget | null): boolean {
  if (!(cible instanceof HTMLElement)) return false;
  return cible instanceof HTMLInputElement || cible instanceof HTMLTextAreaElement || cible.isContentEditable === true;
}

export type RaccourciClavier = { cle: string; touches: string };

/** Les lignes de la fenêtre, tirées de la table des actions. */
export const raccourcisClavier: readonly RaccourciClavier[] = actionsApplication.map((a) => ({
  cle: a.nom,
  touches: a.touches,
}));

export function FenetreRaccourcis() {
  const t = useTraduction();
  const [ouverte, definir] = useState(false);
  // La fenêtre s'ouvre d'elle-même : à l'événement que le menu envoie, et à
  // sa touche « ? », qui reste un point d'interrogation dans un champ.
  useEffect(() => {
    const ouvrir = () => definir(true);
    const surTouche = (e: KeyboardEvent) => {
      if (e.key !== '?' || cibleSaisie(e.target)) return;
      e.preventDefault();
      definir(true);
    };
    window.addEventListener(evenementRaccourcis, ouvrir);
    window.addEventListener('keydown', surTouche);
    return () => {
      window.removeEventListener(evenementRaccourcis, ouvrir);
      window.removeEventListener('keydown', surTouche);
    };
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
