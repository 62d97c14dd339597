import type { ReactNode } from 'react';
import { fusionnerClasses } from './classes';

export type TonBadge = 'primaire' | 'gris' | 'contour';

const tons: Record<TonBadge, string> = {
  primaire: 'bg-primary-clair text-titre border-transparent',
  gris: 'bg-muted text-muted-foreground border-transparent',
  contour: 'bg-transparent text-muted-foreground border-border',
};

/** Pastille de 20 px : un état court (mode de calage, couverture). */
export function Badge({ ton, children, className }: { ton: TonBadge; children: ReactNode; className?: string }) {
  return (
    <span
      className={fusionnerClasses(
        'inline-flex h-[20px] shrink-0 items-center rounded-[4px] border px-[0.5rem] text-legende font-medium whitespace-nowrap',
        tons[ton],
        className,
      )}
    >
      {children}
    </span>
  );
}
