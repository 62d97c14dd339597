// L'atelier du rapport : la liste des sections, l'éditeur de la section
// choisie et l'aperçu des pages. L'état du rapport vit dans le cœur avec
// l'étude ; l'atelier envoie une édition à la fois (dans l'ordre de l'écran)
// et montre la projection rendue. L'aperçu se recompile 400 ms après le
// dernier changement ; la réponse d'une compilation plus ancienne que la
// dernière lancée est jetée.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { BoutonsPiedRail } from '../etude/rail';
import { ChampDecimal, LigneChamp, classeChamp, classeSelect } from '../etude/formulaire';
import { useSignalerAtelier } from '../services/actions';
import { Bouton } from '../kit/Bouton';
import { BulleAide } from '../kit/BulleAide';
import { fusionnerClasses } from '../kit/classes';
import { Rubrique } from '../kit/Rubrique';
import { appeler, texteErreur } from '../pont/pont';
import { useTraduction } from '../texte/catalogue';
import type { ModuleEtude } from '../pont/projections';
import type { ArgumentsCommande, BriqueRapport, MiseEnPageRapport, PageApercu, ProjectionRapport } from '../pont/commandes';

/** Identifiant de sélection de la mise en page : jamais celui d'une brique. */
export const idMiseEnPage = '__mise-en-page__';

/** Délai entre le dernier changement et la compilation de l'aperçu. */
export const delaiApercuMs = 400;

export type ProprietesAtelier = {
  /** L'étude dont le cœur tient le rapport ; le mini-réseau par défaut. */
  module?: ModuleEtude;
  /** Retour à l'étude. */
  onFermer: () => void;
};

// Les deux éditions de l'atelier rendent la projection nouvelle du rapport.
type CommandeEdition = 'rapport.operation' | 'rapport.insererImage';
type ArgumentsEdition<N extends CommandeEdition> = Omit<ArgumentsCommande<N>, 'module'>;
const appelerEdition = appeler as (commande: CommandeEdition, args: ArgumentsCommande<CommandeEdition>) => Promise<ProjectionRapport>;

// Les éditions partent une à une : deux frappes rapides ne peuvent pas
// s'appliquer dans le désordre côté cœur.
function useFileEditions(module: ModuleEtude, appliquer: (p: ProjectionRapport) => void) {
  const file = useRef<Promise<unknown>>(Promise.resolve());
  return useCallback(
    <N extends CommandeEdition>(commande: N, args: ArgumentsEdition<N>) => {
      const suite = file.current.then(() => appelerEdition(commande, { ...args, module }));
      file.current = suite.then(
        (p) => appliquer(p),
        () => undefined,
      );
      return suite;
    },
    [module, appliquer],
  );
}

