// La table des commandes du cœur vue depuis la vue : pour chaque nom, la forme
// des arguments (celle que la table du cœur contrôle avant le gestionnaire,
// core/commandes/) et celle de la réponse. `appeler` la lit : un nom inconnu,
// un argument de trop ou une réponse lue de travers ne compilent pas.
// Écrite à la main, une fois : le cœur ne déclare que ses arguments, pas ses
// réponses. Une commande ajoutée au cœur s'ajoute ici avec sa forme.
import type { ModuleEtude, ProjectionEtude, ProjectionMinireseau, ProjectionPv } from './projections';

/** Arguments d'une commande qui n'en prend aucun. */
type Aucun = undefined;
type ArgModule = { module: ModuleEtude };
type ArgModulePv = { module: 'pv-autonome' | 'pv-champ' };
type ArgPoint = { latitudeDeg: number; longitudeDeg: number };
/** Modification d'un champ de l'étude : sans valeur, le membre est retiré. */
type ArgModifier = { chemin: string; valeur?: unknown };
type ArgIntention = { nom: string; args?: Record<string, unknown> };
/** Des arguments de plus, à côté de ceux qui désignent l'étude (s'il y en a). */
type Avec<A, B> = A extends undefined ? B : A & B;

/**
 * Les commandes d'une étude tenue par le cœur, les mêmes pour le mini-réseau
 * (`parcours`) et pour le PV (`pv`) : chacune rend la projection de l'étude.
 * `A` désigne l'étude : rien pour le mini-réseau, le module pour le PV.
 */
type CommandesEtude<D extends string, A, P> = {
  [V in 'etat' | 'nouvelle' | 'calculer' | 'annuler' as `${D}.${V}`]: { args: A; resultat: P };
} & { [C in `${D}.modifier`]: { args: Avec<A, ArgModifier>; resultat: P } } & {
  [C in `${D}.intention`]: { args: Avec<A, ArgIntention>; resultat: P };
};

/** Issue d'un export : le chemin écrit, ou l'abandon dans le dialogue. */
type IssueExport = { chemin?: string; annule?: boolean };

/** La figure demandée au cœur, qu'il dessine (SVG) à la largeur voulue. */
export type SourceFigure = {
  type: 'climatologie' | 'moisHeure' | 'barresRessource' | 'schemaCouverture' | 'resultat' | 'pv';
  poignee?: string;
  pcode?: string;
  calee?: boolean;
  latitudeDeg?: number;
  longitudeDeg?: number;
  nom?: string;
  marques?: boolean;
  version?: string;
  /** Barres d'une ressource tenue par l'écran : ses douze valeurs. */
  valeurs?: number[];
  /** Schéma de couverture : les mailles du domaine et celle du site, écrites par le cœur. */
  cellules?: { latMin: number; lonMin: number; ancre?: string }[];
  celluleSite?: { latMin: number; lonMin: number };
};

/**
 * Ce que la carte de ressource montre : une sous-préfecture, ou un point avec
 * les douze valeurs et le mode de sa ressource et la couverture de son verdict,
 * et son état.
 */
export type DemandeResumeRessource = {
  pcode?: string;
  calee?: boolean;
  latitudeDeg?: number;
  longitudeDeg?: number;
  valeurs?: number[];
  mode?: ModeCalage;
  couverture?: CouvertureSite | null;
  enCours?: boolean;
  erreur?: string | null;
  climatologieCorrigee?: boolean;
  avecDetail?: boolean;
};

/** Une opération de l'atelier de rapport, appliquée par le cœur, qui rend la projection nouvelle. */
export type OperationRapport = {
  nom:
    | 'basculer'
    | 'deplacer'
    | 'reordonner'
    | 'deposer'
    | 'renommer'
    | 'figer'
    | 'editerSection'
    | 'regenerer'
    | 'ajouterBloc'
    | 'supprimer'
    | 'miseEnPage'
    | 'passerAvance';
  id?: string;
  pas?: -1 | 0 | 1;
  ids?: string[];
  cible?: string;
  titre?: string;
  contenu?: string;
  mode?: 'simple' | 'typst';
  apres?: string | null;
  miseEnPage?: Partial<{ format: 'a4' | 'us-letter'; margeCm: number | null; taillePt: number | null; entete: string; pied: string }>;
};

