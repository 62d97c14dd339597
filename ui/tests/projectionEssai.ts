import type { ProjectionMinireseau } from '../src/pont/projections';
// Projection d'essai partagée par les tests de la vue qui montent la page du mini-réseau.

// Projection d'une étude neuve, telle que le cœur la rend ; chaque test en change ce qui le concerne.
export function projectionEssai(modif: (p: ProjectionMinireseau) => void = () => {}, revision = 1): ProjectionMinireseau {
  const p = {
    module: 'minireseau',
    revision,
    generation: 1,
    etapeActive: 'site',
    etude: {
      site: { nom: '', latitudeDeg: null, longitudeDeg: null },
      ressource: { editionId: null, serieClimatologie: null, serieSol: null, couverture: null, sousPrefecture: null },
      horizon: { annees: 1 },
      champ: { pr: 0.78, conventionPr: 'tout_compris', inclinaisonDeg: 12, degradationAnnuelle: 0 },
      plan: { actif: true, orientationDeg: 0, fractionDiffuse: 0.35, albedo: 0.2 },
      charge: { postes: [], facteurParMois: Array(12).fill(1), croissance: { facteurParAnnee: [1] } },
      stockage: { etaCharge: 0.96, etaDecharge: 0.96, profondeurDecharge: 1, vieillissementAnnuel: 0 },
      grille: { champ: { min: 70, max: 150, pas: 10 }, stockage: { min: 150, max: 550, pas: 50 }, auto: true },
      cible: { lpsp: 0.02 },
      selection: { coutParKwc: 5160000, coutParKwhUtile: 2150000, margeCransRecommandation: 1 },
      monnaie: 'GNF',
      echellesCharge: [0.7, 1, 1.3],
      partage: { uid: 'u', confidentielle: false },
    },
    ressource: {
      route: null, texte: 'absent', sertLeSite: false, enCours: false, erreur: null, mode: 'brut',
      statuts: { climatologie: null, calage: null, enregistrementType: null, enregistrementContraignant: null },
      contenu: { climatologie: null, calage: null, enregistrementType: null, enregistrementContraignant: null, corrections: {} },
      ligne: null,
    },
    completude: { site: 'vide', ressource: 'vide', charge: 'vide', champ: 'complet', stockage: 'complet', groupe: 'sansObjet', simulation: 'complet', couts: 'complet', resultats: 'complet' },
    onglets: {},
    champsVides: [],
    verdicts: {},
    porte: {
      peut: false,
      motifs: [
        { code: 'champs_a_remplir', maillons: ['charge'], registre: 'saisie' },
        { code: 'ressource_non_resolue', maillons: [], registre: 'amont' },
      ],
    },
    axes: { champ: [70, 80], stockage: [150] },
    calcul: { enCours: false, numero: 0, refus: null, derniereIssue: null },
    resultat: null,
    ecrans: {
      charge: { postes: [], totalKwhJour: 0, bilan: null },
      simulation: { equilibreKwc: null, journeeKwh: null, configurations: { champ: 9, stockage: 9, total: 81 }, bornesNonAtteintes: [], alertes: [] },
      couts: { tailles: null, montants: { champ: null, stockage: null, complement: null, total: null }, lcoe: null, refusLcoe: null },
      rail: { vuesResultats: ['synthese', 'mois', 'defaillances', 'batterie', 'arbitrage', 'economie', 'avertissements'], avertissements: 2 },
    },
    provenance: {
      vide: {
        titre: "Le site n'est pas encore posé",
        detail: "La ressource solaire est établie à partir des coordonnées du site : posez le point à l'étape 1.",
      },
    },
    aRapport: false,
  } as unknown as ProjectionMinireseau;
  modif(p);
  return p;
}