export function AtelierRapport({ module = 'minireseau', onFermer }: ProprietesAtelier) {
  const t = useTraduction('etudes');
  const signalerAtelier = useSignalerAtelier();
  const [projection, definirProjection] = useState<ProjectionRapport | null>(null);
  const [selection, definirSelection] = useState<string | null>(null);
  const [glissee, definirGlissee] = useState<string | null>(null);
  const [pages, definirPages] = useState<PageApercu[]>([]);
  const [erreurApercu, definirErreurApercu] = useState<string | null>(null);
  const [compilation, definirCompilation] = useState(false);
  const [exportEnCours, definirExportEnCours] = useState(false);
  const generation = useRef(0);
  const [generationAffichee, definirGenerationAffichee] = useState(0);
  const colonneApercu = useRef<HTMLDivElement>(null);
  const largeurDemandee = useRef(0);
  const [elargie, definirElargie] = useState(0);

  useEffect(() => {
    signalerAtelier(true);
    return () => signalerAtelier(false);
  }, [signalerAtelier]);

  const editer = useFileEditions(module, definirProjection);

  useEffect(() => {
    let vivant = true;
    // Un rapport que le cœur refuse de bâtir (étude sans dimensionnement)
    // rend la main à l'étude plutôt qu'un atelier vide.
    appeler('rapport.ouvrir', { module }).then(
      (p) => vivant && definirProjection(p),
      () => vivant && onFermer(),
    );
    return () => {
      vivant = false;
    };
    // Ouvert une fois par montage : l'atelier se remonte pour une autre étude.
  }, []);

  // Aperçu : 400 ms après le dernier changement de l'état.
  useEffect(() => {
    if (!projection) return;
    const minuterie = window.setTimeout(() => {
      const mienne = ++generation.current;
      definirGenerationAffichee(mienne);
      definirCompilation(true);
      const largeurPx = largeurPagePx(colonneApercu.current);
      largeurDemandee.current = largeurPx ?? 0;
      appeler('rapport.apercu', largeurPx ? { module, largeurPx } : { module }).then(
        (r) => {
          if (mienne !== generation.current || 'remplacee' in r) return;
          definirCompilation(false);
          if ('erreur' in r) definirErreurApercu(r.erreur);
          else {
            definirPages(r.pages);
            definirErreurApercu(null);
          }
        },
        (e: unknown) => {
          if (mienne !== generation.current) return;
          definirCompilation(false);
          definirErreurApercu(texteErreur(e));
        },
      );
    }, delaiApercuMs);
    return () => window.clearTimeout(minuterie);
  }, [projection, module, elargie]);

  // Colonne élargie (fenêtre agrandie) : les pages, tramées plus étroites,
  // seraient agrandies donc floues ; un nouvel aperçu les trame à la
  // nouvelle largeur. Un dixième de marge : une barre de défilement qui
  // apparaît ou disparaît n'en relance pas.
  const atelierOuvert = projection !== null;
  useEffect(() => {
    const colonne = colonneApercu.current;
    if (!colonne || typeof ResizeObserver === 'undefined') return;
    const observateur = new ResizeObserver(() => {
      const voulue = largeurPagePx(colonne);
      if (voulue && largeurDemandee.current > 0 && voulue > largeurDemandee.current * 1.1) definirElargie((n) => n + 1);
    });
    observateur.observe(colonne);
    return () => observateur.disconnect();
  }, [atelierOuvert]);

  const exporter = useCallback(() => {
    definirExportEnCours(true);
    // Le cœur écrit l'issue au journal (réussite ou échec) ; rien d'autre à montrer.
    appeler('rapport.exporter', { module })
      .catch(() => undefined)
      .finally(() => definirExportEnCours(false));
  }, [module]);

  const apres = selection && selection !== idMiseEnPage ? selection : null;
  const ajouterBloc = useCallback(() => {
    editer('rapport.operation', { nom: 'ajouterBloc', titre: t('atelier.bloc_defaut'), apres }).then(
      (p) => p.nouvelle && definirSelection(p.nouvelle),
      () => undefined,
    );
  }, [editer, t, apres]);
  const insererImage = useCallback(() => {
    editer('rapport.insererImage', { apres }).then(
      (p) => p.nouvelle && definirSelection(p.nouvelle),
      () => undefined,
    );
  }, [editer, apres]);

  if (!projection) return <section data-page="atelier-rapport" className="h-full" />;
  const brique = projection.briques.find((b) => b.id === selection) ?? null;

  return (
    <section data-page="atelier-rapport" className="flex h-full min-h-0">
      <aside className="flex w-[16rem] shrink-0 flex-col border-r border-border bg-rail" aria-label={t('atelier.titre')}>
        <div className="flex min-h-0 flex-1 flex-col gap-[0.5rem] overflow-y-auto p-[0.75rem]">
          <h2 className="m-0 text-section font-semibold">{t('atelier.titre')}</h2>
          {projection.nomEtude.trim() !== '' && <p className="m-0 shrink-0 truncate text-note text-muted-foreground">{projection.nomEtude}</p>}
          <button
            type="button"
            data-entree="mise-en-page"
            aria-pressed={selection === idMiseEnPage}
            onClick={() => definirSelection(idMiseEnPage)}
            className={fusionnerClasses(
              'rounded-[5px] px-[0.5rem] py-[0.25rem] text-left text-note hover:bg-primary-doux',
              selection === idMiseEnPage && 'bg-primary-doux font-semibold',
            )}
          >
            {t('atelier.mep_bouton')}
          </button>
          <h3 className="m-0 mt-[0.5rem] text-legende font-semibold uppercase text-muted-foreground">{t('atelier.briques')}</h3>
          <ul className="m-0 flex list-none flex-col gap-[2px] p-0" data-liste-briques>
            {projection.briques.map((b) => (
              <LigneBrique
                key={b.id}
                brique={b}
                choisie={b.id === selection}
                onChoisir={() => definirSelection(b.id)}
                onBasculer={() => editer('rapport.operation', { nom: 'basculer', id: b.id }).catch(() => undefined)}
                onDeplacer={(pas) => editer('rapport.operation', { nom: 'deplacer', id: b.id, pas }).catch(() => undefined)}
                onGlisser={() => definirGlissee(b.id)}
                onDeposer={() => {
                  if (glissee && glissee !== b.id)
                    editer('rapport.operation', { nom: 'deposer', id: glissee, cible: b.id }).catch(() => undefined);
                  definirGlissee(null);
                }}
                onFinGlisser={() => definirGlissee(null)}
              />
            ))}
          </ul>
        </div>
        {/* Hors de la liste qui défile : à 700 px de haut, la liste des briques
            dépasse et ces deux boutons resteraient cachés sous le pied. */}
        <div className="flex shrink-0 flex-col gap-[0.375rem] border-t border-border p-[0.75rem]">
          <Bouton onClick={ajouterBloc}>{t('atelier.ajouter_bloc')}</Bouton>
          <Bouton onClick={insererImage}>{t('atelier.inserer_image')}</Bouton>
        </div>
        <BoutonsPiedRail
          principal={{
            libelle: exportEnCours ? t('atelier.export_en_cours') : t('atelier.exporter'),
            action: exporter,
            disabled: exportEnCours,
          }}
          second={{ libelle: t('atelier.retour'), action: onFermer }}
        />
      </aside>
      <div className="min-h-0 w-[38%] shrink-0 overflow-y-auto border-r border-border p-[1rem]" data-editeur>
        {selection === idMiseEnPage ? (
          <EditeurMiseEnPage miseEnPage={projection.miseEnPage} editer={editer} />
        ) : brique ? (
          <EditeurBrique
            key={brique.id}
            module={module}
            brique={brique}
            editer={editer}
            onSupprime={() => definirSelection(null)}
          />
        ) : (
          <p className="m-0 text-note text-muted-foreground">{t('atelier.editeur_vide')}</p>
        )}
      </div>
      <div
        ref={colonneApercu}
        className="min-h-0 min-w-0 flex-1 overflow-y-auto bg-muted p-[1rem]"
        data-apercu
        data-generation={generationAffichee}
        data-compilation={compilation ? 'oui' : 'non'}
      >
        <Apercu pages={pages} erreur={erreurApercu} compilation={compilation} />
      </div>
    </section>
  );
}