export interface Commandes
  extends CommandesEtude<'parcours', Aucun, ProjectionMinireseau>,
    CommandesEtude<'pv', ArgModulePv, ProjectionPv> {
  'application.echo': { args: Record<string, unknown>; resultat: Record<string, unknown> };
  'application.identite': {
    args: Aucun;
    resultat: { nom: string; version: string; identifiant: string; versionMoteur: string; versionMethode: string };
  };

  'journal.lire': { args: Aucun; resultat: EntreeJournal[] };
  'journal.ajouter': {
    args: { niveau: NiveauJournal; source: SourceJournal; message: string; detail?: string | null };
    resultat: EntreeJournal;
  };
  'journal.vider': { args: Aucun; resultat: null };

  'preferences.lire': { args: { cle: string }; resultat: unknown };
  'preferences.definir': { args: { cle: string; valeur: unknown }; resultat: null };

  'coffre.etat': { args: Aucun; resultat: EtatCoffre };
  'coffre.creer': { args: { motDePasse: string }; resultat: EtatCoffre };
  'coffre.deverrouiller': { args: { motDePasse: string }; resultat: EtatCoffre };
  'coffre.verrouiller': { args: Aucun; resultat: EtatCoffre };
  'coffre.reinitialiser': { args: Aucun; resultat: EtatCoffre };
  'coffre.jetons': { args: Aucun; resultat: { cleAcces: boolean; jetonCalage: boolean } };
  'coffre.jetons.edition': { args: Aucun; resultat: JetonsEdition };
  'coffre.cleAcces.definir': { args: { valeur: string }; resultat: null };
  'coffre.jetonCalage.definir': { args: { valeur: string }; resultat: null };

  'connexion.configuration': { args: Aucun; resultat: ConfigurationConnexion };
  'connexion.sante': { args: Aucun; resultat: ReponseSante };
  'connexion.edition': { args: Aucun; resultat: ReponseEdition | null };
  'connexion.identifiantEdition': { args: Aucun; resultat: IdentifiantEdition | null };
  'connexion.catalogue': { args: Aucun; resultat: { series: number } };
  'connexion.formatCle': { args: { cle: string }; resultat: { ok: boolean } };
  'connexion.rafraichir': { args: Aucun; resultat: null };
  'connexion.paysCourant': { args: Aucun; resultat: { paysCourant: string | null; nom: string | null } };

  'reference.base': { args: Aucun; resultat: BaseSousPrefectures };
  'reference.rechercher': { args: { requete: string; n?: number | null }; resultat: string[] };
  'reference.geometrie': { args: Aucun; resultat: GeometriePays };

  'ressource.modeCalage': { args: Aucun; resultat: ModeCalage };
  'ressource.capsuleSousPrefecture': { args: { pcode: string; mode: ModeCalage }; resultat: CapsuleSite };
  'ressource.capsulePoint': { args: ArgPoint; resultat: CapsuleSite };
  'ressource.verdictPoint': { args: ArgPoint; resultat: VerdictCouverture };
  'ressource.domaineCouverture': { args: Aucun; resultat: ReponseDomaine };
  'ressource.reservesCalage': { args: Aucun; resultat: ReponseReserves };
  'ressource.carte': { args: DemandeResumeRessource; resultat: ProjectionResumeRessource };
  'ressource.inspecteur': { args: { poignee: string }; resultat: ProjectionInspecteur };
  'ressource.couverture': {
    args: ArgPoint & { verdict: VerdictCouverture; domaine: ReponseDomaine | null; reserves: ReponseReserves | null };
    resultat: ProjectionCouverture;
  };

  'figures.dessiner': { args: { figure: SourceFigure; largeur?: number }; resultat: FigureRendue };

  'parcours.catalogue': { args: Aucun; resultat: CatalogueParcours };
  'parcours.resultats': { args: { vue?: VueResultat }; resultat: ProjectionResultats };
  'suivi.etat': { args: Aucun; resultat: EtatSuivi | null };

  'pv.vue': { args: ArgModulePv & { vue: VuePvCle }; resultat: ProjectionVuePv };

  'etudes.dossier': { args: Aucun; resultat: string | null };
  'etudes.changerDossier': { args: Aucun; resultat: string | null };
  'etudes.lister': { args: Aucun; resultat: ReponseListe };
  'etudes.ouvrir': { args: { chemin: string }; resultat: { module: ModuleEtude; projection: ProjectionEtude } };
  'etudes.nouvelle': { args: ArgModule; resultat: ProjectionEtude };
  'etudes.enregistrer': { args: ArgModule & { remplacer?: boolean }; resultat: IssueEnregistrement };
  'etudes.afficherDossier': { args: Aucun; resultat: null };

  'rapport.ouvrir': { args: ArgModule; resultat: ProjectionRapport };
  'rapport.etat': { args: ArgModule; resultat: ProjectionRapport };
  'rapport.operation': { args: ArgModule & OperationRapport; resultat: ProjectionRapport };
  'rapport.insererImage': { args: ArgModule & { apres?: string | null }; resultat: ProjectionRapport };
  'rapport.section': { args: ArgModule & { cle: string }; resultat: { typ: string | null } };
  'rapport.apercu': { args: ArgModule & { largeurPx?: number }; resultat: ResultatApercu };
  'rapport.exporter': { args: ArgModule; resultat: IssueExport };

  'partage.etat': { args: Aucun; resultat: EtatPartage };
  'partage.lireAvis': { args: Aucun; resultat: EtatPartage };
  'partage.apercu': { args: ArgModule; resultat: ApercuEtude };
  'partage.mettreEnFile': { args: ArgModule; resultat: EtatPartage };

  'fenetre.fermer': { args: Aucun; resultat: unknown };
  'fenetre.detruire': { args: Aucun; resultat: unknown };
  'fenetre.saisiesVidees': { args: Aucun; resultat: unknown };
}

