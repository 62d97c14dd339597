import * as Primitive from '@radix-ui/react-tabs';
import type { ComponentProps } from 'react';
import { fusionnerClasses } from '../classes';

export const Onglets = (p: ComponentProps<typeof Primitive.Root>) => <Primitive.Root data-slot="tabs" {...p} />;

export function ListeOnglets({ className, ...p }: ComponentProps<typeof Primitive.List>) {
  return (
    <Primitive.List
      data-slot="tabs-list"
      className={fusionnerClasses('flex gap-[0.25rem] border-b border-border', className)}
      {...p}
    />
  );
}

export function Onglet({ className, ...p }: ComponentProps<typeof Primitive.Trigger>) {
  return (
    <Primitive.Trigger
      data-slot="tabs-trigger"
      className={fusionnerClasses(
        '-mb-px rounded-none border-b-2 border-transparent px-[0.5rem] py-[0.375rem] text-note whitespace-nowrap text-muted-foreground',
        'hover:text-foreground data-[state=active]:border-primary data-[state=active]:text-foreground',
        className,
      )}
      {...p}
    />
  );
}

export function ContenuOnglet({ className, ...p }: ComponentProps<typeof Primitive.Content>) {
  return <Primitive.Content data-slot="tabs-content" className={fusionnerClasses('outline-none', className)} {...p} />;
}
