#include "etudes/bornes.h"

#include <cmath>
#include <functional>
#include <map>

#include "commun/erreurs.h"
#include "etudes/chemins.h"
#include "minireseau/entrees.h"
#include "texte/format_fr.h"

namespace merivo {

using ojson = nlohmann::ordered_json;

namespace {

constexpr auto MR = ModuleEtude::minireseau;
constexpr auto PA = ModuleEtude::pvAutonome;
constexpr auto PC = ModuleEtude::pvChamp;

// Raisons partagées : la même grandeur a la même raison dans les trois études.
constexpr std::string_view rFraction = "c'est une part d'un tout";
constexpr std::string_view rRendement = "aucun appareil ne rend plus d'énergie qu'il n'en reçoit, ni rien s'il n'en rend aucune";
constexpr std::string_view rEnergie = "une énergie consommée n'est jamais négative";
constexpr std::string_view rPuissance = "une puissance installée n'est jamais négative";
constexpr std::string_view rPrix = "un prix n'est jamais négatif";
constexpr std::string_view rLongueur = "une longueur n'est jamais négative";
constexpr std::string_view rCompte = "un nombre d'unités n'est jamais négatif";
constexpr std::string_view rInclinaison = "un module va de l'horizontale (0°) à la verticale (90°)";
constexpr std::string_view rLatitude = "au-delà des pôles, le point n'est plus sur le globe";
constexpr std::string_view rLongitude = "la longitude fait le tour du globe de -180° à 180°";
constexpr std::string_view rZeroAbsolu = "aucune température n'est sous le zéro absolu";

const double inf = sansBorne;

}  // namespace

const std::vector<BorneChamp>& tableBornes() {
    static const std::vector<BorneChamp> t{
        // --- Mini-réseau ---------------------------------------------------
        {MR, "site.latitudeDeg", "Latitude", "site", -90, 90, true, true, rLatitude},
        {MR, "site.longitudeDeg", "Longitude", "site", -180, 180, true, true, rLongitude},
        // 0 reste admis : la règle de la durée l'arrondit à une année. Au-delà
        // du siècle que le moteur suit, la durée est refusée ici, au champ,
        // et non plus au calcul par une notification qui ne la nomme pas.
        {MR, "horizon.annees", "Durée du projet", "charge", 0, horizonMaxAnnees, true, true,
         "une durée n'est jamais négative, et le calcul suit un projet sur un siècle au plus"},
        {MR, "champ.pr", "Ratio de performance", "champ", 0, 1, false, true,
         "c'est la part de la production théorique qui parvient au réseau"},
        {MR, "champ.inclinaisonDeg", "Inclinaison des modules", "champ", 0, 90, true, true, rInclinaison},
        {MR, "champ.degradationAnnuelle", "Dégradation annuelle", "champ", 0, 1, true, true,
         "c'est la part de puissance perdue chaque année"},
        {MR, "plan.fractionDiffuse", "Fraction diffuse", "champ", 0, 1, true, true, rFraction},
        {MR, "plan.albedo", "Albédo du sol", "champ", 0, 1, true, true, "un sol ne renvoie jamais plus de lumière qu'il n'en reçoit"},
        {MR, "charge.postes[].energieJourKwh", "Énergie du poste", "charge", 0, inf, true, false, rEnergie},
        {MR, "charge.postes[].profil24[]", "Poids horaire de l'allure", "charge", 0, inf, true, false,
         "un poids négatif ferait une consommation négative à cette heure"},
        {MR, "charge.facteurParMois[]", "Facteur du mois", "charge", 0, inf, true, false,
         "un facteur négatif ferait une consommation négative"},
        {MR, "charge.croissance.facteurParAnnee[]", "Facteur de charge de l'année", "charge", 0, inf, true, false,
         "un facteur négatif ferait une consommation négative"},
        {MR, "stockage.etaCharge", "Rendement de charge", "stockage", 0, 1, false, true, rRendement},
        {MR, "stockage.etaDecharge", "Rendement de décharge", "stockage", 0, 1, false, true, rRendement},
        {MR, "stockage.profondeurDecharge", "Profondeur de décharge", "stockage", 0, 1, false, true,
         "c'est la part de la capacité que l'on peut vider"},
        {MR, "stockage.vieillissementAnnuel", "Vieillissement annuel", "stockage", 0, 1, true, true,
         "c'est la part de capacité perdue chaque année"},
        {MR, "stockage.puissanceChargeMaxKw", "Puissance max en charge", "stockage", 0, inf, true, false, rPuissance},
        {MR, "stockage.puissanceDechargeMaxKw", "Puissance max en décharge", "stockage", 0, inf, true, false, rPuissance},
        {MR, "groupe.puissanceKw", "Puissance nominale du groupe", "groupe", 0, inf, true, false, rPuissance},
        {MR, "groupe.chargeMinimale", "Charge minimale du groupe", "groupe", 0, 1, true, true, "c'est une part de la puissance nominale"},
        {MR, "groupe.disponibilite", "Disponibilité du groupe", "groupe", 0, 1, true, true, "c'est une part du temps"},
        {MR, "groupe.consoDemiChargeLh", "Consommation à demi-charge", "groupe", 0, inf, true, false,
         "un groupe ne produit pas de carburant"},
        {MR, "groupe.consoPleineChargeLh", "Consommation à pleine charge", "groupe", 0, inf, true, false,
         "un groupe ne produit pas de carburant"},
        {MR, "groupe.prixLitreCarburant", "Prix du litre", "groupe", 0, inf, true, false, rPrix},
        {MR, "groupe.facteurEmissionKgParL", "Facteur d'émission", "groupe", 0, inf, true, false,
         "brûler du carburant n'absorbe pas de CO2"},
        {MR, "grille.champ.min", "Champ minimal de la grille", "simulation", 0, inf, true, false, rPuissance},
        {MR, "grille.champ.max", "Champ maximal de la grille", "simulation", 0, inf, true, false, rPuissance},
        {MR, "grille.champ.pas", "Pas du champ de la grille", "simulation", 0, inf, true, false, rPuissance},
        {MR, "grille.stockage.min", "Stockage minimal de la grille", "simulation", 0, inf, true, false,
         "une capacité de stockage n'est jamais négative"},
        {MR, "grille.stockage.max", "Stockage maximal de la grille", "simulation", 0, inf, true, false,
         "une capacité de stockage n'est jamais négative"},
        {MR, "grille.stockage.pas", "Pas du stockage de la grille", "simulation", 0, inf, true, false,
         "une capacité de stockage n'est jamais négative"},
        {MR, "cible.lpsp", "Délestage admis (LPSP)", "simulation", 0, 1, true, true, "c'est une part de la demande"},
        {MR, "cible.lpspPuissance", "Délestage admis en puissance", "simulation", 0, 1, true, true, "c'est une part de la demande"},
        {MR, "echellesCharge[]", "Échelle de charge", "simulation", 0, inf, true, false, rEnergie},
        {MR, "selection.coutParKwc", "Coût par kWc", "couts", 0, inf, true, false, rPrix},
        {MR, "selection.coutParKwhUtile", "Coût par kWh utile", "couts", 0, inf, true, false, rPrix},
        {MR, "selection.margeCransRecommandation", "Marge de crans", "couts", 0, inf, true, false, rCompte},
        {MR, "economie.opexAnnuel", "Charges fixes annuelles", "couts", 0, inf, true, false, rPrix},
        {MR, "economie.capexComplement", "Complément d'investissement", "couts", 0, inf, true, false, rPrix},
        {MR, "economie.anneeRemplacementStockage", "Année de remplacement du stockage", "couts", 0, inf, true, false,
         "une année du projet se compte à partir de zéro"},

        // --- Installation autonome -----------------------------------------
        {PA, "site.latitudeDeg", "Latitude", "site", -90, 90, true, true, rLatitude},
        {PA, "site.longitudeDeg", "Longitude", "site", -180, 180, true, true, rLongitude},
        {PA, "plan.inclinaisonDeg", "Inclinaison", "site", 0, 90, true, true, rInclinaison},
        {PA, "appareils[].puissanceW", "Puissance de l'appareil", "consommation", 0, inf, true, false,
         "un appareil ne rend pas d'énergie au réseau"},
        {PA, "appareils[].heuresParJour", "Heures par jour", "consommation", 0, 24, true, true, "une journée compte 24 heures"},
        {PA, "appareils[].quantite", "Quantité", "consommation", 0, inf, true, false, rCompte},
        {PA, "joursAutonomie", "Jours d'autonomie", "reglages", 0, inf, false, false,
         "la batterie d'une installation autonome doit couvrir une durée"},
        {PA, "moduleWc", "Puissance module", "reglages", 0, inf, false, false, "un module produit une puissance positive"},
        {PA, "couts.kwcInstalle", "Coût du champ installé", "reglages", 0, inf, true, false, rPrix},
        {PA, "couts.kwhBatterie", "Coût de la batterie", "reglages", 0, inf, true, false, rPrix},
        {PA, "couts.onduleurParKw", "Coût de l'onduleur", "reglages", 0, inf, true, false, rPrix},
        {PA, "couts.kwhEvite", "Prix de l'énergie évitée", "reglages", 0, inf, true, false, rPrix},

        // --- Champ PV --------------------------------------------------------
        {PC, "site.latitudeDeg", "Latitude", "site", -90, 90, true, true, rLatitude},
        {PC, "site.longitudeDeg", "Longitude", "site", -180, 180, true, true, rLongitude},
        {PC, "plan.inclinaisonDeg", "Inclinaison", "site", 0, 90, true, true, rInclinaison},
        {PC, "kWcCible", "Puissance cible", "cible", 0, inf, true, false, rPuissance},
        {PC, "temperaturesSaisies.tMinC", "Température minimale", "site", -273.15, inf, true, false, rZeroAbsolu},
        {PC, "temperaturesSaisies.tMaxC", "Température maximale ambiante", "site", -273.15, inf, true, false, rZeroAbsolu},
        {PC, "hseMoyenneSaisie", "HSE moyenne au point", "pertes", 0, inf, true, false,
         "un ensoleillement n'est jamais négatif"},
        {PC, "module.puissanceCreteW", "Puissance crête du module", "module", 0, inf, false, false,
         "un module produit une puissance positive"},
        {PC, "module.vocV", "Voc", "module", 0, inf, false, false, "un module éclairé a une tension à vide positive"},
        {PC, "module.iscA", "Isc", "module", 0, inf, false, false, "un module éclairé débite un courant positif"},
        {PC, "module.vmpV", "Vmp", "module", 0, inf, false, false, "un module éclairé a une tension positive"},
        {PC, "module.impA", "Imp", "module", 0, inf, false, false, "un module éclairé débite un courant positif"},
        {PC, "module.noctC", "NOCT", "module", -273.15, inf, true, false, rZeroAbsolu},
        {PC, "module.fusibleMaxA", "Fusible série max", "module", 0, inf, true, false, "un calibre de fusible n'est jamais négatif"},
        {PC, "onduleur.puissanceAcNomW", "Puissance AC", "onduleur", 0, inf, true, false, rPuissance},
        {PC, "onduleur.tensionDcMaxV", "Tension DC max", "onduleur", 0, inf, true, false, "une tension admise n'est jamais négative"},
        {PC, "onduleur.mpptMinV", "MPPT min", "onduleur", 0, inf, true, false, "une tension admise n'est jamais négative"},
        {PC, "onduleur.mpptMaxV", "MPPT max", "onduleur", 0, inf, true, false, "une tension admise n'est jamais négative"},
        {PC, "onduleur.courantMpptMaxA", "Courant MPPT max", "onduleur", 0, inf, true, false, "un courant admis n'est jamais négatif"},
        {PC, "onduleur.nombreMppt", "Nombre de MPPT", "onduleur", 0, inf, true, false, rCompte},
        {PC, "onduleur.puissanceDcMaxW", "Puissance DC max", "onduleur", 0, inf, true, false, rPuissance},
        {PC, "pertes[].fraction", "Perte", "pertes", 0, 1, true, true, "c'est une part de l'énergie"},
        {PC, "nomenclature.longueurStringM", "Longueur string", "nomenclature", 0, inf, true, false, rLongueur},
        {PC, "nomenclature.longueurPrincipalDcM", "Longueur principal DC", "nomenclature", 0, inf, true, false, rLongueur},
        {PC, "nomenclature.longueurAcM", "Longueur AC", "nomenclature", 0, inf, true, false, rLongueur},
        {PC, "nomenclature.chuteMaxDcPct", "Chute max DC", "nomenclature", 0, 100, false, true,
         "un câble réel fait toujours chuter un peu la tension, et jamais de plus qu'elle-même"},
        {PC, "nomenclature.chuteMaxAcPct", "Chute max AC", "nomenclature", 0, 100, false, true,
         "un câble réel fait toujours chuter un peu la tension, et jamais de plus qu'elle-même"},
        {PC, "nomenclature.facteurDeratage", "Facteur de dératage", "nomenclature", 0, 1, false, true,
         "il réduit le courant admis d'un câble, sans jamais l'annuler ni l'augmenter"},
        {PC, "nomenclature.tensionAcV", "Tension AC", "nomenclature", 0, inf, false, false,
         "un réseau sans tension ne transporte aucune puissance"},
        {PC, "nomenclature.longueurModuleM", "Longueur du module", "nomenclature", 0, inf, true, false, rLongueur},
        {PC, "nomenclature.largeurModuleM", "Largeur du module", "nomenclature", 0, inf, true, false, rLongueur},
    };
    return t;
}

namespace {

// Un nombre tel qu'un utilisateur l'écrirait : virgule, groupes, sans zéros
// inutiles (5 et non 5,000000).
std::string nombre(double v) {
    auto s = formaterNombre(v, 6);
    const auto virgule = s.find(',');
    if (virgule != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == ',') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// Un champ que l'écran montre dans une autre unité que le document : sa
// phrase parle dans l'unité de l'écran, sans quoi « 150 » saisi en pour cent
// serait refusé comme « 1,5 n'est pas possible… entre 0 et 1 ».
struct Affichage {
    double facteur = 1;
    std::string_view unite;  // collée au nombre par une espace insécable
};
Affichage affichage(const BorneChamp& b) {
    if (b.module == PC && b.chemin == "pertes[].fraction") return {100, "%"};
    return {};
}
std::string montre(double v, const Affichage& a) {
    auto r = nombre(v * a.facteur);
    if (!a.unite.empty()) r += std::string(espaceInsecable) + std::string(a.unite);
    return r;
}

std::string intervalle(const BorneChamp& b, const Affichage& a) {
    const bool basOuvert = std::isinf(b.min), hautOuvert = std::isinf(b.max);
    if (b.min == 0 && hautOuvert) return b.minInclus ? "positive ou nulle" : "strictement positive";
    if (!basOuvert && !hautOuvert && b.minInclus && b.maxInclus)
        return "comprise entre " + montre(b.min, a) + " et " + montre(b.max, a);
    std::string r;
    if (!basOuvert) r = (b.minInclus ? "d'au moins " : "supérieure à ") + montre(b.min, a);
    if (!hautOuvert) {
        if (!r.empty()) r += " et ";
        r += (b.maxInclus ? "d'au plus " : "inférieure à ") + montre(b.max, a);
    }
    return r;
}

bool dedans(const BorneChamp& b, double v) {
    if (b.minInclus ? v < b.min : v <= b.min) return false;
    if (b.maxInclus ? v > b.max : v >= b.max) return false;
    return true;
}

// Visite chaque valeur au chemin de la table, avec son chemin concret.
void visiter(const ojson& v, std::string_view motif, std::string prefixe,
             const std::function<void(const std::string&, const ojson&)>& rappel) {
    if (motif.empty()) {
        rappel(prefixe, v);
        return;
    }
    if (motif.starts_with("[]")) {
        if (!v.is_array()) return;
        auto reste = motif.substr(2);
        if (reste.starts_with('.')) reste.remove_prefix(1);
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto p = prefixe + "[" + std::to_string(i) + "]";
            if (!reste.empty()) p += ".";
            visiter(v[i], reste, p, rappel);
        }
        return;
    }
    const auto fin = motif.find_first_of(".[");
    const std::string membre(motif.substr(0, fin));
    if (!v.is_object()) return;
    const auto it = v.find(membre);
    if (it == v.end()) return;
    std::string_view reste = fin == std::string_view::npos ? std::string_view{} : motif.substr(fin);
    if (reste.starts_with('.')) reste.remove_prefix(1);
    auto p = prefixe + membre;
    if (!reste.empty() && !reste.starts_with("[]")) p += ".";
    visiter(*it, reste, p, rappel);
}

std::optional<ojson> valeurAu(const ojson& document, std::string_view chemin) {
    return valeurAuChemin(document, decouperChemin(chemin));
}

std::optional<double> nombreAu(const ojson& document, std::string_view chemin) {
    const auto v = valeurAu(document, chemin);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// Les règles du champ PV qui lient deux champs : une grandeur « basse » ne
// dépasse pas sa « haute ». Au point de puissance maximale, la tension reste
// sous la tension à vide et le courant ne dépasse pas celui de court-circuit ;
// la température minimale de conception ne dépasse pas la maximale ambiante
// (une minimale au-dessus ferait calculer la tension à froid d'un froid qui
// n'existe pas, et admettre des strings trop longs pour l'onduleur).
struct Couple {
    std::string_view bas, haut, etape, unite;
    std::string_view libelleBas, libelleHaut;
    bool egaliteAdmise;
    double plancher;  // sous lui, le champ a déjà la phrase de ses bornes
    std::string_view raisonBas, raisonHaut;
};
constexpr Couple couplesChampPv[]{
    {"module.vmpV", "module.vocV", "module", "V", "Vmp", "Voc", false, 0,
     "la tension au point de puissance maximale reste sous la tension à vide Voc",
     "la tension à vide dépasse toujours la tension Vmp"},
    {"module.impA", "module.iscA", "module", "A", "Imp", "Isc", true, 0,
     "le courant au point de puissance maximale ne dépasse pas le courant de court-circuit Isc",
     "le courant de court-circuit est au moins le courant Imp"},
    {"temperaturesSaisies.tMinC", "temperaturesSaisies.tMaxC", "site", "°C", "Température minimale",
     "Température maximale ambiante", true, -273.15,
     "la température minimale ne dépasse pas la température maximale ambiante",
     "la température maximale ambiante est au moins la température minimale"},
};

void reglesCouples(const ojson& d, std::vector<HorsBornes>& r) {
    for (const auto& c : couplesChampPv) {
        const auto bas = nombreAu(d, c.bas), haut = nombreAu(d, c.haut);
        // Un champ déjà hors de ses propres bornes a sa phrase : pas de seconde.
        if (!bas || !haut || *bas <= c.plancher || *haut <= c.plancher) continue;
        if (c.egaliteAdmise ? *bas <= *haut : *bas < *haut) continue;
        const auto id = std::string(c.bas) + "/" + nombre(*bas) + "/" + nombre(*haut);
        const auto phrase = [&](std::string_view libelle, double v, std::string_view raison, double autre) {
            return std::string(libelle) + " : " + nombre(v) + " " + std::string(c.unite) + " n'est pas possible, " + std::string(raison) +
                   " (" + nombre(autre) + " " + std::string(c.unite) + ").";
        };
        r.push_back({std::string(c.bas), std::string(c.etape), phrase(c.libelleBas, *bas, c.raisonBas, *haut), id});
        r.push_back({std::string(c.haut), std::string(c.etape), phrase(c.libelleHaut, *haut, c.raisonHaut, *bas), id});
    }
}

}  // namespace

std::vector<HorsBornes> valeursHorsBornes(ModuleEtude module, const ojson& document) {
    std::vector<HorsBornes> r;
    const auto& table = tableBornes();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& b = table[i];
        if (b.module != module) continue;
        visiter(document, b.chemin, "", [&](const std::string& chemin, const ojson& v) {
            if (!v.is_number()) return;  // null : encore à saisir
            const double x = v.get<double>();
            if (dedans(b, x)) return;
            const auto a = affichage(b);
            r.push_back({chemin, std::string(b.etape),
                         std::string(b.libelle) + " : " + montre(x, a) + " n'est pas possible, la valeur doit être " + intervalle(b, a) +
                             " (" + std::string(b.raison) + ").",
                         std::to_string(i) + ":" + nombre(x)});
        });
    }
    if (module == ModuleEtude::pvChamp) reglesCouples(document, r);
    return r;
}

void refuserHorsBornes(ModuleEtude module, const ojson& avant, const ojson& apres) {
    const auto fautesApres = valeursHorsBornes(module, apres);
    if (fautesApres.empty()) return;
    // Compte des fautes par identité : une ligne retirée décale les chemins
    // des suivantes sans rien ajouter ; une valeur tapée en ajoute une.
    std::map<std::string, int> solde;
    for (const auto& f : valeursHorsBornes(module, avant)) --solde[f.identite];
    for (const auto& f : fautesApres) ++solde[f.identite];
    const HorsBornes* refus = nullptr;
    for (const auto& f : fautesApres) {
        if (solde[f.identite] <= 0) continue;
        if (!refus) refus = &f;
        // La phrase va sous le champ dont la valeur a changé (pour une règle
        // entre deux champs, celui que l'utilisateur vient de saisir).
        if (valeurAu(avant, f.chemin) != valeurAu(apres, f.chemin)) {
            refus = &f;
            break;
        }
    }
    if (refus) throw ErreurEntree("VALEUR_HORS_BORNES", refus->message, nlohmann::json{{"chemin", refus->chemin}});
}

void refuserValeur(ModuleEtude module, std::string_view chemin, double valeur) {
    ojson document = ojson::object();
    ojson* v = &document;
    for (const auto& segment : decouperChemin(chemin)) v = &(*v)[segment.membre];
    *v = valeur;
    // Le document ne porte que ce champ : la seule faute possible est la sienne.
    const auto fautes = valeursHorsBornes(module, document);
    if (!fautes.empty())
        throw ErreurEntree("VALEUR_HORS_BORNES", fautes.front().message, nlohmann::json{{"chemin", std::string(chemin)}});
}

ojson versJson(const std::vector<HorsBornes>& fautes) {
    ojson o = ojson::object();
    for (const auto& f : fautes)
        if (!o.contains(f.chemin)) o[f.chemin] = f.message;
    return o;
}

std::optional<std::string> motifHorsBornes(const std::vector<HorsBornes>& fautes) {
    if (fautes.empty()) return std::nullopt;
    return fautes.front().message;
}

std::optional<std::string> refusBornes(const pv::SaisiePvAutonome& saisie) {
    return motifHorsBornes(valeursHorsBornes(ModuleEtude::pvAutonome, pv::versJson(saisie)));
}

std::optional<std::string> refusBornes(const pv::SaisiePvChamp& saisie) {
    return motifHorsBornes(valeursHorsBornes(ModuleEtude::pvChamp, pv::versJson(saisie)));
}

}  // namespace merivo