export type NomCommande = keyof Commandes;
export type ArgumentsCommande<N extends NomCommande> = Commandes[N]['args'];
export type ResultatCommande<N extends NomCommande> = Commandes[N]['resultat'];

// — Journal.

export type EntreeJournal = {
  id: number;
  instant: string; // ISO 8601, UTC
  niveau: NiveauJournal;
  source: SourceJournal;
  message: string;
  detail?: string;
};

export type NiveauJournal = 'info' | 'succes' | 'avertissement' | 'erreur';

export type SourceJournal = 'Application' | 'Partage' | 'Étude' | 'Rapport';

// — Coffre et connexion aux serveurs.

export type PhaseCoffre = 'verification' | 'init' | 'lock' | 'unlocked';

/** Ce que rendent les commandes « coffre.* » et l'événement « coffre.changement ». */
export type EtatCoffre = { phase: Exclude<PhaseCoffre, 'verification'>; cleAcces: boolean; jetonCalage: boolean };

export type JetonsEdition = { cleAcces: string | null; jetonCalage: string | null };

/** Les adresses en vigueur et leurs hôtes, tels que le cœur les lit. */
export type ConfigurationConnexion = {
  url: string;
  hote: string;
  urlParDefaut: string;
  urlCalage: string;
  hoteCalage: string;
  /** Adresse électronique où le fabricant délivre les jetons de calage. */
  courrielJetonsCalage: string;
};

export type ReponseSante = { statut: string; edition?: string | null; version?: string; environnement?: string };

/** L'identifiant de l'édition servie et la date qu'il porte (JJ/MM/AAAA), lue par le cœur. */
export type IdentifiantEdition = { identifiant: string; date: string | null };

export type ReponseEdition = { edition_id: string; date_publication: string; revision_source: string };

// — Base des sous-préfectures et géométrie du pays.

export interface SousPrefecture {
  pcode: string;
  nom: string;
  /** Nom montré : suivi de la préfecture pour les noms portés deux fois. */
  libelle: string;
  prefecture: string;
  region: string;
  lat: number;
  lon: number;
  maille: string;
  pointCarte: { x: number; y: number };
  ghiBrut: number[];
  ghiCale: number[];
  /** Moyennes annuelles pondérées par les jours des mois, kWh/m²/j. */
  moyenneBrute: number;
  moyenneCalee: number;
  fractionDiffuse: number;
  residuGhiP80Pct: number;
  residuDniP80Pct: number;
  confianceGhi: string;
  confianceDni: string;
  donneursGhi: Donneur[];
  donneursDni: Donneur[];
  ghiP50An: number;
  ghiP90An: number;
  ghiMinAn: number;
  ghiMaxAn: number;
  temperatures: { froidC: number; chaudC: number };
}

export type Donneur = { id: string; libelle: string };

export interface MailleBase {
  fournisseur: string;
  libelleFournisseur: string;
  libelle: string;
  orlenne: string | null;
}

export interface BaseSousPrefectures {
  versionCalage: string;
  /** AAAA-MM-JJ */
  dateDonnees: string;
  edition: string;
  libelleEdition: string;
  licence: string;
  limites: string;
  source: string;
  sourceHoraire: string;
  mailles: Record<string, MailleBase>;
  sousPrefectures: SousPrefecture[];
}

export interface CadreCarte {
  lonMin: number;
  latMax: number;
  cosLat: number;
  echelle: number;
  largeur: number;
  hauteur: number;
}

