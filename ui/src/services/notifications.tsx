// Messages courts empilés en bas à droite. Au plus trois à la fois ; ceux qui
// ne sont pas des erreurs s'effacent seuls après 4,5 s.
import { CircleCheck, Info, TriangleAlert, X } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTraduction } from '../texte/catalogue';
import { BoutonIcone } from '../kit/Bouton';

export type Notification = {
  ton: 'succes' | 'erreur' | 'info';
  titre: string;
  detail?: string;
  id: number;
};

export const dureeNotification = 4500;
export const maxNotifications = 3;

/** La liste après publication : les deux dernières, puis la nouvelle. */
export function ajouterNotification(liste: Notification[], nouvelle: Notification): Notification[] {
  return [...liste.slice(-(maxNotifications - 1)), nouvelle];
}

type Publier = (n: Omit<Notification, 'id'>) => void;
const Contexte = createContext<Publier | null>(null);
const rien: Publier = () => {};

export const useNotifier = (): Publier => useContext(Contexte) ?? rien;

// Nom imposé par le contrat du cadre, d'où l'anglais.
export function NotificationsProvider({ children }: { children?: ReactNode }) {
  const [liste, definir] = useState<Notification[]>([]);
  const compteur = useRef(0);
  const minuteurs = useRef(new Set<ReturnType<typeof setTimeout>>());
  // Le retrait se fait par id : une notification déjà fermée ou poussée
  // dehors n'est pas remplacée par une autre.
  const retirer = useCallback((id: number) => definir((l) => l.filter((n) => n.id !== id)), []);
  const publier = useCallback<Publier>(
    (n) => {
      const id = ++compteur.current;
      definir((l) => ajouterNotification(l, { ...n, id }));
      if (n.ton !== 'erreur') {
        const m = setTimeout(() => {
          minuteurs.current.delete(m);
          retirer(id);
        }, dureeNotification);
        minuteurs.current.add(m);
      }
    },
    [retirer],
  );
  useEffect(() => {
    const m = minuteurs.current;
    return () => m.forEach(clearTimeout);
  }, []);
  return (
    <Contexte.Provider value={publier}>
      {children}
      <PileNotifications liste={liste} retirer={retirer} />
    </Contexte.Provider>
  );
}

const icones = {
  succes: <CircleCheck className="size-[1rem] text-ok" aria-hidden />,
  erreur: <TriangleAlert className="size-[1rem] text-err" aria-hidden />,
  info: <Info className="size-[1rem] text-muted-foreground" aria-hidden />,
};

function PileNotifications({ liste, retirer }: { liste: Notification[]; retirer: (id: number) => void }) {
  const t = useTraduction();
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed right-[1rem] bottom-[2.25rem] z-[60] flex w-[360px] max-w-[calc(100vw-2rem)] flex-col gap-[0.5rem]"
    >
      {liste.map((n) => (
        <div
          key={n.id}
          data-slot="notification"
          data-ton={n.ton}
          role={n.ton === 'erreur' ? 'alert' : 'status'}
          className="pointer-events-auto flex items-start gap-[0.625rem] rounded-lg border border-border bg-popover p-[0.75rem] text-popover-foreground shadow-menu"
        >
          <span className="mt-px">{icones[n.ton]}</span>
          <div className="min-w-0 flex-1">
            <div className="text-corps font-medium">{n.titre}</div>
            {n.detail && <div className="text-legende break-words text-muted-foreground">{n.detail}</div>}
          </div>
          <BoutonIcone icone={X} libelle={t('modale.fermer')} className="-m-1 size-6" onClick={() => retirer(n.id)} />
        </div>
      ))}
    </div>
  );
}
