// Choix du site d'une étude parmi les sous-préfectures de la base : recherche
// du cœur, arbre des régions, tableau mené au clavier, carte et fiche.
import * as Primitive from '@radix-ui/react-dialog';
import { ChevronDown, ChevronUp, Search, X } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { Bouton, BoutonIcone } from '../kit/Bouton';
import { fusionnerClasses } from '../kit/classes';
import { DialogOverlay, DialogPortal } from '../kit/primitives/dialog';
import { EntreeRail } from '../kit/Rail';
import { dateBaseFr, useBaseReference, useRechercheSousPrefectures } from '../reference/base';
import { formaterNombre } from '../texte/format';
import { useTraduction } from '../texte/catalogue';
import { CarteSousPrefectures } from './CarteSousPrefectures';
import { FicheSousPrefecture, TexteConfiance } from './FicheSousPrefecture';
import { classeChamp } from './formulaire';
import {
  arbreRegions,
  aucunFiltre,
  indexDeplace,
  lignesMontrees,
  pasPage,
  triApplique,
  triSuivant,
  type BrancheArbre,
  type ColonneTri,
  type FiltreArbre,
  type Tri,
} from './selecteur';
import type { SousPrefecture } from '../pont/commandes';

export type ProprietesSelecteur = {
  ouvert: boolean;
  choisie?: SousPrefecture | null;
  onChoisir: (sp: SousPrefecture) => void;
  onFermer: () => void;
  /** Élément qui reprend le focus à la fermeture (le bouton qui a ouvert le sélecteur). */
  retourFocus?: RefObject<HTMLElement | null>;
};

export function SelecteurSousPrefecture({ ouvert, choisie, onChoisir, onFermer, retourFocus }: ProprietesSelecteur) {
  const champ = useRef<HTMLInputElement>(null);
  return (
    <Primitive.Root open={ouvert} onOpenChange={(o) => !o && onFermer()}>
      <DialogPortal>
        <DialogOverlay />
        <Primitive.Content
          data-slot="dialog-content"
          data-fenetre="selecteur-sous-prefecture"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            champ.current?.focus();
          }}
          onCloseAutoFocus={(e) => {
            if (!retourFocus?.current) return;
            e.preventDefault();
            retourFocus.current.focus();
          }}
          className="fixed inset-0 z-50 flex flex-col bg-background text-foreground outline-none"
        >
          {/* Le contenu ne vit que fenêtre ouverte : chaque ouverture repart de l'état initial. */}
          <CorpsSelecteur champ={champ} choisie={choisie ?? null} onChoisir={onChoisir} onFermer={onFermer} />
        </Primitive.Content>
      </DialogPortal>
    </Primitive.Root>
  );
}

const colonnes: { cle: ColonneTri; libelle: string; largeur?: string; nombre: boolean }[] = [
  { cle: 'nom', libelle: 'sous_prefecture.col_nom', nombre: false },
  { cle: 'prefecture', libelle: 'sous_prefecture.col_prefecture', largeur: '120px', nombre: false },
  { cle: 'ghiBrut', libelle: 'sous_prefecture.col_ghiBrut', largeur: '76px', nombre: true },
  { cle: 'ghiCale', libelle: 'sous_prefecture.col_ghiCale', largeur: '76px', nombre: true },
  { cle: 'p90', libelle: 'sous_prefecture.col_p90', largeur: '76px', nombre: true },
  { cle: 'confiance', libelle: 'sous_prefecture.col_confiance', largeur: '120px', nombre: false },
];

