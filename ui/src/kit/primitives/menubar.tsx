// Barre de menus sur la primitive de Radix : navigation aux flèches, ouverture
// au clavier, fermeture par Échap et positionnement sont les siens.
// Les noms anglais des parties suivent ceux de la primitive, comme le kit les
// expose au reste de la vue.
import * as Primitive from '@radix-ui/react-menubar';
import { Check, ChevronRight } from 'lucide-react';
import type { ComponentProps } from 'react';
import { fusionnerClasses } from '../classes';

const classesEntree =
  'relative flex h-[1.75rem] items-center gap-2 rounded-[5px] pr-[0.5rem] pl-[1.75rem] text-note outline-none select-none ' +
  'data-[highlighted]:bg-primary-doux data-[disabled]:pointer-events-none data-[disabled]:opacity-40';

const classesPanneau =
  'z-50 min-w-[15rem] rounded-lg border border-border bg-popover p-[0.25rem] text-popover-foreground shadow-menu';

export function Menubar({ className, ...p }: ComponentProps<typeof Primitive.Root>) {
  return (
    <Primitive.Root
      data-slot="menubar"
      className={fusionnerClasses('flex items-center gap-[0.125rem]', className)}
      {...p}
    />
  );
}
export const MenubarMenu = (p: ComponentProps<typeof Primitive.Menu>) => (
  <Primitive.Menu data-slot="menubar-menu" {...p} />
);

export function MenubarTrigger({ className, ...p }: ComponentProps<typeof Primitive.Trigger>) {
  return (
    <Primitive.Trigger
      data-slot="menubar-trigger"
      className={fusionnerClasses(
        'flex h-[26px] items-center rounded-[5px] px-[0.5rem] text-note outline-none select-none',
        'hover:bg-secondary focus:bg-secondary data-[state=open]:bg-secondary',
        className,
      )}
      {...p}
    />
  );
}

export function MenubarContent({
  className,
  align = 'start',
  alignOffset = -2,
  sideOffset = 4,
  ...p
}: ComponentProps<typeof Primitive.Content>) {
  return (
    <Primitive.Portal>
      <Primitive.Content
        data-slot="menubar-content"
        align={align}
        alignOffset={alignOffset}
        sideOffset={sideOffset}
        className={fusionnerClasses(classesPanneau, className)}
        {...p}
      />
    </Primitive.Portal>
  );
}

export function MenubarItem({ className, ...p }: ComponentProps<typeof Primitive.Item>) {
  return <Primitive.Item data-slot="menubar-item" className={fusionnerClasses(classesEntree, className)} {...p} />;
}

export const MenubarRadioGroup = (p: ComponentProps<typeof Primitive.RadioGroup>) => (
  <Primitive.RadioGroup data-slot="menubar-radio-group" {...p} />
);

export function MenubarRadioItem({ className, children, ...p }: ComponentProps<typeof Primitive.RadioItem>) {
  return (
    <Primitive.RadioItem
      data-slot="menubar-radio-item"
      className={fusionnerClasses(classesEntree, className)}
      {...p}
    >
      <span className="absolute left-[0.5rem] flex size-[0.875rem] items-center justify-center">
        <Primitive.ItemIndicator>
          <Check className="size-[0.875rem]" aria-hidden />
        </Primitive.ItemIndicator>
      </span>
      {children}
    </Primitive.RadioItem>
  );
}

export const MenubarSub = (p: ComponentProps<typeof Primitive.Sub>) => <Primitive.Sub data-slot="menubar-sub" {...p} />;

export function MenubarSubTrigger({ className, children, ...p }: ComponentProps<typeof Primitive.SubTrigger>) {
  return (
    <Primitive.SubTrigger
      data-slot="menubar-sub-trigger"
      className={fusionnerClasses(classesEntree, 'data-[state=open]:bg-primary-doux', className)}
      {...p}
    >
      {children}
      <ChevronRight className="ml-auto size-[0.875rem]" aria-hidden />
    </Primitive.SubTrigger>
  );
}

export function MenubarSubContent({ className, sideOffset = 2, ...p }: ComponentProps<typeof Primitive.SubContent>) {
  return (
    <Primitive.Portal>
      <Primitive.SubContent
        data-slot="menubar-sub-content"
        sideOffset={sideOffset}
        className={fusionnerClasses(classesPanneau, className)}
        {...p}
      />
    </Primitive.Portal>
  );
}

export function MenubarSeparator({ className, ...p }: ComponentProps<typeof Primitive.Separator>) {
  return (
    <Primitive.Separator
      data-slot="menubar-separator"
      className={fusionnerClasses('-mx-[0.25rem] my-[0.25rem] h-px bg-border', className)}
      {...p}
    />
  );
}

export function MenubarShortcut({ className, ...p }: ComponentProps<'span'>) {
  return (
    <span
      data-slot="menubar-shortcut"
      className={fusionnerClasses('ml-auto pl-[1.5rem] text-legende text-muted-foreground', className)}
      {...p}
    />
  );
}