export interface GeometriePays {
  cadre: CadreCarte;
  /** Tracé SVG du contour du pays. */
  pays: string;
  /** Tracé SVG des limites de préfecture. */
  prefectures: string;
  /** Tracé SVG de chaque sous-préfecture, par pcode croissant. */
  sousPrefectures: Record<string, string>;
  /** Contour grossier du pays dans le cadre du schéma du domaine de calage. */
  contourDomaine: string;
}

// — Ressource solaire d'un site.

export type ModeCalage = 'cale' | 'brut';

/** Ce que la vue reçoit d'une capsule : de quoi la désigner au cœur, et de quoi la montrer. */
export type CapsuleSite = { poignee: string; resume: Record<string, unknown> };

export type ResolutionSite = {
  localiteCode: string;
  localiteNom: string;
  celluleLatMin: number;
  celluleLonMin: number;
  serieClimatologie: string;
  distanceKm: number;
  memeCellule: boolean;
};

export type SaisonCalage = { nom: string; mois: number[]; biais: number };

/** Couverture du calage d'un site ; ses noms d'ancre viennent d'un serveur et se montrent comme du texte. */
export type CouvertureSite = {
  localiteNom: string;
  couvert: boolean | null;
  versionCalage: string | null;
  ancreCalage: string | null;
  ancreLibelle: string | null;
  ancrePays: string | null;
  [champ: string]: unknown;
};

export type VerdictCouverture = {
  resolution: ResolutionSite;
  couverture: CouvertureSite | null;
  saisonsCalage: SaisonCalage[];
  cellulesCouvertes: unknown[];
  justificationDomaine: null;
};

// Réponses du service de calage, validées par le cœur et rendues telles quelles.
export type ReponseDomaine = Record<string, unknown>;

export type ReponseReserves = Record<string, unknown>;

export type Avis = { ton: 'vigilance' | 'erreur'; titre: string; texte: string };

export type CorpsTexte = { etat: 'attente' | 'erreur' | 'etablissement'; texte: string };

export type CorpsFigures = {
  etat: 'figures';
  mode: 'cale' | 'brut';
  provenance: string;
  residu: string | null;
  lignes: { libelle: string; valeur: string }[];
  barres: unknown;
  note: string;
  detail: string | null;
};

export type ProjectionResumeRessource = { titre: string; avis: Avis | null; corps: CorpsTexte | CorpsFigures };

export type ProjectionInspecteur = {
  climatologie: unknown | null;
  saisons: { libelle: string; mois: string; biais: string }[];
  sequence: { faits: string; figure: unknown } | null;
};

export type LigneFiche = { libelle: string; valeur: string; note?: string };

export type ProjectionFiche = {
  titre: string;
  lignes: LigneFiche[];
  correction: { titre: string; texte: string; colonnes: string[]; saisons: { libelle: string; mois: string; biais: string; k: string }[] } | null;
  serie: { titre: string; lignes: LigneFiche[] };
  limites: { titre: string; items: { titre: string; texte: string }[]; sources: string | null } | null;
};

export type ProjectionCouverture = {
  etat: 'brut' | 'couvert' | 'hors_domaine';
  badge: string;
  titre: string;
  lignes: { texte: string; fort: boolean }[];
  sources: string | null;
  schema: unknown;
  legendeSchema: string;
  fiche: ProjectionFiche | null;
};

// — Figures dessinées par le cœur.

export type MarqueLegende = 'carre' | 'trait' | 'tirets' | 'anneau' | 'croix';

export type EntreeLegende = { cle: string; marque: MarqueLegende; couleur: string; libelle: string };

export type FigureRendue = {
  svg: string[];
  legende: EntreeLegende[];
  note?: string;
  largeurMax: number;
  extensible: boolean;
};

// — Mini-réseau : catalogue et résultats.

export type TypePoste = { type: string; cleLibelle: string; profil: number[] };

export type FacteurEmission = {
  id: string;
  libelle: string;
  valeurKgParL: number;
  perimetre: string;
  annee: number;
  combustible: string;
  source: string;
  reference: string;
  note: string;
};

export type CatalogueParcours = { typesPostes: TypePoste[]; bibliothequeFacteursEmission: FacteurEmission[]; monnaies: string[] };

/** Les vues des résultats du mini-réseau, dans l'ordre du rail. */
export type VueResultat = 'synthese' | 'mois' | 'defaillances' | 'batterie' | 'groupe' | 'arbitrage' | 'economie' | 'avertissements';

export type Ton = 'normal' | 'erreur' | 'vigilance' | 'attenue';

export type SourceFigureResultat = { type: 'resultat' | 'pv'; nom: string; marques?: boolean; version: string };

export type LigneDefinitionResultat = { libelle: string; valeur: string; note: string; aide?: string };

export type CelluleResultat = { texte: string; ton?: Ton; moyen?: boolean; etape?: string };