function CorpsSelecteur({
  champ,
  choisie,
  onChoisir,
  onFermer,
}: {
  champ: RefObject<HTMLInputElement | null>;
  choisie: SousPrefecture | null;
  onChoisir: (sp: SousPrefecture) => void;
  onFermer: () => void;
}) {
  const t = useTraduction('etudes');
  const base = useBaseReference().data;
  const sps = useMemo(() => base?.sousPrefectures ?? [], [base]);
  const arbre = useMemo(() => arbreRegions(sps), [sps]);

  const [recherche, definirRecherche] = useState('');
  const [filtre, definirFiltre] = useState<FiltreArbre>(aucunFiltre);
  const [tri, definirTri] = useState<Tri | null>(null);
  const [selection, definirSelection] = useState<string | null>(choisie?.pcode ?? null);

  const texteRecherche = recherche.trim();
  const requete = useRechercheSousPrefectures(texteRecherche, base ? sps.length : undefined);
  // Pendant qu'une recherche court, la réponse précédente reste affichée ;
  // « choisir » attend la réponse au texte tapé, pour ne pas prendre une ligne d'avant.
  const reponse = texteRecherche === '' ? null : (requete.data ?? null);
  const enAttente = texteRecherche !== '' && requete.data?.texte !== texteRecherche;
  const rechercheActive = reponse !== null;

  const lignes = useMemo(
    () => lignesMontrees(sps, reponse?.pcodes ?? null, filtre, tri),
    [sps, reponse, filtre, tri],
  );
  const indexCourant = Math.max(
    0,
    lignes.findIndex((sp) => sp.pcode === selection),
  );
  const courante: SousPrefecture | null = lignes[indexCourant] ?? null;

  // La sélection suit la ligne courante : une sélection que le filtre cache
  // passe à la première ligne montrée.
  // Pas avant l'arrivée de la base : la sélection d'ouverture serait perdue.
  useEffect(() => {
    if (!base) return;
    const pcode = courante?.pcode ?? null;
    if (pcode !== selection) definirSelection(pcode);
  }, [base, courante, selection]);

  const surbrillance = useMemo(
    () => (filtre.region !== null || rechercheActive ? new Set(lignes.map((sp) => sp.pcode)) : null),
    [filtre.region, rechercheActive, lignes],
  );

  const tableau = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!courante) return;
    tableau.current
      ?.querySelector(`[data-pcode="${courante.pcode}"]`)
      ?.scrollIntoView({ block: 'nearest' });
  }, [courante, tri, filtre, reponse]);

  const choisir = (sp: SousPrefecture | null) => {
    if (!sp || enAttente) return;
    onChoisir(sp);
    onFermer();
  };

  const surTouche = (e: KeyboardEvent<HTMLElement>, dansTableau: boolean) =>
    toucheSelecteur(e, dansTableau, { lignes, indexCourant, definirSelection, valider: () => choisir(courante) });

  const surClicCarte = useCallback(
    (pcode: string) => {
      if (surbrillance && !surbrillance.has(pcode)) {
        definirFiltre(aucunFiltre);
        definirRecherche('');
      }
      definirSelection(pcode);
    },
    [surbrillance],
  );

  const description = base
    ? t('sous_prefecture.fenetre_description', {
        n: sps.length,
        version: base.versionCalage,
        date: dateBaseFr(base.dateDonnees),
      })
    : '';
  const triEnVigueur = triApplique(rechercheActive, tri);

  return (
    <>
      <header className="flex shrink-0 items-center gap-[0.75rem] border-b border-border bg-entete px-[1.25rem] py-[0.625rem]">
        <div className="min-w-0 flex-1">
          <Primitive.Title className="m-0 text-section font-semibold">{t('sous_prefecture.fenetre_titre')}</Primitive.Title>
          <Primitive.Description className="m-0 text-note text-muted-foreground">{description}</Primitive.Description>
        </div>
        <BoutonIcone icone={X} libelle={t('sous_prefecture.fermer')} onClick={onFermer} />
      </header>

      {/* L'arbre et la carte gardent leur largeur à toute taille de fenêtre ;
          sur une fenêtre étroite, c'est le tableau du centre qui défile de côté. */}
      <div className="grid min-h-0 flex-1 grid-cols-[250px_minmax(0,1fr)_460px]">
        <div className="flex min-h-0 flex-col gap-[0.75rem] border-r border-border bg-entete p-[0.75rem]">
          <ChampRecherche
            champ={champ}
            recherche={recherche}
            onChange={(texte) => {
              definirRecherche(texte);
              definirTri(null);
              if (texte.trim() !== '') definirFiltre(aucunFiltre);
            }}
            onKeyDown={(e) => surTouche(e, false)}
          />
          <ArbreRegions
            arbre={arbre}
            total={sps.length}
            filtre={filtre}
            onFiltre={(f) => {
              definirFiltre(f);
              definirRecherche('');
            }}
          />
        </div>

        <div className="flex min-h-0 min-w-0 flex-col gap-[0.5rem] p-[0.75rem]">
          <div className="flex flex-wrap items-baseline justify-between gap-x-[1rem] text-note whitespace-nowrap text-muted-foreground">
            <span aria-live="polite">
              {rechercheActive && lignes.length > 0 ? t('sous_prefecture.reponses', { count: lignes.length }) : ''}
            </span>
            <span>{t('sous_prefecture.unites')}</span>
          </div>
          <div
            ref={tableau}
            tabIndex={0}
            role="region"
            aria-label={t('sous_prefecture.fenetre_titre')}
            onKeyDown={(e) => surTouche(e, true)}
            className="gouttiere-stable min-h-0 flex-1 overflow-auto rounded-md border border-border bg-card"
          >
            {lignes.length === 0 ? (
              <p className="m-0 p-[1rem] text-note text-muted-foreground" data-aucune>
                {requete.isError && enAttente ? requete.error.message : t('sous_prefecture.aucune')}
              </p>
            ) : (
              <TableauSousPrefectures
                lignes={lignes}
                courante={courante}
                triEnVigueur={triEnVigueur}
                onTri={(cle) => definirTri(triSuivant(tri, cle))}
                onSelection={definirSelection}
                onChoix={choisir}
              />
            )}
          </div>
        </div>

        <div className="gouttiere-stable flex min-h-0 flex-col gap-[0.75rem] overflow-y-auto border-l border-border p-[0.75rem]">
          <CarteEtFiche courante={courante} surbrillance={surbrillance} onClicCarte={surClicCarte} />
        </div>
      </div>

      <footer className="flex shrink-0 items-center justify-end gap-[0.5rem] border-t border-border bg-entete px-[1.25rem] py-[0.75rem]">
        <Bouton onClick={onFermer}>{t('sous_prefecture.annuler')}</Bouton>
        <Bouton variante="principal" disabled={!courante || enAttente} onClick={() => choisir(courante)}>
          {t('sous_prefecture.choisir_ce_site')}
        </Bouton>
      </footer>
    </>
  );
}

