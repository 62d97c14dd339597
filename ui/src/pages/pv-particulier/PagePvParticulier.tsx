// Page « Photovoltaïque autonome » : l'installation d'un foyer hors réseau,
// en cinq étapes. Le cœur tient l'étude, la dimensionne à chaque
// modification et simule à la demande ; la page montre sa projection et
// renvoie chaque saisie en intention.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useEtude, intentionsEtude } from '../../etudes/etude';
import { useCompteurEcran } from '../../etudes/suivi';
import {
  BadgeMode,
  CelluleNombre,
  ChampNombre,
  classeChamp,
  classeSelect,
  decimalesUtiles,
  GroupeCellules,
  LigneChamp,
  SectionSaisie,
  type IssueEnvoi,
} from '../../etude/formulaire';
import { CadreEtudePv, SectionEtape } from '../../etude/pv/CadreEtudePv';
import { usePublierActionsPv } from '../../etude/pv/actionsPv';
import { EtapeSitePv } from '../../etude/pv/EtapeSitePv';
import { SectionPartage } from '../../partage/SectionPartage';
import type { Appareil, Moment, Monnaie, ProjectionEtude, ProjectionPvAutonome, SaisiePvAutonome } from '../../pont/projections';
import type { EtapeRail } from '../../etude/rail';
import { Bouton } from '../../kit/Bouton';
import { AtelierRapport } from '../../rapports/AtelierRapport';
import { useTraduction } from '../../texte/catalogue';
import { RubriquesPv, useVuePv } from '../../etude/pv/VuePv';
import { VueResultatPvAutonome } from './VueResultatPvAutonome';
import { VueSimulationPvAutonome } from './VueSimulationPvAutonome';

const module = 'pv-autonome';

const clesMoment: Record<Moment, string> = {
  soir: 'conso_moment_soir',
  jour: 'conso_moment_jour',
  jour_nuit: 'conso_moment_jour_nuit',
};
const ordreMoments: Moment[] = ['soir', 'jour', 'jour_nuit'];
// La clé du libellé de chaque champ chiffré d'un appareil, écrite entière :
// le contrôle du catalogue la retrouve ainsi dans le code.
const clesChampAppareil = { puissanceW: 'conso_puissance', heuresParJour: 'conso_heures', quantite: 'conso_quantite' } as const;

export function PagePvParticulier() {
  // Un nouveau compteur (nouvelle étude, étude ouverte) remonte tout l'écran.
  const compteur = useCompteurEcran(module);
  return <EcranPvParticulier key={compteur} />;
}

