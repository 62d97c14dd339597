// Formes des projections d'étude que le cœur envoie (décrites dans le cœur,
// etudes/etudes.h) : celle du mini-réseau, avec ses écrans et sa provenance
// déjà écrits, et celles des deux études PV, le document tel quel et son
// évaluation, déjà calculée. Écrites ici une fois, pour toute la vue.

/** Les trois modules d'étude du programme. */
export type ModuleEtude = 'minireseau' | 'pv-autonome' | 'pv-champ';

/** Ce que toute projection d'étude porte ; le reste dépend du module. */
export interface ProjectionEtude {
  module: ModuleEtude;
  revision: number;
  generation: number;
  etapeActive: string;
}

export type EtatCompletude = 'complet' | 'partiel' | 'vide' | 'sansObjet';

export type MotifPorte = {
  code: 'champs_a_remplir' | 'valeur_refusee' | 'ressource_non_resolue' | 'calcul_non_ouvert';
  maillons: string[];
  registre: 'saisie' | 'amont';
  /** valeur_refusee : les champs hors bornes, chacun avec sa phrase. */
  champs?: { chemin: string; message: string }[];
};

export type LigneTexte = { cle: string; cause?: { cle: string } | { texte: string } };

/** Projection de l'étude de mini-réseau (forme décrite dans le cœur, etudes/etudes.h). */
export interface ProjectionMinireseau extends ProjectionEtude {
  module: 'minireseau';
  etude: Record<string, unknown>;
  ressource: {
    route: 'sous-prefecture' | 'point' | null;
    texte: 'absent' | 'present' | 'illisible';
    sertLeSite: boolean;
    enCours: boolean;
    erreur: { type: string; code?: string; message: string; status?: number } | null;
    mode: 'cale' | 'brut';
    statuts: Record<'climatologie' | 'calage' | 'enregistrementType' | 'enregistrementContraignant', 'resolu' | 'erreur' | null>;
    contenu: Record<string, unknown>;
    ligne: LigneTexte | null;
  };
  completude: Record<string, EtatCompletude>;
  onglets: Record<string, Record<string, EtatCompletude>>;
  champsVides: { cle: string; etape: string; onglet: string; registre: 'saisie' | 'amont'; message?: string }[];
  verdicts: Record<string, Record<string, { faute: string } | null>>;
  /** Valeurs tenues hors de leurs bornes physiques : chemin du champ → phrase du refus. */
  bornes?: Record<string, string>;
  porte: { peut: boolean; motifs: MotifPorte[] };
  axes: { champ: number[] | null; stockage: number[] | null };
  calcul: { enCours: boolean; numero: number; refus: string | null; derniereIssue: 'pose' | 'annule' | 'refuse' | 'abandonne' | null };
  resultat: null | {
    fraicheur: 'frais' | 'perime' | 'non_certifie';
    dureeMs: number;
    retenue: { champKwc: number; stockageKwh: number; lpspVecu: number } | null;
  };
  ecrans: EcransMinireseau;
  provenance: ProvenanceMinireseau;
  aRapport: boolean;
}

/** Onglet de provenance, écrit en entier par le cœur (textes et nombres formatés). */
export type ProvenanceMinireseau =
  | { vide: { titre: string; detail: string } }
  | {
      sections: {
        cle: string;
        titre: string;
        aide: string | null;
        large: boolean;
        blocs: BlocProvenance[];
        messages: string[];
      }[];
    };

export type BlocProvenance =
  | { type: 'texte'; texte: string; discret: boolean }
  | { type: 'tableau'; lignes: { libelle: string; valeur: string; source: string | null }[] }
  | { type: 'mois'; intitule: string; unite: string; mois: { lettre: string; valeur: string }[] }
  | { type: 'saisons'; saisons: { libelle: string; mois: string; biais: string }[] }
  | { type: 'intertitre'; texte: string; detail: string | null };

/** Ce que les écrans de saisie montrent de calculé par le cœur. */
export interface EcransMinireseau {
  charge: {
    postes: { origine: 'declare' | 'saisi' }[];
    totalKwhJour: number;
    bilan: null | {
      energieJourKwh: number;
      pointeKw: number;
      anneeUnMwh: number;
      derniere: { annee: number; mwh: number } | null;
      profilKw: number[];
    };
  };
  simulation: {
    equilibreKwc: number | null;
    journeeKwh: number | null;
    configurations: { champ: number; stockage: number; total: number };
    bornesNonAtteintes: { axe: 'champ' | 'stockage'; dernier: number }[];
    alertes: { cle: string; borne: number; besoin: number }[];
  };
  couts: {
    tailles: { champKwc: number; stockageKwh: number } | null;
    montants: { champ: number | null; stockage: number | null; complement: number | null; total: number | null };
    lcoe: { valeur: number; texte: string } | null;
    refusLcoe: string | null;
  };
  rail: { vuesResultats: string[]; avertissements: number };
}

