import type { ReactNode } from 'react';
import { fusionnerClasses } from './classes';

export function GroupeRail({ titre, children }: { titre: ReactNode; children?: ReactNode }) {
  return (
    <div className="mt-[0.75rem] first:mt-[0.25rem]">
      <div className="px-[0.5rem] pb-[0.25rem] text-note font-semibold">{titre}</div>
      <div className="flex flex-col gap-px">{children}</div>
    </div>
  );
}

export function EntreeRail({
  active = false,
  onClick,
  compte,
  children,
}: {
  active?: boolean;
  onClick?: () => void;
  compte?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-current={active ? 'page' : undefined}
      className={fusionnerClasses(
        'flex w-full items-center gap-2 rounded-md px-[0.5rem] py-[0.3rem] text-left text-note leading-[1.35]',
        active ? 'bg-primary-clair font-medium text-foreground' : 'text-foreground/80 hover:bg-secondary/70',
      )}
    >
      <span className="min-w-0 flex-1">{children}</span>
      {compte !== undefined && <span className="text-legende text-muted-foreground">{compte}</span>}
    </button>
  );
}
