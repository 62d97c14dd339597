// La table des études du dossier : tri par colonne (collation française,
// chiffres lus comme des nombres : « Site 2 » avant « Site 10 »), sélection
// tenue par le chemin du fichier, navigation au clavier, ouverture par
// double clic ou Entrée.
import { ChevronDown, ChevronUp } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { clesLibellesModules, IconeModule } from '../../etudes/modules';
import { texteCoordonneesEtude, texteDateModification } from '../../etudes/textesEtudes';
import { fusionnerClasses } from '../../kit/classes';
import { useTraduction } from '../../texte/catalogue';
import type { LigneEtude } from '../../pont/commandes';

export type ColonneEtudes = 'nom' | 'type' | 'coordonnees' | 'donnees' | 'modifiee';
type Tri = { colonne: ColonneEtudes; croissant: boolean };

export const colonnesEtudes: readonly { colonne: ColonneEtudes; entete: string; largeur?: string; triable: boolean }[] = [
  { colonne: 'nom', entete: 'etudes.colonne_etude', triable: true },
  { colonne: 'type', entete: 'etudes.colonne_type', largeur: '210px', triable: true },
  { colonne: 'coordonnees', entete: 'etudes.colonne_coordonnees', largeur: '220px', triable: false },
  { colonne: 'donnees', entete: 'etudes.colonne_donnees', largeur: '110px', triable: true },
  { colonne: 'modifiee', entete: 'etudes.colonne_modifiee', largeur: '170px', triable: true },
];

const collation = new Intl.Collator('fr', { sensitivity: 'base', numeric: true });
/** Pas d'une page (Page préc. / Page suiv.). */
const pasPage = 15;

type Traduire = ReturnType<typeof useTraduction>;

function texteDonnees(t: Traduire, mode: LigneEtude['mode']): string {
  return mode === 'cale' ? t('etudes.donnees_calees') : mode === 'brut' ? t('etudes.donnees_brutes') : '';
}

/** Les lignes triées : clé de la colonne, puis `modifieLe` en texte, la plus récente d'abord. */
export function trierEtudes(etudes: readonly LigneEtude[], tri: Tri, t: Traduire): LigneEtude[] {
  const cle = (l: LigneEtude): string => {
    switch (tri.colonne) {
      case 'nom': return l.nom;
      case 'type': return t(clesLibellesModules[l.type], { ns: 'common' });
      case 'donnees': return texteDonnees(t, l.mode);
      default: return l.modifieLe;
    }
  };
  const sens = tri.croissant ? 1 : -1;
  return [...etudes].sort((a, b) => {
    const c = collation.compare(cle(a), cle(b)) * sens;
    if (c !== 0) return c;
    return a.modifieLe < b.modifieLe ? 1 : a.modifieLe > b.modifieLe ? -1 : 0;
  });
}