/** Projection d'une étude PV. */
export interface ProjectionPv extends ProjectionEtude {
  module: 'pv-autonome' | 'pv-champ';
  saisie: Record<string, unknown>;
  /** Valeurs tenues hors de leurs bornes physiques : chemin du champ → phrase du refus. */
  bornes?: Record<string, string>;
  evaluation: Record<string, unknown>;
  simulation?: { enCours: boolean; present: boolean; refus: string | null; perimee: boolean };
}

// Études PV.

export type SitePv = { nom: string; latitudeDeg: number | null; longitudeDeg: number | null; sousPrefecture?: string | null };
export type PlanPanneaux = { inclinaisonDeg: number; orientationDeg: number };
export type RessourcePv = {
  hepParMois: number[];
  temperatures: { froidC: number; chaudC: number } | null;
  mode: 'cale' | 'brut';
  fractionDiffuse?: number;
  base?: string;
};
export type PartagePv = { uid: string; confidentielle: boolean };

/** État du site que le cœur tient à côté du document : lecture au serveur d'un point libre. */
export type EtatSitePv = {
  calee: boolean;
  /** Le point posé attend sa ressource : ni ressource ni échec pour l'instant. */
  enLecture: boolean;
  /** Une lecture tourne, la première ou la relecture d'un point qui garde sa ressource. */
  lecture: boolean;
  /** `cause` : la phrase française que le cœur tire de l'échec (refus du serveur, fichier illisible…). */
  erreur: { type: string; code?: string; message: string; cause?: string } | null;
  /** La ressource est celle de l'étude rouverte, en vigueur sans lecture jusqu'à une action sur le site. */
  figee: boolean;
};

export type Moment = 'soir' | 'jour' | 'jour_nuit';
export type Appareil = { nom: string; puissanceW: number; heuresParJour: number; quantite: number; moment: Moment };
export type Monnaie = 'GNF' | 'USD' | 'EUR' | 'XOF';

export type SaisiePvAutonome = {
  site: SitePv;
  plan: PlanPanneaux;
  ressource: RessourcePv | null;
  appareils: Appareil[];
  joursAutonomie: number;
  batterie: 'lithium' | 'plomb';
  moduleWc: number;
  monnaie: Monnaie;
  couts: { kwcInstalle: number; kwhBatterie: number; onduleurParKw: number; kwhEvite: number };
  partage?: PartagePv;
};

export type BilanConsommation = { energieJourKwh: number; energieNuitKwh: number; pointeKw: number };

export type MoisDimensionnement = {
  mois: number;
  productionKwh: number;
  consommationKwh: number;
  besoinPvKwh: number;
  couverture: number;
};

export type DimensionnementPvAutonome = {
  bilan: BilanConsommation;
  capaciteBatterieKwh: number;
  nombreModules: number;
  puissanceChampKwc: number;
  puissanceOnduleurKw: number;
  productibleAnnuelKwh: number;
  prodMoisKwh: number[];
  hseDimensionnementKwhM2J: number;
  moisDefavorable: number | null;
  tauxAutonomie: number;
  parMois: MoisDimensionnement[];
  economie: { coutInstallationUsd: number; economiesAnnuellesUsd: number; tempsRetourAns: number | null } | null;
};

export type EvaluationPvAutonome = {
  valeurs: { hseParMoisHorizontal: number[] | null; hseParMoisPlan: number[] | null; facteursPlan: number[] | null };
  bilan: BilanConsommation;
  energieJourParAppareilKwh: number[];
  dimensionnement: DimensionnementPvAutonome | null;
  indisponible?: { motif: string };
  synthese: null | {
    consommationAnnuelleKwh: number;
    surplusKwh: number;
    moisDeficit: number[];
    moisSerre: number;
    margeMoisSerre: number;
  };
  empreinteSimulation: string;
};

export type DateReleve = { annee: number | null; mois: number; jour: number; heure: number };

/** Ce que l'étape de simulation montre, lu par le cœur quand la simulation finit. */
export type LectureSimulation = {
  periode: { debut: string; fin: string };
  annees: number;
  servie: number;
  tauxMensuel: number;
  lpsp: number;
  lpspTexte: string;
  nonServieKwhAn: number;
  heuresAn: number;
  coupuresAn: number;
  plusLongue: { heures: number; debut: DateReleve } | null;
  pire: { annee: number | null; heuresCoupure: number; lpspTexte: string } | null;
  batterie: null | {
    capaciteUtileKwh: number;
    capaciteNominaleKwh: number;
    profondeurDecharge: number;
    joursVideAn: number;
    etatChargeMoyen: number;
    ecretageKwhAn: number;
  };
  parAnnee: { annee: number | null; heuresCoupure: number; pire: boolean }[];
  carte: boolean;
  semaine: boolean;
};

