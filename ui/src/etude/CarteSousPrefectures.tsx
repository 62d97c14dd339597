// Carte des 340 sous-préfectures, dessinée sans service de carte depuis la
// géométrie que le cœur envoie déjà projetée.
import { memo, useMemo } from 'react';
import { useBaseReference, useGeometrie } from '../reference/base';
import { boiteDeVue } from '../reference/geometrie';
import { fusionnerClasses } from '../kit/classes';
import type { SousPrefecture } from '../pont/commandes';

type ProprietesCouche = {
  traces: Record<string, string>;
  noms: ReadonlyMap<string, string>;
  surbrillance: ReadonlySet<string> | null;
  onClic: (pcode: string) => void;
};

// La couche cliquable compte 340 tracés : elle n'est redessinée que si la
// surbrillance ou le rappel changent, pas à chaque sélection ni survol.
const CoucheSousPrefectures = memo(function CoucheSousPrefectures({ traces, noms, surbrillance, onClic }: ProprietesCouche) {
  return (
    <g>
      {Object.entries(traces).map(([pcode, trace]) => (
        <path
          key={pcode}
          d={trace}
          data-pcode={pcode}
          onClick={() => onClic(pcode)}
          vectorEffect="non-scaling-stroke"
          strokeWidth={0.6}
          className={fusionnerClasses(
            'stroke-border hover:fill-secondary',
            surbrillance?.has(pcode) ? 'fill-primary/15' : 'fill-card',
          )}
        >
          <title>{noms.get(pcode) ?? pcode}</title>
        </path>
      ))}
    </g>
  );
});

export function CarteSousPrefectures({
  selection,
  surbrillance,
  onClic,
  libelle,
}: {
  selection?: SousPrefecture | null;
  surbrillance: ReadonlySet<string> | null;
  onClic: (pcode: string) => void;
  libelle: string;
}) {
  const geometrie = useGeometrie().data;
  const base = useBaseReference().data;
  const noms = useMemo(() => new Map(base?.sousPrefectures.map((sp) => [sp.pcode, sp.libelle])), [base]);
  if (!geometrie) {
    // La place de la carte est gardée pendant le chargement : rien ne saute quand elle arrive.
    return <div role="img" aria-label={libelle} aria-busy className="aspect-[612/460.6] w-full" />;
  }
  const { cadre } = geometrie;
  const traceChoisi = selection ? geometrie.sousPrefectures[selection.pcode] : undefined;
  return (
    <svg
      role="group"
      aria-label={libelle}
      viewBox={boiteDeVue(cadre)}
      className="block h-auto w-full"
      data-carte="sous-prefectures"
    >
      <CoucheSousPrefectures
        traces={geometrie.sousPrefectures}
        noms={noms}
        surbrillance={surbrillance}
        onClic={onClic}
      />
      <g pointerEvents="none" fill="none">
        <path d={geometrie.prefectures} strokeWidth={0.8} vectorEffect="non-scaling-stroke" className="stroke-muted-foreground/60" />
        <path d={geometrie.pays} strokeWidth={1.2} vectorEffect="non-scaling-stroke" className="stroke-foreground" />
        {selection && traceChoisi && (
          <g data-selection={selection.pcode}>
            <path d={traceChoisi} className="fill-primary" />
            <circle
              cx={selection.pointCarte.x}
              cy={selection.pointCarte.y}
              r={7}
              strokeWidth={1.5}
              className="stroke-foreground"
            />
          </g>
        )}
      </g>
    </svg>
  );
}