function LigneBrique({
  brique,
  choisie,
  onChoisir,
  onBasculer,
  onDeplacer,
  onGlisser,
  onDeposer,
  onFinGlisser,
}: {
  brique: BriqueRapport;
  choisie: boolean;
  onChoisir: () => void;
  onBasculer: () => void;
  onDeplacer: (pas: -1 | 1) => void;
  onGlisser: () => void;
  onDeposer: () => void;
  onFinGlisser: () => void;
}) {
  const t = useTraduction('etudes');
  const titre = brique.titre.trim() === '' ? t('atelier.bloc_defaut') : brique.titre;
  return (
    <li
      draggable
      data-brique={brique.id}
      onDragStart={(e) => {
        e.dataTransfer.effectAllowed = 'move';
        e.dataTransfer.setData('text/plain', brique.id);
        onGlisser();
      }}
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        e.preventDefault();
        onDeposer();
      }}
      onDragEnd={onFinGlisser}
      className={fusionnerClasses(
        'flex items-center gap-[0.375rem] rounded-[5px] px-[0.375rem] py-[2px]',
        choisie && 'bg-primary-doux',
      )}
    >
      <input type="checkbox" checked={brique.actif} onChange={onBasculer} aria-label={titre} />
      <button
        type="button"
        onClick={onChoisir}
        aria-current={choisie ? 'true' : undefined}
        className={fusionnerClasses(
          'min-w-0 flex-1 truncate text-left text-note',
          !brique.actif && 'text-muted-foreground opacity-60',
          choisie && 'font-semibold',
        )}
      >
        {titre}
      </button>
      {choisie && (
        <span className="flex shrink-0 gap-[2px]">
          <button type="button" className="px-[4px] text-legende" aria-label={t('atelier.monter')} title={t('atelier.monter')} onClick={() => onDeplacer(-1)}>
            ▲
          </button>
          <button type="button" className="px-[4px] text-legende" aria-label={t('atelier.descendre')} title={t('atelier.descendre')} onClick={() => onDeplacer(1)}>
            ▼
          </button>
        </span>
      )}
    </li>
  );
}

