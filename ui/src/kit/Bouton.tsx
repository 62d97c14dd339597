import type { ButtonHTMLAttributes, ComponentPropsWithRef, ComponentType, ReactNode } from 'react';
import { fusionnerClasses } from './classes';

export type VarianteBouton = 'principal' | 'secondaire' | 'bandeau' | 'danger';
export type TailleBouton = 'normale' | 'compacte';

const variantes: Record<VarianteBouton, string> = {
  principal: 'bg-primary text-primary-foreground font-medium hover:brightness-[.94] dark:hover:brightness-110',
  secondaire: 'border border-border bg-card text-foreground hover:border-primary/45 hover:bg-primary-doux',
  bandeau: 'border border-bandeau-filet text-bandeau-texte bg-transparent hover:bg-bandeau-survol',
  danger: 'bg-destructive text-destructive-foreground font-medium hover:brightness-[.94]',
};

const tailles: Record<TailleBouton, string> = {
  normale: 'h-[2rem] px-[0.75rem]',
  compacte: 'h-[26px] px-[0.625rem]',
};

export function classesBouton(variante: VarianteBouton = 'secondaire', taille: TailleBouton = 'normale'): string {
  return fusionnerClasses(
    'inline-flex items-center justify-center gap-[0.375rem] whitespace-nowrap rounded-[5px] text-note select-none',
    'focus-visible:outline-offset-2 disabled:pointer-events-none disabled:opacity-45',
    variantes[variante],
    tailles[taille],
  );
}

// La référence passe au bouton natif : un sélecteur y rend le focus en se fermant.
export type ProprietesBouton = ComponentPropsWithRef<'button'> & {
  variante?: VarianteBouton;
  taille?: TailleBouton;
};

/** Bouton de l'application : de type « button » sauf si l'appelant en donne un autre. */
export function Bouton({ variante, taille, className, type = 'button', ...reste }: ProprietesBouton) {
  return <button type={type} className={fusionnerClasses(classesBouton(variante, taille), className)} {...reste} />;
}

export type ProprietesBoutonIcone = Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> & {
  icone: ComponentType<{ className?: string; strokeWidth?: number; 'aria-hidden'?: boolean }>;
  libelle: string;
  children?: ReactNode;
};

/** Bouton carré à icône ; son libellé est à la fois son nom accessible et sa bulle. */
export function BoutonIcone({ icone: Icone, libelle, className, type = 'button', ...reste }: ProprietesBoutonIcone) {
  return (
    <button
      type={type}
      aria-label={libelle}
      title={libelle}
      className={fusionnerClasses(
        'inline-flex size-[1.75rem] shrink-0 items-center justify-center rounded-[5px] text-muted-foreground',
        'hover:bg-secondary hover:text-foreground disabled:pointer-events-none disabled:opacity-45',
        className,
      )}
      {...reste}
    >
      <Icone className="size-[1rem]" strokeWidth={1.75} aria-hidden />
    </button>
  );
}

// Recette de bouton du paquet d'interface, employée ici pour la partie
// « annuler » des dialogues d'alerte, que l'appelant restyle.
const variantesKit = {
  default: 'bg-primary text-primary-foreground hover:bg-primary/90',
  marque: 'bg-laterite text-white font-mono uppercase text-[0.75rem] tracking-[0.06em]',
  destructive: 'bg-destructive text-destructive-foreground hover:bg-destructive/90',
  outline: 'border border-border bg-card hover:bg-secondary',
  secondary: 'bg-secondary text-secondary-foreground hover:bg-secondary/80',
  ghost: 'hover:bg-secondary',
  link: 'text-primary underline-offset-4 hover:underline',
} as const;
const taillesKit = {
  default: 'h-[2rem] px-[0.75rem]',
  sm: 'h-[26px] px-[0.625rem]',
  lg: 'h-[2.25rem] px-[1rem]',
  icon: 'size-[2rem]',
} as const;

export function variantesBoutonKit({
  variant = 'default',
  size = 'default',
}: { variant?: keyof typeof variantesKit; size?: keyof typeof taillesKit } = {}): string {
  return fusionnerClasses(
    'inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-[5px] text-note font-medium',
    'disabled:pointer-events-none disabled:opacity-50 focus-visible:outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50',
    variantesKit[variant],
    taillesKit[size],
  );
}
