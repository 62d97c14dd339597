import type { ReactNode } from 'react';
import { BulleAide } from './BulleAide';
import { fusionnerClasses } from './classes';

export function Rubrique({
  titre,
  detail,
  large = false,
  remplir = false,
  children,
}: {
  titre: ReactNode;
  detail?: ReactNode;
  large?: boolean;
  remplir?: boolean;
  children?: ReactNode;
}) {
  return (
    <fieldset
      className={fusionnerClasses(
        'm-0 min-w-0 break-inside-avoid border border-border p-0',
        large ? 'max-w-[1280px]' : 'max-w-[860px]',
        remplir && 'flex min-h-0 flex-1 flex-col',
      )}
    >
      <legend className="ml-[0.625rem] flex max-w-[calc(100%-1.25rem)] items-center px-[0.25rem]">
        <h3 className="m-0 truncate text-note font-semibold">{titre}</h3>
        {detail !== undefined && <BulleAide texte={detail} enLigne />}
      </legend>
      <div
        className={fusionnerClasses(
          'flex flex-col gap-[0.625rem] px-[1rem] pt-[0.375rem] pb-[0.875rem]',
          remplir && 'min-h-0 flex-1',
        )}
      >
        {children}
      </div>
    </fieldset>
  );
}