export function EcranPvParticulier() {
  const t = useTraduction('pv');
  const etude = useEtude<ProjectionPvAutonome>(module);
  const p = etude.projection;
  const intentions = useMemo(() => intentionsEtude(module), []);
  const s = p?.saisie;
  const nomEtude = (s?.site.nom ?? '').trim();
  const e = p?.evaluation;
  // Les entrées de la simulation existent quand le dimensionnement et les facteurs du plan existent.
  const simulable = !!e?.dimensionnement && !!e.valeurs.facteursPlan;
  const enCours = p?.simulation.enCours ?? false;
  const aller = (etape: string) => void intentions.intention('choisirEtape', { etape });
  const lancer = () => {
    void intentions.calculer();
    aller('simulation');
  };
  const [atelierOuvert, definirAtelierOuvert] = useState(false);
  // Le rapport dit ce que donne la simulation : sans résultat frais, il la
  // lance d'abord (sans changer d'étape) et s'ouvre quand une simulation
  // posée après la demande a répondu, résultat ou refus. `numero` croît à
  // chaque simulation posée : un refus déjà là ne compte pas pour réponse.
  const [attenteRapport, definirAttenteRapport] = useState<number | null>(null);
  const sim = p?.simulation;
  const frais = (x: typeof sim) => !!x && x.present && !x.perimee && !x.enCours;
  const etatFrais = frais(sim);
  const resultatFrais = etatFrais && sim?.refus === null;
  // Le pied publie cette action après le rendu : un clic juste après le
  // départ d'une simulation trouverait sinon l'état d'avant (rien en route),
  // relancerait, se verrait refusé et perdrait la demande. L'action lit donc
  // la simulation du dernier rendu.
  const simActuelle = useRef(sim);
  simActuelle.current = sim;
  const demanderRapport = () => {
    const sim = simActuelle.current;
    if (frais(sim) && sim?.refus === null) definirAtelierOuvert(true);
    else if (sim) {
      definirAttenteRapport(sim.numero);
      // Une simulation déjà en route est attendue : en relancer une serait
      // refusé, et la demande se perdrait sans un mot.
      if (sim.enCours) return;
      // Un lancement refusé emporte la demande : sinon la prochaine
      // simulation, lancée bien plus tard, ouvrirait l'atelier sans qu'on l'ait demandé.
      void intentions.calculer().catch(() => definirAttenteRapport(null));
    }
  };
  useEffect(() => {
    if (attenteRapport === null || !sim || sim.enCours || sim.numero <= attenteRapport) return;
    if (etatFrais) {
      definirAttenteRapport(null);
      definirAtelierOuvert(true);
    } else {
      // La simulation attendue répondait à des saisies changées depuis : le
      // rapport en veut une des saisies actuelles.
      definirAttenteRapport(sim.numero);
      void intentions.calculer().catch(() => definirAttenteRapport(null));
    }
  }, [attenteRapport, etatFrais, sim?.numero, sim?.enCours]);
  usePublierActionsPv(module, `${p?.revision ?? -1}|${simulable}|${enCours}|${!!p?.site.erreur}|${resultatFrais}`, {
    nomEtude: nomEtude === '' ? undefined : nomEtude,
    enCours,
    ...(simulable ? { calculer: lancer, exporterRapport: demanderRapport } : {}),
  });
  if (!p || !s || !e) return null;
  // L'atelier prend la place de la page ; le cœur bâtit le rapport de
  // l'étude telle qu'elle est à son ouverture.
  if (atelierOuvert)
    return (
      <section data-page="pv-particulier" className="h-full min-h-0">
        <AtelierRapport module={module} onFermer={() => definirAtelierOuvert(false)} />
      </section>
    );

  const etapes: EtapeRail[] = [
    { cle: 'site', libelle: t('etape_site') },
    { cle: 'consommation', libelle: t('etape_consommation') },
    { cle: 'reglages', libelle: t('etape_reglages') },
    { cle: 'resultat', libelle: t('etape_resultat'), groupe: 'resultats' },
    { cle: 'simulation', libelle: t('etape_simulation'), groupe: 'resultats' },
  ];
  const titres: Record<string, string> = {
    site: t('site_titre'),
    consommation: t('conso_titre'),
    reglages: t('reglages_titre'),
    resultat: t('resultat_titre'),
    simulation: t('sim_titre'),
  };
  const active = p.etapeActive;
  return (
    <CadreEtudePv
      module={module}
      titre={t('particulier_titre')}
      nomEtude={nomEtude}
      badge={<BadgeMode mode={s.ressource?.mode ?? 'brut'} />}
      etapes={etapes}
      active={active}
      onNaviguer={aller}
    >
      <SectionEtape titre={titres[active] ?? active}>
        {active === 'site' && (
          <EtapeSitePv
            bornes={p.bornes}
            module={module}
            site={s.site}
            plan={s.plan}
            etat={p.site}
            ressource={s.ressource}
            revision={p.revision}
            partage={<SectionPartage module={module} confidentielle={s.partage?.confidentielle ?? false} />}
          />
        )}
        {active === 'consommation' && <EtapeConsommation saisie={s} projection={p} />}
        {active === 'reglages' && <EtapeReglages saisie={s} decimalesPrix={p.decimalesPrix} bornes={p.bornes} />}
        {active === 'resultat' &&
          (e.dimensionnement ? (
            <VueResultatPvAutonome revision={p.revision} />
          ) : (
            <p className="m-0 text-note text-muted-foreground">{t('resultat_attente')}</p>
          ))}
        {active === 'simulation' && <EtapeSimulation projection={p} simulable={simulable} lancer={lancer} />}
      </SectionEtape>
    </CadreEtudePv>
  );
}

