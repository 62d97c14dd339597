import { CircleHelp } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTraduction } from '../texte/catalogue';
import { fusionnerClasses } from './classes';
import { Popover, PopoverContent, PopoverTrigger } from './primitives/popover';

export function BulleAide({ texte, enLigne = false }: { texte: ReactNode; enLigne?: boolean }) {
  const t = useTraduction();
  const libelle = t('aide.plus');
  return (
    <Popover>
      <PopoverTrigger
        aria-label={libelle}
        title={libelle}
        className={fusionnerClasses(
          'inline-flex shrink-0 items-center justify-center rounded-full text-muted-foreground hover:text-foreground',
          enLigne ? 'ml-[0.25rem] -my-[0.25rem] size-[18px] align-middle' : 'size-[1.25rem]',
        )}
      >
        <CircleHelp className="size-[0.875rem]" strokeWidth={1.75} aria-hidden />
      </PopoverTrigger>
      <PopoverContent align="start" className="w-[340px] text-note leading-[19px]">
        {texte}
      </PopoverContent>
    </Popover>
  );
}
