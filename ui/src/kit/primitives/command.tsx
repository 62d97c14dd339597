// Menu de commandes (la palette) sur cmdk : filtrage et navigation aux flèches.
// Les noms anglais des parties suivent ceux de la primitive, comme le kit les
// expose au reste de la vue.
import { Command as Primitive } from 'cmdk';
import { Search } from 'lucide-react';
import type { ComponentProps } from 'react';
import { fusionnerClasses } from '../classes';

export function CommandMenu({ className, ...p }: ComponentProps<typeof Primitive>) {
  return (
    <Primitive
      data-slot="command"
      className={fusionnerClasses('flex h-full w-full flex-col overflow-hidden bg-popover text-popover-foreground', className)}
      {...p}
    />
  );
}

export function CommandInput({ className, ...p }: ComponentProps<typeof Primitive.Input>) {
  return (
    <div data-slot="command-input-wrapper" className="flex h-[2.75rem] items-center gap-2 border-b border-border px-3">
      <Search className="size-4 shrink-0 opacity-50" aria-hidden />
      <Primitive.Input
        data-slot="command-input"
        className={fusionnerClasses(
          'flex h-full w-full bg-transparent text-[13.5px] outline-none focus:shadow-none placeholder:text-indication',
          className,
        )}
        {...p}
      />
    </div>
  );
}

export function CommandList({ className, ...p }: ComponentProps<typeof Primitive.List>) {
  return (
    <Primitive.List
      data-slot="command-list"
      className={fusionnerClasses('max-h-[360px] overflow-x-hidden overflow-y-auto', className)}
      {...p}
    />
  );
}

export function CommandEmpty({ className, ...p }: ComponentProps<typeof Primitive.Empty>) {
  return (
    <Primitive.Empty
      data-slot="command-empty"
      className={fusionnerClasses('py-6 text-center text-note text-muted-foreground', className)}
      {...p}
    />
  );
}

export function CommandGroup({ className, ...p }: ComponentProps<typeof Primitive.Group>) {
  return (
    <Primitive.Group
      data-slot="command-group"
      className={fusionnerClasses(
        'overflow-hidden p-1 [&_[cmdk-group-heading]]:px-2 [&_[cmdk-group-heading]]:py-1.5 [&_[cmdk-group-heading]]:text-legende',
        '[&_[cmdk-group-heading]]:font-medium [&_[cmdk-group-heading]]:text-muted-foreground',
        className,
      )}
      {...p}
    />
  );
}

export function CommandItem({ className, ...p }: ComponentProps<typeof Primitive.Item>) {
  return (
    <Primitive.Item
      data-slot="command-item"
      className={fusionnerClasses(
        'relative flex items-center gap-2 rounded-[5px] px-2 py-[7px] text-[13px] outline-none select-none',
        'data-[selected=true]:bg-secondary data-[disabled=true]:pointer-events-none data-[disabled=true]:opacity-50',
        className,
      )}
      {...p}
    />
  );
}