function EtapeConsommation({ saisie, projection }: { saisie: SaisiePvAutonome; projection: ProjectionPvAutonome }) {
  const t = useTraduction('pv');
  const intentions = useMemo(() => intentionsEtude(module), []);
  const appareils = saisie.appareils;
  // Une cellule écrit son propre membre ; une ligne ajoutée ou retirée
  // rebâtit la liste sur la projection tenue à l'envoi, après les cellules
  // validées juste avant (le clic sur « Retirer » ôte le focus d'une cellule).
  const changer = <K extends keyof Appareil>(i: number, membre: K, valeur: Appareil[K]) =>
    intentions.modifier(`appareils[${i}].${membre}`, valeur);
  const liste = (p: ProjectionEtude) => (p as ProjectionPvAutonome).saisie.appareils;
  const retirer = (i: number) => void intentions.modifierSelon('appareils', (p) => liste(p).filter((_, j) => j !== i));
  const ajouter = () =>
    void intentions.modifierSelon('appareils', (p) => [
      ...liste(p),
      { nom: '', puissanceW: 0, heuresParJour: 0, quantite: 1, moment: 'jour_nuit' },
    ]);
  // La colonne d'énergie et le bilan sont écrits par le cœur.
  const vue = useVuePv(module, 'consommation', projection.revision).data;
  const colonnes = [t('conso_nom'), t('conso_puissance'), t('conso_heures'), t('conso_quantite'), t('conso_moment'), t('conso_energie')];
  return (
    <div className="grid gap-[1.25rem] min-[1180px]:grid-cols-[minmax(0,1fr)_minmax(0,18rem)]">
      <SectionSaisie titre={t('conso_appareils_titre')} aide={`${t('conso_aide')} ${t('conso_moment_aide')}`}>
        <GroupeCellules>
          <div className="overflow-x-auto">
            <table className="w-full border-collapse text-note">
              <thead>
                <tr className="border-b border-border text-muted-foreground">
                  {colonnes.map((c, i) => (
                    <th key={c} scope="col" className={`py-[0.375rem] pr-[0.5rem] font-medium ${i === 0 || i === 4 ? 'text-left' : 'text-right'}`}>
                      {c}
                    </th>
                  ))}
                  <th scope="col" />
                </tr>
              </thead>
              <tbody>
                {appareils.map((a, i) => (
                  <LigneAppareil
                    // Le nom dans la clé : une ligne retirée ne laisse pas son texte à la suivante.
                    key={`${i}|${a.nom}`}
                    appareil={a}
                    energie={vue?.energies?.[i] ?? ''}
                    bornes={projection.bornes}
                    indice={i}
                    onChange={(membre, valeur) => changer(i, membre, valeur)}
                    onRetirer={() => retirer(i)}
                  />
                ))}
              </tbody>
            </table>
          </div>
        </GroupeCellules>
        <div>
          <Bouton onClick={ajouter}>{t('conso_ajouter')}</Bouton>
        </div>
      </SectionSaisie>
      <div>{vue?.vue === 'consommation' && <RubriquesPv rubriques={vue.rubriques} />}</div>
    </div>
  );
}

