import { useEffect, useState } from 'react';
import { useTraduction } from '../texte/catalogue';
import { CadreFenetre } from '../kit/CadreFenetre';
import { evenementRaccourcis } from './fenetres';

export type RaccourciClavier = { cle: string; touches: string };

export const raccourcisClavier: readonly RaccourciClavier[] = [
  { cle: 'palette', touches: 'Ctrl+K' },
  { cle: 'enregistrer', touches: 'Ctrl+S' },
  { cle: 'calculer', touches: 'F9' },
  { cle: 'aide', touches: '?' },
  { cle: 'fermer', touches: 'Échap' },
];

/** Vrai quand la touche frappée écrit dans un champ : « ? » y reste un point d'interrogation. */
export function cibleSaisie(cible: EventTarget | null): boolean {
  if (!(cible instanceof HTMLElement)) return false;
  return cible instanceof HTMLInputElement || cible instanceof HTMLTextAreaElement || cible.isContentEditable === true;
}

export function FenetreRaccourcis() {
  const t = useTraduction();
  const [ouverte, definir] = useState(false);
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
