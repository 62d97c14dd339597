// Figures dessinées par le cœur : la vue mesure la largeur du bloc, demande
// le dessin à cette largeur et l'insère tel quel, en SVG en ligne (pas en
// image), pour que les variables de couleur suivent le thème et que le survol
// fonctionne. La légende arrive en données et se dessine ici.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { appeler } from '../pont/pont';
import { fusionnerClasses } from '../kit/classes';
import type { EntreeLegende, MarqueLegende, SourceFigure } from '../pont/commandes';

/** Marqueur d'une entrée de légende ; décoratif, donc caché des aides techniques. */
export function MarqueLegende({ marque, couleur }: { marque: MarqueLegende; couleur: string }) {
  if (marque === 'carre')
    return <span aria-hidden="true" className="inline-block size-[0.625rem] shrink-0 rounded-[2px]" style={{ background: couleur }} />;
  if (marque === 'trait' || marque === 'tirets')
    return (
      <svg aria-hidden="true" width="18" height="10" className="shrink-0">
        <line x1="1" y1="5" x2="17" y2="5" stroke={couleur} strokeWidth={marque === 'trait' ? 2 : 1.5}
          strokeDasharray={marque === 'tirets' ? '4 3' : undefined} />
      </svg>
    );
  if (marque === 'anneau')
    return (
      <svg aria-hidden="true" width="12" height="12" className="shrink-0">
        <circle cx="6" cy="6" r="4.5" fill="none" stroke={couleur} strokeWidth={2} />
      </svg>
    );
  return (
    <svg aria-hidden="true" width="12" height="12" className="shrink-0">
      <path d="M2 6 L10 6 M6 2 L6 10" stroke={couleur} strokeWidth={1.6} />
    </svg>
  );
}

/** Entrées de légende en ligne, marqueur puis texte, qui passent à la ligne. */
export function Legende({ entrees }: { entrees: EntreeLegende[] }) {
  if (entrees.length === 0) return null;
  return (
    <ul className="m-0 flex list-none flex-wrap gap-x-[1rem] gap-y-[0.25rem] p-0 text-legende text-muted-foreground">
      {entrees.map((e) => (
        <li key={e.cle} className="inline-flex items-center gap-[0.375rem]">
          <MarqueLegende marque={e.marque} couleur={e.couleur} />
          {e.libelle}
        </li>
      ))}
    </ul>
  );
}

/**
 * Largeur de contenu d'un bloc, en pixels entiers, suivie à chaque
 * redimensionnement. Une largeur nulle (bloc caché) est ignorée ; avant la
 * première mesure, la largeur initiale tient. Le booléen dit si une mesure a
 * eu lieu.
 */
export function useLargeurMesuree(initiale: number): [number, (element: HTMLElement | null) => void, boolean] {
  const [mesure, definirMesure] = useState<number | null>(null);
  const observateur = useRef<ResizeObserver | null>(null);
  const attacher = useCallback((element: HTMLElement | null) => {
    observateur.current?.disconnect();
    observateur.current = null;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const o = new ResizeObserver(([entree]) => {
      const l = Math.round(entree.contentRect.width);
      if (l > 0) definirMesure(l);
    });
    o.observe(element);
    observateur.current = o;
  }, []);
  return [mesure ?? initiale, attacher, mesure !== null];
}

/**
 * La largeur à demander : la première mesure aussitôt (pas de dessin à la
 * largeur initiale qui déborderait du bloc), les suivantes une fois posées
 * depuis `delaiMs`, car un redimensionnement donne une rafale de mesures.
 */
export function useLargeurPosee(largeur: number, mesuree: boolean, delaiMs: number): number {
  const [posee, definirPosee] = useState<number | null>(null);
  useEffect(() => {
    if (!mesuree) return;
    if (posee === null) {
      definirPosee(largeur);
      return;
    }
    const minuteur = setTimeout(() => definirPosee(largeur), delaiMs);
    return () => clearTimeout(minuteur);
  }, [largeur, mesuree, delaiMs, posee]);
  return posee ?? largeur;
}

const delaiRedessin = 150;

/**
 * Une figure du cœur désignée par sa source (reçue d'une projection, passée
 * telle quelle). `initiale` : largeur de départ du kit (560 pour la nappe,
 * 760 pour la semaine, 640 sinon).
 */
export function FigureCoeur({
  source,
  initiale = 640,
  className,
}: {
  source: unknown;
  initiale?: number;
  className?: string;
}) {
  const [largeur, attacher, mesuree] = useLargeurMesuree(initiale);
  const largeurPosee = useLargeurPosee(largeur, mesuree, delaiRedessin);
  // Sans observateur de taille (rendu hors fenêtre), la largeur initiale tient.
  const pret = mesuree || typeof ResizeObserver === 'undefined';
  const cle = JSON.stringify(source);
  const requete = useQuery({
    queryKey: ['figure', cle, largeurPosee],
    queryFn: () => appeler('figures.dessiner', { figure: source as SourceFigure, largeur: largeurPosee }),
    placeholderData: keepPreviousData,
    staleTime: Infinity,
    enabled: pret,
  });
  const figure = requete.data;
  return (
    <div
      ref={attacher}
      data-figure=""
      // Largeur du dessin montré, une fois à jour : les essais de bout en bout l'attendent.
      data-dessine={requete.isSuccess && !requete.isPlaceholderData && !requete.isFetching ? largeurPosee : undefined}
      className={fusionnerClasses('relative w-full min-w-0', className)}
      style={{ maxWidth: figure?.largeurMax ?? initiale }}
    >
      {requete.isError && !figure && <p className="m-0 text-note text-destructive">{(requete.error as Error).message}</p>}
      {figure && (
        <>
          {figure.svg.map((dessin, i) => (
            // Dessin du cœur, textes déjà échappés : inséré en SVG en ligne.
            <div
              key={i}
              className={figure.extensible ? '[&>svg]:block [&>svg]:h-auto [&>svg]:w-full' : '[&>svg]:block'}
              dangerouslySetInnerHTML={{ __html: dessin }}
            />
          ))}
          {figure.legende.length > 0 && (
            <div className="mt-[0.375rem]">
              <Legende entrees={figure.legende} />
            </div>
          )}
          {figure.note && <p className="m-0 mt-[0.25rem] text-legende text-muted-foreground">{figure.note}</p>}
        </>
      )}
    </div>
  );
}