type Editer = <N extends CommandeEdition>(commande: N, args: ArgumentsEdition<N>) => Promise<ProjectionRapport>;

// Champ de texte relié au cœur : pendant la frappe il montre ce qui est tapé,
// chaque changement part aussitôt ; hors frappe, la valeur du cœur.
function useBrouillon(valeur: string) {
  const [brouillon, definirBrouillon] = useState<string | null>(null);
  return {
    valeur: brouillon ?? valeur,
    changer: definirBrouillon,
    quitter: () => definirBrouillon(null),
  };
}

function ChampTexte({
  id,
  valeur,
  onChange,
  multiligne = false,
  mono = false,
  placeholder,
  libelle,
}: {
  id?: string;
  valeur: string;
  onChange: (v: string) => void;
  multiligne?: boolean;
  mono?: boolean;
  placeholder?: string;
  libelle?: string;
}) {
  const b = useBrouillon(valeur);
  const commun = {
    id,
    value: b.valeur,
    placeholder,
    'aria-label': libelle,
    spellCheck: false,
    onBlur: b.quitter,
  };
  if (multiligne)
    return (
      <textarea
        {...commun}
        rows={14}
        className={fusionnerClasses(classeChamp, 'h-auto min-h-[16rem] w-full resize-y py-[6px]', mono && 'font-mono text-[12.5px]')}
        onChange={(e) => {
          b.changer(e.target.value);
          onChange(e.target.value);
        }}
      />
    );
  return (
    <input
      {...commun}
      type="text"
      className={fusionnerClasses(classeChamp, 'w-full')}
      onChange={(e) => {
        b.changer(e.target.value);
        onChange(e.target.value);
      }}
    />
  );
}

