import { clsx, type ClassValue } from 'clsx';
import { extendTailwindMerge } from 'tailwind-merge';

// Les six pas de texte de la feuille sont des tailles : sans cette
// déclaration, « text-note » passerait pour une couleur et écraserait
// « text-muted-foreground » au lieu de « text-corps ».
const fusion = extendTailwindMerge({
  extend: { theme: { text: ['legende', 'note', 'corps', 'section', 'rail', 'ecran'] } },
});

/** Joint des listes de classes ; en cas de conflit, la classe de l'appelant (la dernière) l'emporte. */
export function fusionnerClasses(...classes: ClassValue[]): string {
  return fusion(clsx(classes));
}

// Champs de saisie : texte ordinaire, ou à chasse fixe pour les clés.
const baseChamp =
  'h-[2rem] w-full rounded-[5px] border border-input bg-champ px-[0.625rem] text-foreground outline-none focus:border-ring aria-[invalid=true]:border-err';
export const classesChamp = `${baseChamp} font-sans text-[13px]`;
export const classesChampMono = `${baseChamp} font-mono text-[12.5px]`;
