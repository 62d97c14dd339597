// Dialogue d'alerte : annoncé comme tel, le focus va à la partie « annuler »,
// un clic au dehors ne fait rien, Échap annule.
// Les noms anglais des parties suivent ceux de la primitive, comme le kit les
// expose au reste de la vue.
import * as Primitive from '@radix-ui/react-alert-dialog';
import type { ComponentProps } from 'react';
import { fusionnerClasses } from '../classes';
import { variantesBoutonKit } from '../Bouton';
import { classesVoile } from './dialog';

export const AlertDialog = (p: ComponentProps<typeof Primitive.Root>) => (
  <Primitive.Root data-slot="alert-dialog" {...p} />
);
export const AlertDialogTrigger = (p: ComponentProps<typeof Primitive.Trigger>) => (
  <Primitive.Trigger data-slot="alert-dialog-trigger" {...p} />
);
export const AlertDialogPortal = (p: ComponentProps<typeof Primitive.Portal>) => (
  <Primitive.Portal data-slot="alert-dialog-portal" {...p} />
);

export function AlertDialogOverlay({ className, ...p }: ComponentProps<typeof Primitive.Overlay>) {
  return (
    <Primitive.Overlay data-slot="alert-dialog-overlay" className={fusionnerClasses(classesVoile, className)} {...p} />
  );
}

export function AlertDialogContent({ className, ...p }: ComponentProps<typeof Primitive.Content>) {
  return (
    <AlertDialogPortal>
      <AlertDialogOverlay />
      <Primitive.Content
        data-slot="alert-dialog-content"
        className={fusionnerClasses(
          'fixed top-1/2 left-1/2 z-50 -translate-x-1/2 -translate-y-1/2 grid w-[calc(100%-2rem)] gap-[1rem]',
          'bg-popover text-popover-foreground rounded-xl border border-border p-[1.25rem] shadow-modale sm:max-w-[440px]',
          className,
        )}
        {...p}
      />
    </AlertDialogPortal>
  );
}

export const AlertDialogHeader = ({ className, ...p }: ComponentProps<'div'>) => (
  <div
    data-slot="alert-dialog-header"
    className={fusionnerClasses('flex flex-col gap-[0.375rem] text-left', className)}
    {...p}
  />
);
export const AlertDialogFooter = ({ className, ...p }: ComponentProps<'div'>) => (
  <div
    data-slot="alert-dialog-footer"
    className={fusionnerClasses('flex flex-row justify-end gap-[0.5rem]', className)}
    {...p}
  />
);
export const AlertDialogTitle = ({ className, ...p }: ComponentProps<typeof Primitive.Title>) => (
  <Primitive.Title
    data-slot="alert-dialog-title"
    className={fusionnerClasses('text-[14px] leading-[1.25rem] font-semibold', className)}
    {...p}
  />
);
export const AlertDialogDescription = ({ className, ...p }: ComponentProps<typeof Primitive.Description>) => (
  <Primitive.Description
    data-slot="alert-dialog-description"
    className={fusionnerClasses('text-note leading-[18px] text-muted-foreground', className)}
    {...p}
  />
);
export const AlertDialogCancel = ({ className, ...p }: ComponentProps<typeof Primitive.Cancel>) => (
  <Primitive.Cancel className={fusionnerClasses(variantesBoutonKit({ variant: 'outline' }), className)} {...p} />
);
export const AlertDialogAction = (p: ComponentProps<typeof Primitive.Action>) => <Primitive.Action {...p} />;
