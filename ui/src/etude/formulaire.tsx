// Trousse des formulaires d'étude : les trois modules saisissent leurs nombres
// de la même façon. Les pièces ne gardent que le texte en cours de frappe ;
// la valeur vient de l'appelant (une projection du cœur) et repart par onCommit.
import { ChevronRight, TriangleAlert } from 'lucide-react';
import { useId, useState, type CSSProperties, type ReactNode } from 'react';
import { BulleAide } from '../kit/BulleAide';
import { fusionnerClasses } from '../kit/classes';
import { Rubrique } from '../kit/Rubrique';
import { formaterNombre } from '../texte/format';
import { useTraduction } from '../texte/catalogue';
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

type ProprietesChampTexte = {
  id?: string;
  valeur: number | null | undefined;
  decimales: number;
  libelleAccessible?: string;
  className?: string;
  /**
   * Reçoit la lecture du texte que l'utilisateur a changé, en quittant le
   * champ ; rend vrai quand une valeur est partie vers l'appelant.
   */
  surLecture: (lecture: ResultatLectureDecimal) => boolean;
};

// Clavier décimal, ni saisie automatique ni correcteur : ce sont des nombres.
export const attributsDecimal = { type: 'text', inputMode: 'decimal', autoComplete: 'off', spellCheck: false } as const;

const texteDe = (valeur: number | null | undefined, decimales: number) =>
  valeur === null || valeur === undefined ? '' : formaterNombre(valeur, decimales);

/**
 * Champ décimal qui valide en perdant le focus. Il ne lit son texte que si
 * l'utilisateur l'a changé : relire le texte affiché arrondirait la valeur
 * tenue aux décimales montrées (0,0015 montré 0,002) et ferait perdre à une
 * valeur tirée d'une bibliothèque ses chiffres et sa source, au simple
 * passage de la touche Tab.
 */
function ChampTexteNombre({ id, valeur, decimales, libelleAccessible, className, surLecture }: ProprietesChampTexte) {
  const affiche = texteDe(valeur, decimales);
  // null : le champ montre la valeur ; sinon le texte tapé. Après validation,
  // le texte tapé reste jusqu'à ce que la nouvelle valeur revienne (du cœur,
  // un instant plus tard), pour ne pas montrer l'ancienne entre-temps.
  const [tape, definirTape] = useState<string | null>(null);
  const [enFocus, definirEnFocus] = useState(false);
  const [vue, definirVue] = useState(valeur);
  if (!Object.is(vue, valeur)) {
    // La valeur a changé : le champ la montre, sauf pendant une frappe en cours.
    definirVue(valeur);
    if (!enFocus) definirTape(null);
  }
  return (
    <input
      id={id}
      {...attributsDecimal}
      aria-label={libelleAccessible}
      className={fusionnerClasses(classeChampNombre, className)}
      value={tape ?? affiche}
      onFocus={() => definirEnFocus(true)}
      onChange={(e) => definirTape(e.target.value)}
      onBlur={() => {
        definirEnFocus(false);
        if (tape === null || tape === affiche) {
          definirTape(null);
          return;
        }
        const lecture = lireDecimal(tape);
        const rapporte = surLecture(lecture);
        // Rien ne changera : le champ remontre la valeur tenue plutôt qu'un texte qu'elle ne reflète pas.
        const inchange =
          (lecture.type === 'valeur' && lecture.valeur === valeur) ||
          (lecture.type === 'efface' && (valeur === null || valeur === undefined));
        if (!rapporte || inchange) definirTape(null);
      }}
    />
  );
}

type ProprietesLigneNombre = {
  libelle: ReactNode;
  aide?: string;
  detail?: string;
  unite?: ReactNode;
  decimales: number;
};

function Unite({ unite }: { unite?: ReactNode }) {
  return unite ? <span className="text-note text-muted-foreground">{unite}</span> : null;
}

function LigneNombre({
  ligne,
  valeur,
  surLecture,
}: {
  ligne: ProprietesLigneNombre;
  valeur: number | null | undefined;
  surLecture: (lecture: ResultatLectureDecimal) => boolean;
}) {
  return (
    <LigneChamp libelle={ligne.libelle} aide={ligne.aide} detail={ligne.detail}>
      {(id) => (
        <>
          <ChampTexteNombre
            id={id}
            valeur={valeur}
            decimales={ligne.decimales}
            className="w-[112px]"
            surLecture={surLecture}
          />
          <Unite unite={ligne.unite} />
        </>
      )}
    </LigneChamp>
  );
}

const garder = Symbol('garder');

/**
 * Ce qui part vers l'appelant pour une lecture : le nombre lu, ou pour un
 * texte effacé la valeur `efface` (rien du tout pour une ligne requise).
 * Rend vrai quand quelque chose est parti.
 */
function valider<V>(onCommit: (valeur: number | V) => void, efface: V | typeof garder) {
  return (l: ResultatLectureDecimal): boolean => {
    if (l.type === 'ignore' || (l.type === 'efface' && efface === garder)) return false;
    onCommit(l.type === 'valeur' ? l.valeur : (efface as V));
    return true;
  };
}

/** Ligne d'un nombre requis : un texte effacé garde la dernière valeur. */
export function ChampNombre({
  valeur,
  onCommit,
  ...ligne
}: ProprietesLigneNombre & { valeur: number; onCommit: (valeur: number) => void }) {
  return <LigneNombre ligne={ligne} valeur={valeur} surLecture={valider<never>(onCommit, garder)} />;
}

/** Ligne d'un nombre facultatif : un texte effacé rend la valeur absente. */
export function ChampNombreOptionnel({
  valeur,
  onCommit,
  ...ligne
}: ProprietesLigneNombre & { valeur?: number; onCommit: (valeur: number | undefined) => void }) {
  return <LigneNombre ligne={ligne} valeur={valeur} surLecture={valider(onCommit, undefined)} />;
}

/** Ligne d'un nombre à remplir : un texte effacé rend la valeur nulle (encore à saisir). */
export function ChampNombreNullable({
  valeur,
  onCommit,
  ...ligne
}: ProprietesLigneNombre & { valeur: number | null; onCommit: (valeur: number | null) => void }) {
  return <LigneNombre ligne={ligne} valeur={valeur} surLecture={valider(onCommit, null)} />;
}

/** Champ nu d'une cellule de tableau ; un texte effacé rend null. */
export function CelluleNombre({
  valeur,
  libelle,
  decimales,
  large = false,
  className,
  onCommit,
}: {
  valeur: number | null;
  libelle: string;
  decimales: number;
  large?: boolean;
  className?: string;
  onCommit: (valeur: number | null) => void;
}) {
  return (
    <ChampTexteNombre
      valeur={valeur}
      decimales={decimales}
      libelleAccessible={libelle}
      className={fusionnerClasses('h-[28px] px-[6px]', large ? 'w-[112px]' : 'w-[72px]', className)}
      surLecture={valider(onCommit, null)}
    />
  );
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
    <span
      className={fusionnerClasses(
        'inline-flex h-[20px] items-center rounded-[5px] px-[0.5rem] text-legende font-medium whitespace-nowrap',
        cale ? 'bg-primary-clair text-titre' : 'bg-secondary text-muted-foreground',
        className,
      )}
    >
      {t(cale ? 'parcours.mode_cale' : 'parcours.mode_brut')}
    </span>
  );
}
