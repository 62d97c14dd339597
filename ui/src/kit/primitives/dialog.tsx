// Dialogue modal sur la primitive sans style de Radix : piège du focus,
// Échap, clic sur le voile et retour du focus sont les siens.
// Les noms anglais des parties suivent ceux de la primitive, comme le kit les
// expose au reste de la vue.
import * as Primitive from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ComponentProps } from 'react';
import { fusionnerClasses } from '../classes';
import { traducteur } from '../../texte/catalogue';

export const Dialog = (p: ComponentProps<typeof Primitive.Root>) => <Primitive.Root data-slot="dialog" {...p} />;
export const DialogTrigger = (p: ComponentProps<typeof Primitive.Trigger>) => (
  <Primitive.Trigger data-slot="dialog-trigger" {...p} />
);
export const DialogPortal = (p: ComponentProps<typeof Primitive.Portal>) => (
  <Primitive.Portal data-slot="dialog-portal" {...p} />
);
export const DialogClose = (p: ComponentProps<typeof Primitive.Close>) => (
  <Primitive.Close data-slot="dialog-close" {...p} />
);

export const classesVoile = 'fixed inset-0 z-50 bg-black/40 dark:bg-black/60';

// Les notifications sont dessinées au-dessus des fenêtres et restent
// cliquables : fermer l'une d'elles n'est pas un clic sur le voile, la fenêtre
// dessous doit rester ouverte.
export function ignorerNotifications(e: { target: EventTarget | null; preventDefault: () => void }) {
  if (e.target instanceof Element && e.target.closest('[data-slot=notification]')) e.preventDefault();
}

export function DialogOverlay({ className, ...p }: ComponentProps<typeof Primitive.Overlay>) {
  return <Primitive.Overlay data-slot="dialog-overlay" className={fusionnerClasses(classesVoile, className)} {...p} />;
}

export function DialogContent({
  className,
  children,
  showCloseButton = true,
  onInteractOutside,
  ...p
}: ComponentProps<typeof Primitive.Content> & { showCloseButton?: boolean }) {
  return (
    <DialogPortal>
      <DialogOverlay />
      <Primitive.Content
        data-slot="dialog-content"
        className={fusionnerClasses(
          'fixed top-1/2 left-1/2 z-50 -translate-x-1/2 -translate-y-1/2 grid w-[calc(100%-2rem)] gap-4',
          'bg-popover text-popover-foreground rounded-lg border border-border p-[1.5rem] shadow-modale sm:max-w-[32rem]',
          className,
        )}
        onInteractOutside={(e) => {
          ignorerNotifications(e);
          onInteractOutside?.(e);
        }}
        {...p}
      >
        {children}
        {showCloseButton && (
          <Primitive.Close
            data-slot="dialog-close"
            className="absolute top-4 right-4 rounded-[5px] opacity-70 hover:opacity-100"
          >
            <X className="size-4" aria-hidden />
            <span className="sr-only">{traducteur()('modale.fermer')}</span>
          </Primitive.Close>
        )}
      </Primitive.Content>
    </DialogPortal>
  );
}

export function DialogTitle({ className, ...p }: ComponentProps<typeof Primitive.Title>) {
  return (
    <Primitive.Title
      data-slot="dialog-title"
      className={fusionnerClasses('text-[1.125rem] font-semibold', className)}
      {...p}
    />
  );
}

export function DialogDescription({ className, ...p }: ComponentProps<typeof Primitive.Description>) {
  return (
    <Primitive.Description
      data-slot="dialog-description"
      className={fusionnerClasses('text-[0.875rem] text-muted-foreground', className)}
      {...p}
    />
  );
}