function LigneAppareil({
  appareil,
  energie,
  bornes,
  indice,
  onChange,
  onRetirer,
}: {
  appareil: Appareil;
  energie: string;
  bornes?: Record<string, string>;
  indice: number;
  onChange: <K extends keyof Appareil>(membre: K, valeur: Appareil[K]) => IssueEnvoi;
  onRetirer: () => void;
}) {
  const t = useTraduction('pv');
  const [nom, definirNom] = useState(appareil.nom);
  const libelle = (cle: string) => `${t(cle)} ${appareil.nom}`;
  return (
    <tr className="border-b border-filet last:border-b-0">
      <td className="py-[0.25rem] pr-[0.5rem]">
        <input
          type="text"
          className={`${classeChamp} h-[28px] w-full min-w-[8rem] px-[6px]`}
          placeholder={t('conso_placeholder_nom')}
          aria-label={t('conso_nom')}
          value={nom}
          onChange={(e) => definirNom(e.target.value)}
          onBlur={() => nom !== appareil.nom && void onChange('nom', nom)}
        />
      </td>
      {(['puissanceW', 'heuresParJour', 'quantite'] as const).map((champ) => (
        <td key={champ} className="py-[0.25rem] pr-[0.5rem] text-right">
          <CelluleNombre
            valeur={appareil[champ]}
            decimales={decimalesUtiles(appareil[champ])}
            libelle={libelle(clesChampAppareil[champ])}
            refus={bornes?.[`appareils[${indice}].${champ}`]}
            // Effacée, une cellule vaut 0 : l'appareil reste listé, sans consommer.
            vide={0}
            onCommit={(v) => onChange(champ, v ?? 0)}
          />
        </td>
      ))}
      <td className="py-[0.25rem] pr-[0.5rem]">
        <select
          className={`${classeSelect} h-[28px]`}
          aria-label={libelle('conso_moment')}
          value={appareil.moment}
          onChange={(e) => void onChange('moment', e.target.value as Moment)}
        >
          {ordreMoments.map((m) => (
            <option key={m} value={m}>
              {t(clesMoment[m])}
            </option>
          ))}
        </select>
      </td>
      <td className="py-[0.25rem] pr-[0.5rem] text-right tabular-nums whitespace-nowrap">{energie}</td>
      <td className="py-[0.25rem]">
        <Bouton taille="compacte" onClick={onRetirer}>
          {t('conso_retirer')}
        </Bouton>
      </td>
    </tr>
  );
}