export function TableEtudes({ etudes, onOuvrir }: { etudes: LigneEtude[]; onOuvrir: (ligne: LigneEtude) => void }) {
  const t = useTraduction('accueil');
  const [tri, definirTri] = useState<Tri>({ colonne: 'modifiee', croissant: false });
  const [choisie, choisir] = useState<string | null>(null);
  const prefixe = useId();
  const corps = useRef<HTMLTableSectionElement>(null);
  const lignes = useMemo(() => trierEtudes(etudes, tri, t), [etudes, tri, t]);
  const indice = lignes.findIndex((l) => l.chemin === choisie);
  const idLigne = (i: number) => `${prefixe}-ligne-${i}`;

  // La ligne choisie reste visible, avec le moins de défilement possible.
  useEffect(() => {
    if (indice < 0) return;
    corps.current?.children[indice]?.scrollIntoView?.({ block: 'nearest' });
  }, [indice]);

  const trierPar = (colonne: ColonneEtudes) =>
    definirTri((avant) =>
      avant.colonne === colonne ? { colonne, croissant: !avant.croissant } : { colonne, croissant: colonne !== 'modifiee' },
    );

  const surTouche = (e: KeyboardEvent<HTMLTableElement>) => {
    if (e.target !== e.currentTarget || lignes.length === 0) return;
    const dernier = lignes.length - 1;
    const borne = (i: number) => Math.min(dernier, Math.max(0, i));
    let cible: number | null = null;
    switch (e.key) {
      case 'ArrowDown': cible = indice < 0 ? 0 : borne(indice + 1); break;
      case 'ArrowUp': cible = indice < 0 ? 0 : borne(indice - 1); break;
      case 'PageDown': cible = borne(Math.max(indice, 0) + pasPage); break;
      case 'PageUp': cible = borne(Math.max(indice, 0) - pasPage); break;
      case 'Home': cible = 0; break;
      case 'End': cible = dernier; break;
      case 'Enter':
        if (indice >= 0) {
          e.preventDefault();
          onOuvrir(lignes[indice]);
        }
        return;
      default: return;
    }
    e.preventDefault();
    choisir(lignes[cible].chemin);
  };

  return (
    <table
      role="grid"
      tabIndex={0}
      aria-label={t('etudes.titre')}
      aria-activedescendant={indice >= 0 ? idLigne(indice) : undefined}
      onKeyDown={surTouche}
      data-table="etudes"
      // Les quatre colonnes fixes prennent 710 px : sans largeur minimale, la
      // colonne du nom disparaîtrait dans une fenêtre de 1024 px ; elle garde
      // ainsi au moins 190 px, et la table défile plutôt.
      className="w-full min-w-[900px] table-fixed border-collapse text-corps outline-none focus-visible:ring-2 focus-visible:ring-ring"
    >
      <colgroup>
        {colonnesEtudes.map((c) => (
          <col key={c.colonne} style={c.largeur ? { width: c.largeur } : undefined} />
        ))}
      </colgroup>
      <thead className="sticky top-0 z-10 bg-entete">
        <tr>
          {colonnesEtudes.map((c) => {
            const trie = tri.colonne === c.colonne;
            return (
              <th
                key={c.colonne}
                scope="col"
                aria-sort={trie ? (tri.croissant ? 'ascending' : 'descending') : undefined}
                className="border-b border-filet px-[0.75rem] py-[0.375rem] text-left text-note font-medium text-muted-foreground"
              >
                {c.triable ? (
                  <button
                    type="button"
                    onClick={() => trierPar(c.colonne)}
                    className="inline-flex items-center gap-[0.25rem] rounded-[4px] hover:text-foreground"
                  >
                    {t(c.entete)}
                    {trie &&
                      (tri.croissant ? (
                        <ChevronUp aria-hidden className="size-[0.875rem]" />
                      ) : (
                        <ChevronDown aria-hidden className="size-[0.875rem]" />
                      ))}
                  </button>
                ) : (
                  t(c.entete)
                )}
              </th>
            );
          })}
        </tr>
      </thead>
      <tbody ref={corps}>
        {lignes.map((l, i) => (
          <tr
            key={l.chemin}
            id={idLigne(i)}
            aria-selected={i === indice}
            title={l.nomFichier}
            onClick={() => choisir(l.chemin)}
            onDoubleClick={() => onOuvrir(l)}
            data-chemin={l.chemin}
            className={fusionnerClasses(
              'cursor-default border-b border-filet',
              i === indice ? 'bg-primary-doux' : 'hover:bg-muted/60',
            )}
          >
            <td className="truncate px-[0.75rem] py-[0.4375rem] font-medium">{l.nom}</td>
            <td className="px-[0.75rem] py-[0.4375rem]">
              <span className="flex items-center gap-[0.375rem] truncate">
                <IconeModule module={l.type} className="text-primary" />
                {t(clesLibellesModules[l.type], { ns: 'common' })}
              </span>
            </td>
            <td className="truncate px-[0.75rem] py-[0.4375rem] tabular-nums">
              {texteCoordonneesEtude(l.latitudeDeg, l.longitudeDeg)}
            </td>
            <td className="px-[0.75rem] py-[0.4375rem]">{texteDonnees(t, l.mode)}</td>
            <td className="truncate px-[0.75rem] py-[0.4375rem] tabular-nums text-muted-foreground">
              {texteDateModification(l.modifieLe)}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
