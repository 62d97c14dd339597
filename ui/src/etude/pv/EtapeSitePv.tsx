// Étape « Site » des deux pages PV : sous-préfecture, nom, point posé, ligne
// d'ensoleillement, plan des panneaux et partage à gauche ; carte de la
// ressource et fiche (sous-préfecture) ou couverture (point libre) à droite.
// Les textes des coordonnées restent dans la vue jusqu'à ce qu'on pose le
// point ; tout le reste vient de la projection et repart en intentions.
import { useMemo, useState, type ReactNode } from 'react';
import { intentionsEtude } from '../../etudes/etude';
import { Bouton } from '../../kit/Bouton';
import { useBaseReference } from '../../reference/base';
import { useTraduction } from '../../texte/catalogue';
import { ChoixSousPrefecture } from '../ChoixSousPrefecture';
import { FicheSousPrefecture } from '../FicheSousPrefecture';
import { attributsDecimal, classeChamp, LigneChamp, SectionRepliable, SectionSaisie, VerdictRefus } from '../formulaire';
import { ErreurCommande, texteErreur } from '../../pont/pont';
import { nombreDepuisTexte, pointSurLeGlobe, texteDecimal } from '../nombres';
import { useVerdictCouverture } from '../requetesSite';
import { ResumeRessource } from '../ressource/ResumeRessource';
import { CouvertureCalage } from '../ressource/CouvertureCalage';
import { ChampValeurPv } from './CadreEtudePv';
import type { DemandeResumeRessource } from '../../pont/commandes';
import type { EtatSitePv, ModuleEtude, PlanPanneaux, RessourcePv, SitePv } from '../../pont/projections';
import { useVuePv } from './VuePv';