function EtapeReglages({
  saisie,
  decimalesPrix,
  bornes,
}: {
  saisie: SaisiePvAutonome;
  decimalesPrix: ProjectionPvAutonome['decimalesPrix'];
  bornes?: Record<string, string>;
}) {
  const t = useTraduction('pv');
  const intentions = useMemo(() => intentionsEtude(module), []);
  const c = saisie.couts;
  // Chaque prix s'écrit avec les décimales que le cœur lui donne. Une
  // fonction et non un composant : un composant défini ici serait recréé à
  // chaque rendu, et le champ perdrait le focus en pleine frappe.
  const champPrix = (cle: keyof SaisiePvAutonome['couts'], libelle: string, unite: string) => (
    <ChampNombre
      libelle={libelle}
      unite={unite}
      decimales={decimalesPrix[cle]}
      valeur={c[cle]}
      refus={bornes?.[`couts.${cle}`]}
      onCommit={(v) => intentions.modifier(`couts.${cle}`, v)}
    />
  );
  return (
    <div className="flex flex-col">
      <SectionSaisie titre={t('reglages_dimensionnement_titre')}>
        <div className="flex flex-col gap-[0.5rem]">
          {/* Effacés, les jours d'autonomie et la puissance du module valent 1 ;
              une valeur tapée nulle ou négative reste refusée par ses bornes. */}
          <ChampNombre
            libelle={t('reglages_autonomie')}
            decimales={decimalesUtiles(saisie.joursAutonomie)}
            valeur={saisie.joursAutonomie}
            vide={1}
            refus={bornes?.joursAutonomie}
            onCommit={(v) => intentions.modifier('joursAutonomie', v)}
          />
          <LigneChamp libelle={t('reglages_batterie')}>
            {(id) => (
              <select
                id={id}
                className={`${classeSelect} w-[160px]`}
                value={saisie.batterie}
                onChange={(e) => void intentions.modifier('batterie', e.target.value)}
              >
                <option value="lithium">{t('reglages_lithium')}</option>
                <option value="plomb">{t('reglages_plomb')}</option>
              </select>
            )}
          </LigneChamp>
          <ChampNombre
            libelle={t('reglages_module')}
            unite="Wc"
            decimales={decimalesUtiles(saisie.moduleWc)}
            valeur={saisie.moduleWc}
            vide={1}
            refus={bornes?.moduleWc}
            onCommit={(v) => intentions.modifier('moduleWc', v)}
          />
        </div>
      </SectionSaisie>
      <SectionSaisie titre={t('reglages_couts')} aide={t('reglages_couts_aide')}>
        <div className="flex flex-col gap-[0.5rem]">
          <LigneChamp libelle={t('reglages_monnaie')}>
            {(id) => (
              <select
                id={id}
                className={`${classeSelect} w-[160px]`}
                value={saisie.monnaie}
                onChange={(e) => void intentions.intention('choisirMonnaie', { monnaie: e.target.value as Monnaie })}
              >
                {(['GNF', 'USD', 'EUR', 'XOF'] as const).map((m) => (
                  <option key={m} value={m}>
                    {m}
                  </option>
                ))}
              </select>
            )}
          </LigneChamp>
          {/* Reconstruits à chaque monnaie : ils montrent les prix convertis. */}
          <div key={saisie.monnaie} className="flex flex-col gap-[0.5rem]">
            {champPrix('kwcInstalle', t('reglages_cout_kwc'), `${saisie.monnaie}/kWc`)}
            {champPrix('kwhBatterie', t('reglages_cout_batt'), `${saisie.monnaie}/kWh`)}
            {champPrix('onduleurParKw', t('reglages_cout_ond'), `${saisie.monnaie}/kW`)}
            {champPrix('kwhEvite', t('reglages_cout_ref'), `${saisie.monnaie}/kWh`)}
          </div>
        </div>
      </SectionSaisie>
    </div>
  );
}

function EtapeSimulation({ projection, simulable, lancer }: { projection: ProjectionPvAutonome; simulable: boolean; lancer: () => void }) {
  const t = useTraduction('pv');
  const sim = projection.simulation;
  if (sim.enCours)
    return (
      <p className="m-0 text-note text-muted-foreground" role="status">
        {t(sim.phase === 'lecture' ? 'sim_lecture' : 'sim_en_cours')}
      </p>
    );
  const sansEtat = !sim.present || sim.perimee;
  let ligne: { texte: string; classe: string } | null = null;
  if (sansEtat) {
    if (!simulable) ligne = { texte: t('resultat_attente'), classe: 'text-muted-foreground' };
    else if (sim.perimee) ligne = { texte: t('sim_perimee'), classe: 'text-vigilance' };
    // Les heures de la base intégrée sont modélisées : seules celles servies au point se disent réelles.
    else ligne = { texte: t(projection.saisie.site.sousPrefecture ? 'sim_a_lancer_base' : 'sim_a_lancer'), classe: 'text-muted-foreground' };
  }
  return (
    <div className="flex flex-col gap-[1rem]">
      {ligne && (
        <div className="flex flex-wrap items-center gap-[1rem]">
          <p className={`m-0 text-note ${ligne.classe}`} role="status">
            {ligne.texte}
          </p>
          {simulable && (
            <Bouton variante="principal" onClick={lancer}>
              {sim.perimee ? t('sim_relancer') : t('sim_lancer')}
            </Bouton>
          )}
        </div>
      )}
      {sim.refus !== null && (
        <p className="m-0 text-note text-destructive" role="alert">
          {t('sim_refus', { cause: sim.refus })}
        </p>
      )}
      {sim.lecture && <VueSimulationPvAutonome revision={projection.revision} numero={sim.numero} />}
    </div>
  );
}
