// Fenêtre surgissante sur la primitive de Radix.
// Les noms anglais des parties suivent ceux de la primitive, comme le kit les
// expose au reste de la vue.
import * as Primitive from '@radix-ui/react-popover';
import type { ComponentProps } from 'react';
import { fusionnerClasses } from '../classes';

export const Popover = (p: ComponentProps<typeof Primitive.Root>) => <Primitive.Root data-slot="popover" {...p} />;
export const PopoverTrigger = (p: ComponentProps<typeof Primitive.Trigger>) => (
  <Primitive.Trigger data-slot="popover-trigger" {...p} />
);

export function PopoverContent({
  className,
  align = 'center',
  sideOffset = 4,
  ...p
}: ComponentProps<typeof Primitive.Content>) {
  return (
    <Primitive.Portal>
      <Primitive.Content
        data-slot="popover-content"
        align={align}
        sideOffset={sideOffset}
        className={fusionnerClasses(
          'z-50 w-[18rem] rounded-lg border border-border bg-popover p-[0.75rem] text-popover-foreground shadow-menu outline-none',
          className,
        )}
        {...p}
      />
    </Primitive.Portal>
  );
}