/**
 * Les touches du champ de recherche et du tableau : flèches, pages, début et
 * fin déplacent la ligne courante, Entrée la choisit. Une touche traitée perd
 * son effet par défaut (défilement, curseur du texte).
 */
function toucheSelecteur(
  e: KeyboardEvent<HTMLElement>,
  dansTableau: boolean,
  {
    lignes,
    indexCourant,
    definirSelection,
    valider,
  }: { lignes: readonly SousPrefecture[]; indexCourant: number; definirSelection: (pcode: string) => void; valider: () => void },
) {
  // Les touches frappées sur un bouton (en-tête de tri) gardent leur sens.
  if (e.target instanceof HTMLButtonElement) return;
  const deplacer = (pas: number) => {
    const i = indexDeplace(indexCourant, pas, lignes.length);
    if (i >= 0) definirSelection(lignes[i].pcode);
  };
  switch (e.key) {
    case 'ArrowDown':
      deplacer(1);
      break;
    case 'ArrowUp':
      deplacer(-1);
      break;
    case 'PageDown':
      deplacer(pasPage);
      break;
    case 'PageUp':
      deplacer(-pasPage);
      break;
    case 'Home':
    case 'End':
      // Dans le champ de recherche, ces touches déplacent le curseur du texte.
      if (!dansTableau) return;
      deplacer(e.key === 'Home' ? -lignes.length : lignes.length);
      break;
    case 'Enter':
      valider();
      break;
    default:
      return;
  }
  e.preventDefault();
}