function EditeurBrique({
  module,
  brique,
  editer,
  onSupprime,
}: {
  module: ModuleEtude;
  brique: BriqueRapport;
  editer: Editer;
  onSupprime: () => void;
}) {
  const t = useTraduction('etudes');
  const titre = brique.titre.trim() === '' ? t('atelier.bloc_defaut') : brique.titre;
  const auto = brique.nature === 'generee' && brique.source === 'auto';
  const [texteSection, definirTexteSection] = useState<string | null>(null);
  useEffect(() => {
    if (!auto || !brique.cle) return;
    let vivant = true;
    appeler('rapport.section', { module, cle: brique.cle }).then(
      (r) => vivant && definirTexteSection(r.typ),
      () => undefined,
    );
    return () => {
      vivant = false;
    };
  }, [module, auto, brique.cle]);
  const figer = (contenu: string, mode: BriqueRapport['mode']) =>
    editer('rapport.operation', { nom: 'figer', id: brique.id, contenu, mode }).catch(() => undefined);

  return (
    <Rubrique titre={titre}>
      {brique.nature === 'libre' && (
        <LigneChamp libelle={t('atelier.champ_titre')}>
          {(id) => (
            <ChampTexte
              id={id}
              valeur={brique.titre}
              onChange={(v) => editer('rapport.operation', { nom: 'renommer', id: brique.id, titre: v }).catch(() => undefined)}
            />
          )}
        </LigneChamp>
      )}
      {auto ? (
        <>
          <p className="m-0 text-note text-muted-foreground">{t('atelier.generee_auto')}</p>
          <pre className="m-0 max-h-[28rem] overflow-auto whitespace-pre-wrap rounded-[5px] border border-border bg-champ p-[0.5rem] font-mono text-[12px]" data-texte-section>
            {texteSection ?? ''}
          </pre>
          <div>
            <Bouton variante="principal" onClick={() => editer('rapport.operation', { nom: 'editerSection', id: brique.id }).catch(() => undefined)}>
              {t('atelier.editer_brique')}
            </Bouton>
          </div>
        </>
      ) : (
        <>
          {/* L'éditeur n'a qu'un tiers de la largeur : à 1024 px, la bascule
              passe sous son libellé plutôt que d'être rognée. */}
          <div className="flex flex-wrap items-center gap-x-[0.75rem] gap-y-[0.25rem]">
            <span className="flex items-center text-note text-muted-foreground">
              {t('atelier.champ_ecriture')}
              <BulleAide texte={t('atelier.ecriture_aide')} enLigne />
            </span>
            <BasculeModeBrique mode={brique.mode} onChange={(mode) => figer(brique.contenu, mode)} />
          </div>
          <label className="text-note text-muted-foreground" htmlFor={`contenu-${brique.id}`}>
            {t('atelier.champ_contenu')}
          </label>
          <ChampTexte
            id={`contenu-${brique.id}`}
            multiligne
            mono={brique.mode === 'typst'}
            valeur={brique.contenu}
            placeholder={t('atelier.editeur_placeholder')}
            onChange={(v) => figer(v, brique.mode)}
          />
          <div>
            {brique.nature === 'generee' ? (
              <Bouton onClick={() => editer('rapport.operation', { nom: 'regenerer', id: brique.id }).catch(() => undefined)}>
                {t('atelier.regenerer')}
              </Bouton>
            ) : (
              <Bouton
                className="border-err text-err"
                onClick={() => {
                  editer('rapport.operation', { nom: 'supprimer', id: brique.id }).catch(() => undefined);
                  onSupprime();
                }}
              >
                {t('atelier.supprimer')}
              </Bouton>
            )}
          </div>
        </>
      )}
    </Rubrique>
  );
}

function BasculeModeBrique({ mode, onChange }: { mode: BriqueRapport['mode']; onChange: (mode: BriqueRapport['mode']) => void }) {
  const t = useTraduction('etudes');
  const option = (valeur: BriqueRapport['mode'], libelle: ReactNode) => (
    <button
      type="button"
      role="radio"
      aria-checked={mode === valeur}
      onClick={() => mode !== valeur && onChange(valeur)}
      className={fusionnerClasses(
        'h-[28px] whitespace-nowrap px-[0.625rem] text-note',
        mode === valeur ? 'bg-primary text-primary-foreground' : 'bg-card text-foreground hover:bg-primary-doux',
      )}
    >
      {libelle}
    </button>
  );
  return (
    <div role="radiogroup" aria-label={t('atelier.champ_ecriture')} className="inline-flex overflow-hidden rounded-[5px] border border-border">
      {option('simple', t('atelier.mode_simple'))}
      {option('typst', t('atelier.mode_typst'))}
    </div>
  );
}

