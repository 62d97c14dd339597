// Trousse des formulaires d'étude : les trois modules saisissent leurs nombres
// de la même façon. Les pièces ne gardent que le texte en cours de frappe ;
// la valeur vient de l'appelant (une projection du cœur) et repart par onCommit.
import { ChevronRight, TriangleAlert } from 'lucide-react';
import {
  createContext,
  useCallback,
  useContext,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { Badge } from '../kit/Badge';
import { BulleAide } from '../kit/BulleAide';
import { fusionnerClasses } from '../kit/classes';
import { Rubrique } from '../kit/Rubrique';
import { formaterNombre } from '../texte/format';
import { useTraduction } from '../texte/catalogue';
import { ErreurCommande, texteErreur } from '../pont/pont';
import { lireDecimal, type ResultatLectureDecimal } from './nombres';

export const classeChamp = fusionnerClasses(
  'h-[32px] rounded-[5px] border border-input bg-champ px-[10px] text-[13px] text-foreground outline-none',
  'focus:border-ring disabled:opacity-50',
);
export const classeChampNombre = fusionnerClasses(classeChamp, 'text-right');
export const classeSelect = fusionnerClasses(classeChamp, 'pr-[28px] cursor-default');

/** Texte d'aide d'une ligne : l'aide et le détail joints par une espace, rien s'ils sont vides. */
function texteAide(aide?: string, detail?: string): string | undefined {
  const texte = [aide, detail].filter((t) => t).join(' ');
  return texte === '' ? undefined : texte;
}

export function LigneChamp({
  libelle,
  aide,
  detail,
  children,
}: {
  libelle: ReactNode;
  aide?: string;
  detail?: string;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  const bulle = texteAide(aide, detail);
  return (
    <div className="grid grid-cols-[168px_minmax(0,1fr)] items-center gap-x-[0.75rem]">
      <div className="flex min-w-0 items-center text-note text-muted-foreground">
        <label htmlFor={id} className="min-w-0">
          {libelle}
        </label>
        {bulle && <BulleAide texte={bulle} enLigne />}
      </div>
      <div className="flex min-w-0 items-center gap-[0.5rem]">{children(id)}</div>
    </div>
  );
}

// Clavier décimal, ni saisie automatique ni correcteur : ce sont des nombres.
export const attributsDecimal = { type: 'text', inputMode: 'decimal', autoComplete: 'off', spellCheck: false } as const;

const texteDe = (valeur: number | null | undefined, decimales: number) =>
  valeur === null || valeur === undefined ? '' : formaterNombre(valeur, decimales);

/**
 * Ce que rend l'envoi d'une valeur : rien, ou une promesse tenue quand la
 * nouvelle projection est là. Un refus de bornes du cœur revient soit comme
 * `{ refus }` (intentions qui ne rejettent jamais), soit comme une erreur
 * VALEUR_HORS_BORNES ; toute autre erreur rejette la promesse.
 */
export type IssueEnvoi = unknown;

async function refusDe(issue: IssueEnvoi): Promise<string | null> {
  try {
    const r = await issue;
    if (r && typeof r === 'object' && 'refus' in r && typeof (r as { refus: unknown }).refus === 'string')
      return (r as { refus: string }).refus;
    return null;
  } catch (e) {
    if (e instanceof ErreurCommande && e.code === 'VALEUR_HORS_BORNES') return e.message;
    throw e;
  }
}

type Lecteur = (
  lecture: ResultatLectureDecimal,
  texte: string,
) => { envoye: false; refus: string } | { envoye: true; issue: IssueEnvoi };

/**
 * Un champ décimal de saisie d'étude : il ne lit son texte qu'en perdant le
 * focus, jamais à la frappe ni à la touche Entrée (un texte en cours, « 1e9 »
 * vers « 1e999 », n'est pas une valeur). Il ne lit que le texte que
 * l'utilisateur a changé : relire le texte affiché arrondirait la valeur
 * tenue aux décimales montrées (0,0015 montré 0,002) et ferait perdre à une
 * valeur tirée d'une bibliothèque ses chiffres et sa source, au simple
 * passage de la touche Tab. Après un refus (texte illisible, champ requis
 * vidé, valeur que le cœur refuse), il remontre la valeur que l'étude tient
 * et dit pourquoi sous le champ ; retaper cette valeur efface le refus, sans
 * rien envoyer.
 */
function useSaisieNombre(valeur: number | null | undefined, decimales: number, lire: Lecteur, refusTenu?: string | null) {
  const affiche = texteDe(valeur, decimales);
  // null : le champ montre la valeur ; sinon le texte tapé, gardé jusqu'à
  // ce que le cœur ait répondu, pour ne pas montrer l'ancienne entre-temps.
  const [tape, definirTape] = useState<string | null>(null);
  const [refus, definirRefus] = useState<string | null>(null);
  const [vue, definirVue] = useState(valeur);
  const frappes = useRef(0);
  const lectures = useRef(0);
  const enFocus = useRef(false);
  // Le texte parti et pas encore revenu : quitter deux fois le champ sans
  // rien retaper ne l'envoie pas deux fois.
  const enVol = useRef<string | null>(null);
  if (!Object.is(vue, valeur)) {
    // La valeur a changé : le champ la montre, sauf pendant une frappe en cours.
    definirVue(valeur);
    if (!enFocus.current) definirTape(null);
  }
  const valider = () => {
    if (tape === null) return;
    if (tape === enVol.current) return;
    const numeroLecture = ++lectures.current;
    const l = lireDecimal(tape);
    if (tape === affiche || (l.type === 'valeur' && l.valeur === valeur)) {
      // Le texte se lit comme la valeur tenue : rien à envoyer, et le refus
      // d'une saisie d'avant ne vaut plus pour ce que le champ montre.
      definirRefus(null);
      definirTape(null);
      return;
    }
    const r = lire(l, tape);
    if (!r.envoye) {
      definirRefus(r.refus);
      definirTape(null);
      return;
    }
    definirRefus(null);
    const numero = frappes.current;
    enVol.current = tape;
    // Une réponse n'écrit sous le champ que si aucune lecture ne l'a suivie.
    const repondre = (phrase: string | null) => {
      if (lectures.current === numeroLecture) definirRefus(phrase);
    };
    // Un envoi que le cœur n'a pas gardé le dit sous le champ : jamais une
    // valeur perdue sans un mot.
    void refusDe(r.issue)
      .then(repondre, (e: unknown) => repondre(texteErreur(e)))
      .finally(() => {
        enVol.current = null;
        // Une nouvelle frappe depuis l'envoi garde son texte.
        if (frappes.current === numero) definirTape(null);
      });
  };
  return {
    refus: refus ?? refusTenu ?? null,
    proprietes: {
      ...attributsDecimal,
      value: tape ?? affiche,
      'aria-invalid': refus || refusTenu ? true : undefined,
      onFocus: () => {
        enFocus.current = true;
      },
      onChange: (e: ChangeEvent<HTMLInputElement>) => {
        frappes.current += 1;
        definirTape(e.target.value);
      },
      onBlur: () => {
        enFocus.current = false;
        valider();
      },
    },
  };
}

type ProprietesLigneNombre = {
  libelle: ReactNode;
  aide?: string;
  detail?: string;
  unite?: ReactNode;
  decimales: number;
  /** Refus que le cœur oppose à la valeur tenue (fichier d'avant les bornes). */
  refus?: string | null;
};

function Unite({ unite }: { unite?: ReactNode }) {
  return unite ? <span className="text-note text-muted-foreground">{unite}</span> : null;
}

/** La ligne de refus d'un champ, décalée sous le champ quand elle suit une ligne étiquetée. */
function LigneRefus({ id, refus, sousChamp = true }: { id: string; refus: string | null; sousChamp?: boolean }) {
  if (!refus) return null;
  return (
    <div id={id} data-refus="" className={sousChamp ? 'pl-[calc(168px+0.75rem)]' : 'pt-[0.25rem] text-left whitespace-normal'}>
      <VerdictRefus verdict={{ faute: refus }} />
    </div>
  );
}

function LigneNombre({
  ligne,
  valeur,
  lire,
}: {
  ligne: ProprietesLigneNombre;
  valeur: number | null | undefined;
  lire: Lecteur;
}) {
  const { refus, proprietes } = useSaisieNombre(valeur, ligne.decimales, lire, ligne.refus);
  const idRefus = useId();
  return (
    <>
      <LigneChamp libelle={ligne.libelle} aide={ligne.aide} detail={ligne.detail}>
        {(id) => (
          <>
            <input
              id={id}
              {...proprietes}
              aria-describedby={refus ? idRefus : undefined}
              className={fusionnerClasses(classeChampNombre, 'w-[112px]')}
            />
            <Unite unite={ligne.unite} />
          </>
        )}
      </LigneChamp>
      <LigneRefus id={idRefus} refus={refus} />
    </>
  );
}

const garder = Symbol('garder');

/**
 * Ce qui part vers l'appelant pour une lecture : le nombre lu, ou pour un
 * texte effacé la valeur `efface`. Un texte illisible, ou effacé dans une
 * ligne requise, ne part pas : il est refusé avec sa raison.
 */
function useLecteur<V>(onCommit: (valeur: number | V) => IssueEnvoi, efface: V | typeof garder): Lecteur {
  const t = useTraduction('etudes');
  return (l, texte) => {
    if (l.type === 'ignore') return { envoye: false, refus: t('formulaire.refus_illisible', { texte: texte.trim() }) };
    if (l.type === 'efface' && efface === garder) return { envoye: false, refus: t('formulaire.refus_requis') };
    return { envoye: true, issue: onCommit(l.type === 'valeur' ? l.valeur : (efface as V)) };
  };
}

/**
 * Ligne d'un nombre requis : un texte effacé est refusé, la valeur tenue
 * reste ; sauf quand l'écran donne à l'effacement une valeur (`vide`), qui
 * part alors comme si on l'avait tapée.
 */
export function ChampNombre({
  valeur,
  vide,
  onCommit,
  ...ligne
}: ProprietesLigneNombre & { valeur: number; vide?: number; onCommit: (valeur: number) => IssueEnvoi }) {
  return <LigneNombre ligne={ligne} valeur={valeur} lire={useLecteur<number>(onCommit, vide ?? garder)} />;
}

/** Ligne d'un nombre facultatif : un texte effacé rend la valeur absente. */
export function ChampNombreOptionnel({
  valeur,
  onCommit,
  ...ligne
}: ProprietesLigneNombre & { valeur?: number; onCommit: (valeur: number | undefined) => IssueEnvoi }) {
  return <LigneNombre ligne={ligne} valeur={valeur} lire={useLecteur(onCommit, undefined)} />;
}

/** Ligne d'un nombre à remplir : un texte effacé rend la valeur nulle (encore à saisir). */
export function ChampNombreNullable({
  valeur,
  onCommit,
  ...ligne
}: ProprietesLigneNombre & { valeur: number | null; onCommit: (valeur: number | null) => IssueEnvoi }) {
  return <LigneNombre ligne={ligne} valeur={valeur} lire={useLecteur(onCommit, null)} />;
}

/** Le refus qu'une cellule confie à son tableau : la phrase, et le champ refusé (pour l'ordre). */
type RefusCellule = { id: string; texte: string; champ: HTMLElement };
type AnnonceRefus = (id: string, refus: RefusCellule | null) => void;

const ContexteRefusCellules = createContext<AnnonceRefus | null>(null);

// Les refus se suivent dans l'ordre des champs à l'écran, non dans celui où
// ils sont arrivés : deux refus d'une même grille se lisent de gauche à droite.
const avantDans = (a: RefusCellule, b: RefusCellule) =>
  a.champ.compareDocumentPosition(b.champ) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;

/**
 * Un tableau ou une grille de cellules (`CelluleNombre`) : le refus d'une
 * cellule s'écrit sous l'ensemble et non dans la cellule, où sa boîte
 * élargirait la colonne, couvrirait les voisines ou déborderait de l'étape.
 * Les cellules gardent ainsi leur place et leur largeur pendant qu'un refus
 * se montre ; chaque phrase reste liée à son champ (aria-describedby).
 */
export function GroupeCellules({ children }: { children?: ReactNode }) {
  const [refus, definirRefus] = useState<RefusCellule[]>([]);
  const annoncer = useCallback<AnnonceRefus>(
    (id, r) =>
      definirRefus((liste) => {
        const autres = liste.filter((x) => x.id !== id);
        if (!r) return autres.length === liste.length ? liste : autres;
        return [...autres, r].sort(avantDans);
      }),
    [],
  );
  return (
    <ContexteRefusCellules.Provider value={annoncer}>
      {children}
      {refus.length > 0 && (
        <div className="flex flex-col gap-[0.375rem]" data-refus-cellules="">
          {refus.map((r) => (
            <div key={r.id} id={r.id} data-refus="">
              <VerdictRefus verdict={{ faute: r.texte }} />
            </div>
          ))}
        </div>
      )}
    </ContexteRefusCellules.Provider>
  );
}

/**
 * Champ nu d'une cellule de tableau ; un texte effacé rend null, sauf pour
 * une cellule `requise`, où il est refusé, ou qui donne à l'effacement une
 * valeur (`vide`). Son refus s'écrit sous le tableau qui l'entoure
 * (`GroupeCellules`) ; une cellule seule est son propre groupe.
 */
export function CelluleNombre(proprietes: ProprietesCellule) {
  const groupe = useContext(ContexteRefusCellules);
  if (groupe) return <ChampCellule {...proprietes} />;
  return (
    <GroupeCellules>
      <ChampCellule {...proprietes} />
    </GroupeCellules>
  );
}

type ProprietesCellule = {
  valeur: number | null;
  libelle: string;
  decimales: number;
  large?: boolean;
  requise?: boolean;
  vide?: number;
  refus?: string | null;
  className?: string;
  onCommit: (valeur: number | null) => IssueEnvoi;
};

function ChampCellule({
  valeur,
  libelle,
  decimales,
  large = false,
  requise = false,
  vide,
  refus: refusTenu,
  className,
  onCommit,
}: ProprietesCellule) {
  const lire = useLecteur<number | null>(onCommit, vide ?? (requise ? garder : null));
  const { refus, proprietes } = useSaisieNombre(valeur, decimales, lire, refusTenu);
  const idRefus = useId();
  const champ = useRef<HTMLInputElement>(null);
  const annoncer = useContext(ContexteRefusCellules);
  // Avant que l'écran ne se peigne : la phrase paraît sous le tableau en même
  // temps que le champ se dit invalide, et s'en va avec la cellule retirée.
  useLayoutEffect(() => {
    if (!annoncer || !refus || !champ.current) return;
    annoncer(idRefus, { id: idRefus, texte: refus, champ: champ.current });
    return () => annoncer(idRefus, null);
  }, [annoncer, idRefus, refus]);
  // Seul le champ est dans la cellule : un refus ne change ni sa boîte ni
  // l'élément, qui garde le focus et sa place dans l'ordre de tabulation.
  // Sa bordure ambrée montre, parmi les cellules, celle dont parle le refus.
  return (
    <input
      ref={champ}
      {...proprietes}
      aria-label={libelle}
      aria-describedby={refus ? idRefus : undefined}
      className={fusionnerClasses(
        classeChampNombre,
        'h-[28px] px-[6px] aria-[invalid=true]:border-vigilance',
        large ? 'w-[112px]' : 'w-[72px]',
        className,
      )}
    />
  );
}

/**
 * Champ d'étude sans ligne (l'appelant pose l'étiquette) : même lecture que
 * les lignes, au focus perdu. `decimales` absentes : autant que
 * la valeur en demande, jusqu'à six, en écriture française.
 */
export function ChampNombreNu({
  id,
  valeur,
  decimales,
  libelle,
  requis = true,
  refus: refusTenu,
  className,
  onCommit,
}: {
  id?: string;
  valeur: number;
  decimales?: number;
  libelle?: string;
  requis?: boolean;
  refus?: string | null;
  className?: string;
  onCommit: (valeur: number) => IssueEnvoi;
}) {
  const lire = useLecteur<number>(onCommit, requis ? garder : 0);
  const { refus, proprietes } = useSaisieNombre(valeur, decimales ?? decimalesUtiles(valeur), lire, refusTenu);
  const idRefus = useId();
  return (
    <span className="inline-flex flex-col">
      <input
        id={id}
        {...proprietes}
        aria-label={libelle}
        aria-describedby={refus ? idRefus : undefined}
        className={fusionnerClasses(classeChampNombre, className)}
      />
      <LigneRefus id={idRefus} refus={refus} sousChamp={false} />
    </span>
  );
}

/** Les décimales qu'une valeur tenue demande pour s'écrire sans perte visible (six au plus). */
export function decimalesUtiles(valeur: number): number {
  for (let d = 0; d < 6; d++) if (Math.abs(Number(valeur.toFixed(d)) - valeur) <= Math.abs(valeur) * 1e-12) return d;
  return 6;
}

/** Ligne en lecture seule : une valeur calculée, dans une boîte grise. */
export function ChampSortie({
  libelle,
  detail,
  texte,
  unite,
}: {
  libelle: ReactNode;
  detail?: string;
  texte: ReactNode;
  unite?: ReactNode;
}) {
  return (
    <LigneChamp libelle={libelle} detail={detail}>
      {(id) => (
        <>
          <output
            id={id}
            className="flex h-[32px] w-[112px] items-center justify-end rounded-[5px] bg-secondary px-[10px] text-[13px] tabular-nums"
          >
            {texte}
          </output>
          <Unite unite={unite} />
        </>
      )}
    </LigneChamp>
  );
}

/**
 * Champ décimal vivant : chaque frappe qui donne un nombre le rapporte aussitôt.
 * Hors frappe il montre la valeur telle quelle, point changé en virgule, sans
 * arrondi ni groupes.
 */
export function ChampDecimal({
  id,
  valeur,
  onCommit,
  style,
  libelle,
  vide = 0,
  className,
}: {
  id?: string;
  valeur: number;
  onCommit: (valeur: number) => void;
  style?: CSSProperties;
  libelle?: string;
  vide?: number;
  className?: string;
}) {
  const [tape, definirTape] = useState<string | null>(null);
  return (
    <input
      id={id}
      {...attributsDecimal}
      aria-label={libelle}
      style={style}
      className={fusionnerClasses(classeChampNombre, className)}
      value={tape ?? String(valeur).replace('.', ',')}
      onChange={(e) => {
        definirTape(e.target.value);
        const l = lireDecimal(e.target.value);
        if (l.type === 'valeur') onCommit(l.valeur);
        else if (l.type === 'efface') onCommit(vide);
      }}
      onBlur={() => definirTape(null)}
    />
  );
}

export function SectionSaisie({
  titre,
  aide,
  detail,
  className,
  largeur = 'pleine',
  children,
}: {
  titre: ReactNode;
  aide?: string;
  detail?: string;
  className?: string;
  largeur?: 'pleine' | 'normale';
  children?: ReactNode;
}) {
  return (
    <div className={fusionnerClasses('mb-[1rem]', className)}>
      <Rubrique titre={titre} detail={texteAide(aide, detail)} large={largeur === 'pleine'}>
        {children}
      </Rubrique>
    </div>
  );
}

/** Section repliable, fermée au départ. */
export function SectionRepliable({ titre, children }: { titre: ReactNode; children?: ReactNode }) {
  return (
    <details className="group rounded-md border border-border">
      <summary className="flex list-none items-center gap-[0.375rem] px-[0.75rem] py-[0.5rem] text-note font-semibold select-none [&::-webkit-details-marker]:hidden">
        <ChevronRight
          aria-hidden
          strokeWidth={1.75}
          className="size-[0.875rem] shrink-0 text-muted-foreground transition-transform group-open:rotate-90"
        />
        {titre}
      </summary>
      <div className="flex flex-col gap-[0.625rem] border-t border-filet px-[0.75rem] py-[0.625rem]">{children}</div>
    </details>
  );
}

export function SousSection({ titre, children }: { titre: ReactNode; children?: ReactNode }) {
  return (
    <section className="flex flex-col gap-[0.5rem] border-t border-filet pt-[0.625rem]">
      <h4 className="m-0 text-note font-semibold">{titre}</h4>
      {children}
    </section>
  );
}

/** Refus du moteur sous un champ ; rien du tout quand la valeur est admise. */
export function VerdictRefus({ verdict }: { verdict: { faute: string } | null }) {
  if (!verdict) return null;
  return (
    <p className="m-0 flex max-w-[72ch] items-start gap-[0.375rem] rounded-md border border-vigilance/50 bg-vigilance/10 px-[0.625rem] py-[0.375rem] text-note text-foreground">
      <TriangleAlert aria-hidden strokeWidth={1.75} className="mt-[1px] size-[0.875rem] shrink-0 text-vigilance" />
      <span>{verdict.faute}</span>
    </p>
  );
}

export type ModeRessource = 'cale' | 'brut';

/** Badge du mode de la ressource : « Calé » en teinte primaire, tout autre mode « Brut » en gris. */
export function BadgeMode({ mode, className }: { mode: string; className?: string }) {
  const t = useTraduction('etudes');
  const cale = mode === 'cale';
  return (
    <Badge ton={cale ? 'primaire' : 'gris'} className={className}>
      {t(cale ? 'parcours.mode_cale' : 'parcours.mode_brut')}
    </Badge>
  );
}