/** Une coordonnée tapée : le texte reste dans la vue jusqu'à ce qu'on pose le point (Entrée le pose). */
function ChampCoordonnee({
  libelle,
  exemple,
  texte,
  onTexte,
  onEntree,
}: {
  libelle: string;
  exemple: string;
  texte: string;
  onTexte: (t: string) => void;
  onEntree: () => void;
}) {
  return (
    <LigneChamp libelle={libelle}>
      {(id) => (
        <input
          id={id}
          {...attributsDecimal}
          className={`${classeChamp} w-[112px] text-right`}
          placeholder={exemple}
          value={texte}
          onChange={(e) => onTexte(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && onEntree()}
        />
      )}
    </LigneChamp>
  );
}

export function EtapeSitePv({
  module,
  site,
  plan,
  etat,
  ressource,
  revision,
  complement,
  partage,
  bornes,
}: {
  module: ModuleEtude;
  site: SitePv;
  plan: PlanPanneaux;
  etat: EtatSitePv;
  /** La ressource en vigueur du document, ou null. */
  ressource: RessourcePv | null;
  /** Révision de l'étude : la ligne d'ensoleillement, écrite par le cœur, la suit. */
  revision: number;
  /** Sections propres à la page, entre l'identité et le plan (températures du champ). */
  complement?: ReactNode;
  partage?: ReactNode;
  /** Refus des valeurs tenues hors bornes, par chemin (projection). */
  bornes?: Record<string, string>;
}) {
  const t = useTraduction('pv');
  const te = useTraduction('etudes');
  const resume = useVuePv(module === 'pv-champ' ? 'pv-champ' : 'pv-autonome', 'site', revision).data?.resume ?? null;
  const intentions = useMemo(() => intentionsEtude(module), [module]);
  const base = useBaseReference().data;
  const sp = useMemo(
    () => (site.sousPrefecture ? (base?.sousPrefectures.find((s) => s.pcode === site.sousPrefecture) ?? null) : null),
    [base, site.sousPrefecture],
  );
  const [nom, definirNom] = useState(site.nom);
  const [vuNom, definirVuNom] = useState(site.nom);
  if (vuNom !== site.nom) {
    // Le nom a changé dans le cœur (choix d'une sous-préfecture) : le champ le suit.
    definirVuNom(site.nom);
    definirNom(site.nom);
  }
  const [latTexte, definirLatTexte] = useState(texteDecimal(site.latitudeDeg));
  const [lonTexte, definirLonTexte] = useState(texteDecimal(site.longitudeDeg));
  const point = site.latitudeDeg !== null && site.longitudeDeg !== null ? { latitudeDeg: site.latitudeDeg, longitudeDeg: site.longitudeDeg } : null;
  const [vuPoint, definirVuPoint] = useState(point);
  if (vuPoint?.latitudeDeg !== point?.latitudeDeg || vuPoint?.longitudeDeg !== point?.longitudeDeg) {
    // Point posé ailleurs (sous-préfecture choisie) : les champs le montrent.
    definirVuPoint(point);
    if (point) {
      definirLatTexte(texteDecimal(point.latitudeDeg));
      definirLonTexte(texteDecimal(point.longitudeDeg));
    }
  }
  const lat = nombreDepuisTexte(latTexte);
  const lon = nombreDepuisTexte(lonTexte);
  const valides = pointSurLeGlobe(lat, lon);
  const [refusPoint, definirRefusPoint] = useState<string | null>(null);
  // Le point déjà posé ne se repose que pour relire la ressource gelée d'une
  // étude rouverte ; une lecture échouée se retente par l'actualisation des données.
  const peutPoser = valides && (!point || lat !== point.latitudeDeg || lon !== point.longitudeDeg || etat.figee);
  // Le verdict du point libre : la couverture de la carte et, sans ressource,
  // la cause qui l'empêche quand la lecture n'en donne pas.
  const verdict = useVerdictCouverture(sp ? null : point);
  const enErreur = !ressource && (!!etat.erreur || verdict.isError);
  // La carte de ressource montre le message de l'erreur même, tel que le
  // client l'écrit.
  const messageRessource = ressource
    ? null
    : (etat.erreur?.message ?? (verdict.isError ? texteErreur(verdict.error) : null));
  const poser = () => {
    if (!peutPoser) return;
    intentions.intention('poserPoint', { latitudeDeg: lat, longitudeDeg: lon }).then(
      () => definirRefusPoint(null),
      (e: unknown) => {
        if (e instanceof ErreurCommande && e.code === 'VALEUR_HORS_BORNES') definirRefusPoint(e.message);
      },
    );
  };
  const validerNom = () => {
    if (nom !== site.nom) void intentions.modifier('site.nom', nom);
  };

  let ligne: string;
  let ton = 'text-muted-foreground';
  if (!point) ligne = t('hse_absent');
  else if (enErreur) {
    ligne = t('hse_erreur');
    ton = 'text-destructive';
  } else if (etat.lecture || !resume) ligne = t('hse_charge');
  else ligne = resume;

  // La carte montre la ressource en vigueur (celle du document), telle que
  // corrigée ; sur un point libre, avec la couverture de son verdict.
  const demandeCarte: DemandeResumeRessource = sp
    ? { pcode: sp.pcode, calee: etat.calee, climatologieCorrigee: true }
    : point
      ? {
          ...point,
          ...(ressource ? { valeurs: ressource.hepParMois, mode: ressource.mode } : {}),
          couverture: verdict.data?.couverture ?? null,
          enCours: etat.enLecture,
          erreur: messageRessource,
          climatologieCorrigee: true,
        }
      : {};

  return (
    <div className="grid gap-[1.25rem] min-[1180px]:grid-cols-[minmax(0,1fr)_minmax(0,24rem)]">
      <div className="flex min-w-0 flex-col">
        <SectionSaisie titre={t('site_identite')} aide={t('hse_titre')}>
          <div className="flex flex-col gap-[0.5rem]">
            <ChoixSousPrefecture
              choisie={sp}
              cale={etat.calee}
              onChoisir={(s) => void intentions.intention('choisirSousPrefecture', { pcode: s.pcode })}
              onCaler={(c) => void intentions.intention('basculerCalage', { calee: c })}
            />
            <LigneChamp libelle={t('site_nom')}>
              {(id) => (
                <input
                  id={id}
                  type="text"
                  className={`${classeChamp} w-full max-w-[20rem]`}
                  placeholder={t('site_nom_exemple')}
                  value={nom}
                  onChange={(e) => definirNom(e.target.value)}
                  onBlur={validerNom}
                  onKeyDown={(e) => e.key === 'Enter' && validerNom()}
                />
              )}
            </LigneChamp>
            <ChampCoordonnee libelle={t('site_lat')} exemple="9,8459" texte={latTexte} onTexte={definirLatTexte} onEntree={poser} />
            <ChampCoordonnee libelle={t('site_lon')} exemple="-9,7115" texte={lonTexte} onTexte={definirLonTexte} onEntree={poser} />
            {[refusPoint ?? bornes?.['site.latitudeDeg'] ?? bornes?.['site.longitudeDeg'] ?? null].map(
              (r) =>
                r && (
                  <div key="refus" data-refus="" className="pl-[calc(168px+0.75rem)]">
                    <VerdictRefus verdict={{ faute: r }} />
                  </div>
                ),
            )}
            <div className="grid grid-cols-[168px_minmax(0,1fr)] gap-x-[0.75rem]">
              <span />
              <div>
                <Bouton onClick={poser} disabled={!peutPoser || etat.lecture}>
                  {point ? t('site_reposer') : t('site_poser')}
                </Bouton>
              </div>
            </div>
            <p className={`m-0 text-note ${ton}`} role="status" data-ligne-ensoleillement="">
              {ligne}
            </p>
          </div>
        </SectionSaisie>
        {complement}
        <SectionSaisie titre={t('be_plan_titre')} aide={t('be_plan_aide')}>
          <div className="flex flex-col gap-[0.5rem]">
            <ChampValeurPv
              libelle={t('be_plan_inclinaison')}
              unite={t('unite_degres')}
              valeur={plan.inclinaisonDeg}
              refus={bornes?.['plan.inclinaisonDeg']}
              onChange={(v) => intentions.modifier('plan.inclinaisonDeg', v)}
            />
            <ChampValeurPv
              libelle={t('be_plan_orientation')}
              unite={t('unite_degres')}
              valeur={plan.orientationDeg}
              onChange={(v) => intentions.modifier('plan.orientationDeg', v)}
            />
          </div>
        </SectionSaisie>
        {partage}
      </div>
      <div className="flex min-w-0 flex-col gap-[1rem]">
        <ResumeRessource demande={demandeCarte} />
        {sp ? (
          <SectionRepliable titre={te('sous_prefecture.fiche_titre')}>
            <FicheSousPrefecture sp={sp} />
          </SectionRepliable>
        ) : (
          <SectionRepliable titre={te('parcours.ressource_couverture')}>
            <CouvertureCalage point={point} />
          </SectionRepliable>
        )}
      </div>
    </div>
  );
}