function EditeurMiseEnPage({ miseEnPage: m, editer }: { miseEnPage: MiseEnPageRapport; editer: Editer }) {
  const t = useTraduction('etudes');
  const changer = (changements: Partial<MiseEnPageRapport>) =>
    editer('rapport.operation', { nom: 'miseEnPage', miseEnPage: changements }).catch(() => undefined);
  if (m.preambuleTypst !== null)
    return (
      <Rubrique titre={t('atelier.mep_bouton')}>
        <p className="m-0 text-note text-muted-foreground">{t('atelier.mep_avance_actif')}</p>
        <ChampTexte multiligne mono valeur={m.preambuleTypst} libelle={t('atelier.mep_bouton')} onChange={(v) => changer({ preambuleTypst: v })} />
        <div>
          <Bouton onClick={() => changer({ preambuleTypst: null })}>{t('atelier.mep_revenir_reglages')}</Bouton>
        </div>
      </Rubrique>
    );
  return (
    <Rubrique titre={t('atelier.mep_bouton')}>
      <LigneChamp libelle={t('atelier.mep_format')}>
        {(id) => (
          <select id={id} className={fusionnerClasses(classeSelect, 'w-[10rem]')} value={m.format} onChange={(e) => changer({ format: e.target.value as MiseEnPageRapport['format'] })}>
            <option value="a4">A4</option>
            <option value="us-letter">US Letter</option>
          </select>
        )}
      </LigneChamp>
      <LigneChamp libelle={t('atelier.mep_marge')}>
        {(id) => <ChampDecimal id={id} className="w-[6rem]" valeur={m.margeCm} onCommit={(v) => changer({ margeCm: v })} />}
      </LigneChamp>
      <LigneChamp libelle={t('atelier.mep_taille')}>
        {(id) => <ChampDecimal id={id} className="w-[6rem]" valeur={m.taillePt} onCommit={(v) => changer({ taillePt: v })} />}
      </LigneChamp>
      <LigneChamp libelle={t('atelier.mep_entete')}>
        {(id) => <ChampTexte id={id} valeur={m.entete} onChange={(v) => changer({ entete: v })} />}
      </LigneChamp>
      <LigneChamp libelle={t('atelier.mep_pied')}>
        {(id) => <ChampTexte id={id} valeur={m.pied} onChange={(v) => changer({ pied: v })} />}
      </LigneChamp>
      <div>
        <Bouton onClick={() => editer('rapport.operation', { nom: 'passerAvance' }).catch(() => undefined)}>{t('atelier.mep_passer_avance')}</Bouton>
      </div>
    </Rubrique>
  );
}

// Largeur en pixels de l'écran d'une page dans la colonne d'aperçu : la
// colonne sans ses marges, au plus 720 px CSS (la largeur des pages), moins
// le filet de la page, à l'échelle de l'écran. Le cœur trame à cette
// largeur : une image plus large ne serait que réduite ici, après avoir coûté
// son tramage et son transfert, et même un écart de deux pixels l'adoucit.
const filetPagePx = 2;
function largeurPagePx(colonne: HTMLElement | null): number | undefined {
  if (!colonne) return undefined;
  const style = window.getComputedStyle(colonne);
  const interieur = colonne.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  if (!(interieur > filetPagePx)) return undefined;
  const css = Math.min(720, interieur) - filetPagePx;
  return Math.min(2880, Math.max(160, Math.ceil(css * (window.devicePixelRatio || 1))));
}

// Chaque page est une image servie par le cœur : le rendu du compilateur
// n'entre jamais dans le document comme balisage, un contenu de rapport ne
// peut donc rien y exécuter, et il ne traverse pas le pont.
function Apercu({ pages, erreur, compilation }: { pages: PageApercu[]; erreur: string | null; compilation: boolean }) {
  const t = useTraduction('etudes');
  return (
    <div className="mx-auto flex max-w-[720px] flex-col gap-[1rem]">
      {erreur !== null && (
        <p className="m-0 whitespace-pre-wrap font-mono text-[12px] text-err" data-erreur-apercu>
          {t('atelier.erreur_apercu')} {erreur}
        </p>
      )}
      {pages.length === 0 ? (
        <p className="m-0 text-note text-muted-foreground">{compilation ? t('atelier.compilation') : t('atelier.apercu_vide')}</p>
      ) : (
        pages.map((p, i) => (
          <img
            key={`${i}-${p.empreinte}`}
            src={`/apercu/${encodeURIComponent(p.id)}`}
            alt={`Page ${i + 1}`}
            data-page-apercu={i + 1}
            className="block w-full border border-border bg-white"
          />
        ))
      )}
    </div>
  );
}