export type BlocResultat =
  | { type: 'definitions'; lignes: LigneDefinitionResultat[] }
  | {
      type: 'tableau';
      colonnes: { titre: string; nombre: boolean; largeurMax?: number }[];
      lignes: { cellules: CelluleResultat[]; moyen: boolean }[];
    }
  | { type: 'figure'; source: SourceFigureResultat }
  | { type: 'avis'; texte: string }
  | { type: 'ligne'; texte: string; ton: Ton }
  | { type: 'bouton'; action: string; libelle: string; primaire: boolean }
  | {
      type: 'qualification';
      phrase: string;
      maillons: { maillon: string; libelle: string; niveau: string; texteNiveau: string; substitution: string }[];
    };

export type RubriqueResultat = { titre: string; detail: string; large: boolean; blocs: BlocResultat[] };

export type ProjectionResultats =
  | { vide: true; vues: { vue: VueResultat; libelle: string }[]; titre: string; detail: string; action: string }
  | {
      vide: false;
      vues: { vue: VueResultat; libelle: string }[];
      vue: VueResultat;
      fraicheur: 'frais' | 'perime' | 'non_certifie';
      base: string;
      baseAide: string;
      avis: string[];
      nappe: SourceFigureResultat | null;
      rubriques: RubriqueResultat[];
    };

// — Études PV : rubriques des étapes.

export type VuePvCle =
  | 'site'
  | 'consommation'
  | 'cible'
  | 'module'
  | 'onduleur'
  | 'pertes'
  | 'resultat'
  | 'simulation'
  | 'nomenclature';

/** Les sorties des étapes de saisie, déjà écrites : énergies des appareils, ensoleillement, PR et borne des pertes. */
export type ProjectionVuePv = {
  vue: VuePvCle;
  rubriques: RubriqueResultat[];
  energies?: string[];
  hse?: string;
  prReel?: string;
  borne?: string | null;
  /** Étape Site : la ligne de l'ensoleillement au plan, ou null sans valeurs au plan. */
  resume?: string | null;
};

// — Fichiers d'étude et suivi des modifications.

export type LigneEtude = {
  chemin: string;
  nomFichier: string;
  nom: string;
  type: ModuleEtude;
  modifieLe: string;
  latitudeDeg: number | null;
  longitudeDeg: number | null;
  mode: 'cale' | 'brut' | null;
};

export type ReponseListe = { dossier: string; etudes: LigneEtude[]; invalides: string[] };

export type IssueEnregistrement =
  | { issue: 'sansNom' | 'ressourceEnLecture' | 'sansDossier' | 'confirmerRemplacement'; nom: string }
  | { issue: 'enregistre'; nom: string; chemin: string }
  | { issue: 'echec'; nom: string; detail: string };

export type EntreeSuivi = { modifie: boolean; chemin: string | null; compteurEcran: number };

export type EtatSuivi = { modules: Record<ModuleEtude, EntreeSuivi> };

// — Atelier de rapport.

export type BriqueRapport = {
  id: string;
  nature: 'generee' | 'libre';
  cle: string | null;
  actif: boolean;
  source: 'auto' | 'figee';
  mode: 'simple' | 'typst';
  titre: string;
  contenu: string;
};

export type MiseEnPageRapport = {
  format: 'a4' | 'us-letter';
  margeCm: number;
  taillePt: number;
  entete: string;
  pied: string;
  preambuleTypst: string | null;
};

export type ProjectionRapport = {
  briques: BriqueRapport[];
  miseEnPage: MiseEnPageRapport;
  images: { nom: string }[];
  nomEtude: string;
  avecResultat: boolean;
  nouvelle?: string;
};

// Une page d'aperçu : le cœur sert son image sous « /apercu/<id> » ; l'empreinte
// change avec le contenu, une page inchangée garde donc son image.
export type PageApercu = { id: string; empreinte: string };

export type ResultatApercu = { pages: PageApercu[] } | { erreur: string } | { remplacee: true };

// — Partage.

/** Une demande de partage telle que le cœur la bâtit (le corps envoyé). */
export type DemandePartage = { module: ModuleEtude; format: string; fiche: Record<string, unknown> };

/** Ce que rend « partage.apercu » : la demande et les rubriques de son aperçu, déjà écrites. */
export type ApercuEtude = { demande: DemandePartage; confidentielle: boolean; rubriques: RubriqueResultat[] };

/** Ce que rendent « partage.etat » et l'événement « partage.changement ». */
export type EtatPartage = { avisLu: boolean; chargee: boolean; illisible: boolean; enAttente: number };
