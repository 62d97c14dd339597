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