function ChampRecherche({
  champ,
  recherche,
  onChange,
  onKeyDown,
}: {
  champ: RefObject<HTMLInputElement | null>;
  recherche: string;
  onChange: (texte: string) => void;
  onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
}) {
  const t = useTraduction('etudes');
  return (
    <label className="relative block">
      <span className="sr-only">{t('sous_prefecture.rechercher')}</span>
      <Search
        aria-hidden
        strokeWidth={1.75}
        className="pointer-events-none absolute top-1/2 left-[9px] size-[0.875rem] -translate-y-1/2 text-muted-foreground"
      />
      <input
        ref={champ}
        type="text"
        value={recherche}
        placeholder={t('sous_prefecture.rechercher')}
        autoComplete="off"
        spellCheck={false}
        className={fusionnerClasses(classeChamp, 'w-full pl-[28px]')}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
    </label>
  );
}

/** Toute la Guinée, puis les régions ; les préfectures de la région retenue s'ouvrent sous elle. */
function ArbreRegions({
  arbre,
  total,
  filtre,
  onFiltre,
}: {
  arbre: readonly BrancheArbre[];
  total: number;
  filtre: FiltreArbre;
  onFiltre: (filtre: FiltreArbre) => void;
}) {
  const t = useTraduction('etudes');
  return (
    <nav aria-label={t('sous_prefecture.arbre_titre')} className="min-h-0 flex-1 overflow-y-auto">
      <div className="px-[0.5rem] pb-[0.25rem] text-note font-semibold">{t('sous_prefecture.arbre_titre')}</div>
      <EntreeArbre
        niveau={0}
        active={filtre.region === null}
        compte={total}
        onClick={() => onFiltre(aucunFiltre)}
      >
        {t('sous_prefecture.toute_guinee')}
      </EntreeArbre>
      {arbre.map((branche) => (
        <div key={branche.region}>
          <EntreeArbre
            niveau={1}
            active={filtre.region === branche.region && filtre.prefecture === null}
            compte={branche.compte}
            onClick={() => onFiltre({ region: branche.region, prefecture: null })}
          >
            {branche.region}
          </EntreeArbre>
          {filtre.region === branche.region &&
            branche.prefectures.map((p) => (
              <EntreeArbre
                key={p.prefecture}
                niveau={2}
                active={filtre.prefecture === p.prefecture}
                compte={p.compte}
                onClick={() => onFiltre({ region: branche.region, prefecture: p.prefecture })}
              >
                {p.prefecture}
              </EntreeArbre>
            ))}
        </div>
      ))}
    </nav>
  );
}

