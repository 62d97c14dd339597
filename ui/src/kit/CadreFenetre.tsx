// Cadre de toutes les fenêtres de l'application. Il ne se ferme jamais de
// lui-même : toute demande (Échap, clic sur le voile, bouton) passe par
// onFermer, et c'est le propriétaire qui décide.
import * as Primitive from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useRef, type CSSProperties, type ReactNode } from 'react';
import { useTraduction } from '../texte/catalogue';
import { BoutonIcone } from './Bouton';
import { fusionnerClasses } from './classes';
import { DialogOverlay, DialogPortal, ignorerNotifications } from './primitives/dialog';

export type ProprietesCadreFenetre = {
  ouverte: boolean;
  onFermer: () => void;
  titre: ReactNode;
  sousTitre?: ReactNode;
  titreCorps?: ReactNode;
  actions?: ReactNode;
  rail?: ReactNode;
  largeur?: CSSProperties['width'];
  className?: string;
  children?: ReactNode;
};

export function CadreFenetre({
  ouverte,
  onFermer,
  titre,
  sousTitre,
  titreCorps,
  actions,
  rail,
  largeur,
  className,
  children,
}: ProprietesCadreFenetre) {
  const t = useTraduction();
  const panneau = useRef<HTMLDivElement>(null);
  const fermer = <BoutonIcone icone={X} libelle={t('modale.fermer_echap')} onClick={onFermer} />;
  return (
    <Primitive.Root open={ouverte} onOpenChange={(o) => !o && onFermer()}>
      <DialogPortal>
        <DialogOverlay />
        <Primitive.Content
          ref={panneau}
          data-slot="dialog-content"
          // Le focus va à la fenêtre elle-même, pas à son premier champ.
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            panneau.current?.focus();
          }}
          onFocusOutside={(e) => e.preventDefault()}
          onInteractOutside={ignorerNotifications}
          style={{ width: largeur ?? 'min(640px, 92vw)', height: rail ? 'min(600px, 82vh)' : undefined }}
          className={fusionnerClasses(
            'fixed top-1/2 left-1/2 z-50 flex -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden',
            'rounded-xl border border-border bg-popover text-popover-foreground shadow-modale outline-none',
            className,
          )}
        >
          {rail ? (
            <div className="flex min-h-0 flex-1">
              <div className="flex w-[216px] shrink-0 flex-col border-r border-border bg-entete">
                <Primitive.Title className="bg-primary px-[1rem] py-[0.625rem] text-rail font-semibold text-primary-foreground">
                  {titre}
                </Primitive.Title>
                <Primitive.Description className="sr-only">{titreCorps ?? titre}</Primitive.Description>
                <div className="gouttiere-stable min-h-0 flex-1 overflow-y-auto p-[0.5rem]">{rail}</div>
              </div>
              <div className="flex min-w-0 flex-1 flex-col">
                <div className="flex h-[2.5rem] shrink-0 items-center justify-end px-[0.5rem]">{fermer}</div>
                <div className="gouttiere-stable min-h-0 flex-1 overflow-y-auto px-[1.5rem] pb-[1.5rem]">{children}</div>
              </div>
            </div>
          ) : (
            <>
              <div className="flex items-start gap-[0.75rem] px-[1.25rem] pt-[1rem] pb-[0.75rem]">
                <div className="min-w-0 flex-1">
                  <Primitive.Title className="text-[14px] leading-[1.25rem] font-semibold">{titre}</Primitive.Title>
                  {sousTitre ? (
                    <Primitive.Description className="text-note text-muted-foreground">{sousTitre}</Primitive.Description>
                  ) : (
                    <Primitive.Description className="sr-only">{titre}</Primitive.Description>
                  )}
                </div>
                {fermer}
              </div>
              <div className="gouttiere-stable max-h-[70vh] overflow-y-auto px-[1.25rem] pb-[1.25rem]">{children}</div>
            </>
          )}
          {actions && (
            <div className="flex items-center justify-end gap-[0.5rem] border-t border-border bg-entete px-[1.25rem] py-[0.75rem]">
              {actions}
            </div>
          )}
        </Primitive.Content>
      </DialogPortal>
    </Primitive.Root>
  );
}