export interface ProjectionPvAutonome extends ProjectionPv {
  module: 'pv-autonome';
  saisie: SaisiePvAutonome;
  evaluation: EvaluationPvAutonome;
  site: EtatSitePv;
  /** Décimales de chaque prix à éditer : aucune pour un prix entier, deux sinon. */
  decimalesPrix: Record<keyof SaisiePvAutonome['couts'], number>;
  simulation: {
    enCours: boolean;
    /** Pendant la simulation : « lecture » tant que le fichier horaire du site n'est pas là, puis « simulation ». */
    phase: 'lecture' | 'simulation' | null;
    present: boolean;
    refus: string | null;
    perimee: boolean;
    numero: number;
    lecture: LectureSimulation | null;
  };
}

export type ModulePv = {
  puissanceCreteW: number;
  vocV: number;
  iscA: number;
  vmpV: number;
  impA: number;
  betaVocPctParC: number;
  betaVmpPctParC: number;
  noctC?: number;
  fusibleMaxA?: number;
  gammaPmaxPctParC?: number;
};
export type OnduleurPv = {
  puissanceAcNomW: number;
  tensionDcMaxV: number;
  mpptMinV: number;
  mpptMaxV: number;
  courantMpptMaxA: number;
  nombreMppt: number;
  puissanceDcMaxW: number;
};
export type NomenclatureSaisie = {
  longueurStringM: number;
  longueurPrincipalDcM: number;
  longueurAcM: number;
  chuteMaxDcPct: number;
  chuteMaxAcPct: number;
  materiau: 'cuivre' | 'aluminium';
  tensionAcV: number;
  triphase: boolean;
  facteurDeratage: number;
  longueurModuleM: number;
  largeurModuleM: number;
};

export type SaisiePvChamp = {
  site: SitePv;
  plan: PlanPanneaux;
  ressource: RessourcePv | null;
  kWcCible: number;
  temperaturesSaisies: { tMinC: number; tMaxC: number };
  hseMoyenneSaisie: number;
  module: ModulePv;
  onduleur: OnduleurPv;
  pertes: { cle: string; fraction: number }[];
  nomenclature: NomenclatureSaisie;
  partage?: PartagePv;
};

export type Verification = { cle: string; valeur: number | null; limite: number | null; respecte: boolean; marge: number | null };
export type ConceptionStrings = {
  modulesParString: number;
  modulesParStringMin: number;
  modulesParStringMax: number;
  fenetreValide: boolean;
  nombreStrings: number;
  stringsParMppt: number;
  nombreOnduleurs: number;
  nombreModules: number;
  puissanceDcKwc: number;
  ratioDcAc: number | null;
  verifications: Verification[];
  tCellMaxC: number;
  vocFroidV: number;
  vmpChaudV: number;
  vmpFroidV: number;
};
export type BilanPertes = { prReel: number; detail: { cle: string; fraction: number; facteur: number }[]; productibleAnnuelKwh: number | null };
export type NomenclatureResultat = {
  materielPrincipal: {
    modules: { quantite: number; puissanceCreteW: number; nombreStrings: number; modulesParString: number };
    onduleurs: { quantite: number; puissanceAcNomW: number };
  };
  cables: { cle: string; courantConceptionA: number; longueurM: number; sectionMm2: number; chuteReellePct: number; contrainte: string }[];
  protections: { cle: string; quantite: number; calibre: string; conforme?: boolean; motif?: string }[];
  structure: { cle: string; quantite: number; unite: string }[];
};

export type EvaluationPvChamp = {
  valeurs: {
    hseParMoisPlan: number[] | null;
    hseMoyenne: number;
    hseServie: boolean;
    tMinC: number;
    tMaxC: number;
    temperaturesServies: boolean;
  };
  comportementTemperature: { tCellMaxC: number; vocFroidV: number; vmpChaudV: number; vmpFroidV: number };
  modulesPourCible: number | null;
  conception: ConceptionStrings | null;
  indisponible?: { motif: string };
  pertes: BilanPertes;
  borneTemperature: number | null;
  rendement: null | {
    productionSansPertesKwh: number;
    cascade: { cle: string; apresKwh: number }[];
    productibleSpecifiqueKwhKwc: number;
    productionMensuelleKwh: number[] | null;
  };
  nomenclature: NomenclatureResultat | null;
};

export interface ProjectionPvChamp extends ProjectionPv {
  module: 'pv-champ';
  saisie: SaisiePvChamp;
  evaluation: EvaluationPvChamp;
  site: EtatSitePv;
  /** Chaque perte dans l'unité de son champ (pour cent, deux décimales), dans l'ordre des postes. */
  pertesEnPourcent: { cle: string; pourcent: number }[];
}