/** Le tableau des sous-préfectures montrées, trié par l'en-tête cliqué ; la ligne courante en surbrillance. */
function TableauSousPrefectures({
  lignes,
  courante,
  triEnVigueur,
  onTri,
  onSelection,
  onChoix,
}: {
  lignes: readonly SousPrefecture[];
  courante: SousPrefecture | null;
  triEnVigueur: Tri | null;
  onTri: (colonne: ColonneTri) => void;
  onSelection: (pcode: string) => void;
  onChoix: (sp: SousPrefecture) => void;
}) {
  const t = useTraduction('etudes');
  return (
    <table role="grid" className="w-full min-w-[600px] table-fixed border-collapse text-note">
      <colgroup>
        {colonnes.map((c) => (
          <col key={c.cle} style={{ width: c.largeur }} />
        ))}
      </colgroup>
      <thead className="sticky top-0 z-[1] bg-entete">
        <tr>
          {colonnes.map((c) => {
            const triee = triEnVigueur?.colonne === c.cle ? triEnVigueur : null;
            return (
              <th
                key={c.cle}
                scope="col"
                aria-sort={triee ? (triee.croissant ? 'ascending' : 'descending') : 'none'}
                className="border-b border-border p-0 font-medium"
              >
                <button
                  type="button"
                  onClick={() => onTri(c.cle)}
                  className={fusionnerClasses(
                    // Titre et chevron tiennent dans les 76 px des colonnes de nombres.
                    'flex h-[28px] w-full items-center gap-[2px] px-[0.375rem] text-legende hover:bg-secondary',
                    c.nombre ? 'justify-end' : 'justify-start',
                  )}
                >
                  <span className="truncate">{t(c.libelle)}</span>
                  {triee &&
                    (triee.croissant ? (
                      <ChevronUp aria-hidden className="size-[0.75rem] shrink-0" />
                    ) : (
                      <ChevronDown aria-hidden className="size-[0.75rem] shrink-0" />
                    ))}
                </button>
              </th>
            );
          })}
        </tr>
      </thead>
      <tbody>
        {lignes.map((sp) => {
          const choisieIci = sp.pcode === courante?.pcode;
          return (
            <tr
              key={sp.pcode}
              data-pcode={sp.pcode}
              aria-selected={choisieIci}
              onClick={() => onSelection(sp.pcode)}
              onDoubleClick={() => onChoix(sp)}
              className={fusionnerClasses(
                'scroll-mt-[28px] border-b border-filet',
                choisieIci ? 'bg-primary-clair' : 'hover:bg-secondary/70',
              )}
            >
              <td className="truncate px-[0.5rem] py-[0.3rem]">{sp.libelle}</td>
              <td className="truncate px-[0.5rem] py-[0.3rem]">{sp.prefecture}</td>
              <td className="px-[0.5rem] py-[0.3rem] text-right">{formaterNombre(sp.moyenneBrute, 2)}</td>
              <td className="px-[0.5rem] py-[0.3rem] text-right">{formaterNombre(sp.moyenneCalee, 2)}</td>
              <td className="px-[0.5rem] py-[0.3rem] text-right">{formaterNombre(sp.ghiP90An, 2)}</td>
              <td className="truncate px-[0.5rem] py-[0.3rem]">
                <TexteConfiance confiance={sp.confianceGhi} />
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

/** La carte du pays, sous-préfectures montrées en surbrillance, et la fiche de la ligne courante. */
function CarteEtFiche({
  courante,
  surbrillance,
  onClicCarte,
}: {
  courante: SousPrefecture | null;
  surbrillance: ReadonlySet<string> | null;
  onClicCarte: (pcode: string) => void;
}) {
  const t = useTraduction('etudes');
  return (
    <>
      <section aria-label={t('sous_prefecture.carte')}>
        <h3 className="m-0 pb-[0.375rem] text-note font-semibold">{t('sous_prefecture.carte')}</h3>
        <div className="rounded-md border border-border bg-card p-[0.25rem]">
          <CarteSousPrefectures
            selection={courante}
            surbrillance={surbrillance}
            onClic={onClicCarte}
            libelle={t('sous_prefecture.carte')}
          />
        </div>
      </section>
      {courante ? (
        <section aria-labelledby="selecteur-fiche-titre">
          <h3 id="selecteur-fiche-titre" className="m-0 pb-[0.375rem] text-section font-semibold">
            {courante.libelle}
          </h3>
          <FicheSousPrefecture sp={courante} />
        </section>
      ) : (
        <p className="m-0 text-note text-muted-foreground">{t('sous_prefecture.aucune_selection')}</p>
      )}
    </>
  );
}

function EntreeArbre({
  niveau,
  active,
  compte,
  onClick,
  children,
}: {
  niveau: 0 | 1 | 2;
  active: boolean;
  compte: number;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <div style={{ paddingLeft: `${niveau * 0.75}rem` }}>
      <EntreeRail active={active} onClick={onClick} compte={compte}>
        {children}
      </EntreeRail>
    </div>
  );
}
