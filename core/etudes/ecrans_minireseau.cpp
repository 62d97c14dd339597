/*
 * Prepares what the mini-grid input screens show and applies the input rules that touch more than
 * one field. The rule functions take the study by value, change that copy and return it, so a rule
 * that throws hands back no half-changed study. projectionEcrans then reads the study, with the
 * last result if there is one, and builds one JSON block each for load, simulation, costs and
 * rail. Post shapes and emission factors sit in two constant tables, which catalogueParcours sends
 * out and the rules search by type or id.
 */
#include "etudes/ecrans_minireseau.h"

#include <algorithm>
#include <cmath>

#include "commun/erreurs.h"
#include "commun/json_nombres.h"
#include "commun/utf8.h"
#include "etudes/entrees_etude.h"
#include "etudes/lectures_etude.h"
#include "minireseau/analyse.h"
#include "minireseau/economie.h"
#include "minireseau/grille_auto.h"
#include "pv/documents.h"
#include "reference/base.h"
#include "reference/libelles.h"
#include "texte/format_fr.h"
#include "texte/traduction.h"

namespace merivo {

using ojson = nlohmann::ordered_json;

// Built on the first call and alive until the program ends, so the returned reference stays valid.
// Its profiles are the arrays origineProfil compares with, which is why a freshly added post reads
// as "declare".
const std::array<TypePoste, 4>& typesPostes() {
    static const std::array<TypePoste, 4> types{{
        {"menages", "parcours.poste_menages", profilsParDefaut[0]},
        {"commerces", "parcours.poste_commerces", profilsParDefaut[1]},
        {"communautaire", "parcours.poste_communautaire", profilsParDefaut[2]},
        {"productif", "parcours.poste_productif", profilsParDefaut[3]},
    }};
    return types;
}

// Ids are the keys choisirFacteurEmission looks up. The first value is derived: kg/TJ times TJ/Gg
// gives kg of CO2 per Gg of fuel, the density brings in litres, and 1e-6 turns Gg into kg. So
// 74100 x 43.0 x 0.84 x 1e-6 = 2.676 kg CO2 per litre.
const std::vector<FacteurEmission>& bibliothequeFacteursEmission() {
    static const std::vector<FacteurEmission> biblio{
        {"giec-2006-gazole", "GIEC 2006, gazole (dérivé)",
         facteurCo2GazoleKgParTj * pciGazoleTjParGg * densiteGazoleKgParL * 1e-6, "combustion_co2", 2006, "gazole",
         "GIEC, Lignes directrices 2006 pour les inventaires nationaux de GES, volume 2",
         "Table 2.2 (74 100 kg CO2/TJ) et table 1.2 (PCI 43,0 TJ/Gg)",
         "Dérivation : 74 100 kg CO2/TJ (bornes 72 600-74 800) x 43,0 TJ/Gg x 0,84 kg/L (EN 590 : 0,820-0,845 à 15 °C)."},
        {"defra-2025-gazole-mineral", "DEFRA 2025, gazole 100 % minéral", 2.66155, "combustion_co2e", 2025, "gazole",
         "Royaume-Uni, DESNZ/DEFRA, GHG Conversion Factors 2025",
         "Onglet Fuels, « Diesel (100% mineral diesel) », kg CO2e/litre", "Gazole non mélangé au biocarburant. PRG AR5."},
        {"fr-2012-gazole", "France, arrêté du 10 avril 2012, gazole", 2.49, "combustion_co2", 2012, "gazole",
         "France, arrêté du 10 avril 2012 (information GES des prestations de transport)",
         "Guide ministériel Information GES, tableau 1 : fonctionnement 2,49 kg CO2/L",
         "Amont (même texte) : 0,58 kg CO2/L ; total amont inclus : 3,07 kg CO2/L."},
    };
    return biblio;
}

// Dividing by the sum of the weights makes a post's 24 shares add up to its daily energy, whatever
// scale the weights use. The household shape sums to 110 with weight 16 at hour 19, so a 220 kWh
// post adds 220 x 16 / 110 = 32 kW there.
std::array<double, 24> profilAgrege(const ChargeMinireseau& charge) {
    std::array<double, 24> p{};
    for (const auto& poste : charge.postes) {
        double somme = 0;
        for (double w : poste.profil24) somme += w;
        // Written as a negation so that a NaN sum is skipped along with zero and negative ones,
        // instead of spreading through the whole curve.
        if (!(somme > 0)) continue;
        for (std::size_t h = 0; h < 24 && h < poste.profil24.size(); ++h)
            p[h] += poste.energieJourKwh * poste.profil24[h] / somme;
    }
    return p;
}

// This form of std::equal compares lengths too, so an empty or 23-value list gives "saisi".
// Comparison is exact: a catalogue shape with its weights doubled is also "saisi", though
// profilAgrege draws the same curve from it.
std::string origineProfil(const std::vector<double>& poids) {
    for (const auto& profil : profilsParDefaut)
        if (std::equal(poids.begin(), poids.end(), profil.begin(), profil.end())) return "declare";
    return "saisi";
}

// The threshold looks at the unrounded value: 1234.5 gets no decimals, 99.9 and 0.287 get three.
int decimalesCoutKwh(double valeur) { return valeur >= 100 ? 0 : 3; }

std::string formaterLcoe(double valeur) { return formaterNombre(valeur, decimalesCoutKwh(valeur)); }

namespace {

const Traducteur& textes() {
    static const Traducteur t(catalogueFr(), "etudes");
    return t;
}

}  // namespace

// The old choice has to be read before it is replaced: its name tells whether the site name was
// automatic, and its calee flag passes to the new choice.
EtudeMinireseau choisirSousPrefecture(EtudeMinireseau e, const SousPrefecture& sp) {
    const auto libelle = libelleSousPrefecture(sp);
    std::string nom = e.site.nom;
    // Le nom suit le site tant que l'utilisateur ne l'a pas choisi lui-même.
    const std::string nomNet(rognerJs(nom));
    // True when the name should follow the site. An empty name follows, and so does one equal to
    // the previous place's name or libelle; a name typed by the user stays. If the old pcode is
    // not found, only an empty name follows.
    bool suit = nomNet.empty();
    if (e.ressource.sousPrefecture) {
        if (const auto* avant = trouverSousPrefecture(e.ressource.sousPrefecture->pcode))
            suit = suit || nomNet == avant->nom || nomNet == libelleSousPrefecture(*avant);
    }
    e.site = {suit ? libelle : nom, sp.lat, sp.lon};
    const bool calee = e.ressource.sousPrefecture ? e.ressource.sousPrefecture->calee : false;
    e.ressource.sousPrefecture = SousPrefectureChoisie{sp.pcode, calee};
    return e;
}

EtudeMinireseau poserPoint(EtudeMinireseau e, double lat, double lon) {
    // Hors du globe, la table des bornes refuse le point à son écriture, en
    // disant pourquoi sous le champ ; ici ne reste que l'illisible.
    if (!std::isfinite(lat) || !std::isfinite(lon))
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Coordonnées illisibles : latitude et longitude doivent être des nombres.");
    if (e.ressource.sousPrefecture) {
        const auto* sp = trouverSousPrefecture(e.ressource.sousPrefecture->pcode);
        // Exact comparison of doubles: retyping the very coordinates of the chosen place keeps the
        // choice, while any other value, or a pcode that is not found, drops it. The site name is
        // left alone.
        if (!sp || sp->lat != lat || sp->lon != lon) e.ressource.sousPrefecture.reset();
    }
    e.site.latitudeDeg = lat;
    e.site.longitudeDeg = lon;
    return e;
}

EtudeMinireseau ajouterPoste(EtudeMinireseau e, std::string_view type) {
    const auto& types = typesPostes();
    const auto it = std::find_if(types.begin(), types.end(), [&](const TypePoste& t) { return t.type == type; });
    if (it == types.end()) throw ErreurEntree("ARGUMENTS_INVALIDES", "Nature de poste inconnue : « " + std::string(type) + " ».");
    // At 0 kWh per day the new post changes neither the total nor the aggregate curve. The weights
    // are copied, so editing them leaves the shared table intact.
    e.charge.postes.push_back({textes()(it->cleLibelle), 0, std::vector<double>(it->profil.begin(), it->profil.end())});
    return e;
}

EtudeMinireseau retirerPoste(EtudeMinireseau e, std::size_t indice) {
    // erase needs a valid element, and this test also rejects any index on an empty list. After
    // removal, later posts move down by one.
    if (indice >= e.charge.postes.size())
        throw ErreurEntree("ARGUMENTS_INVALIDES", "Poste de consommation inconnu : " + std::to_string(indice) + ".");
    e.charge.postes.erase(e.charge.postes.begin() + static_cast<std::ptrdiff_t>(indice));
    return e;
}

EtudeMinireseau ajouterGroupe(EtudeMinireseau e) {
    // An existing group is left as it is. A new one has no power yet, and until that is set
    // groupeEntrees refuses to assemble the study, so an earlier result cannot read as fresh.
    if (!e.groupe) e.groupe = GroupeMinireseau{std::nullopt, 0, 1, {}, {}, {}, {}, {}};
    return e;
}

EtudeMinireseau retirerGroupe(EtudeMinireseau e) {
    e.groupe.reset();
    return e;
}

EtudeMinireseau choisirFacteurEmission(EtudeMinireseau e, std::string_view id) {
    const auto& biblio = bibliothequeFacteursEmission();
    const auto it = std::find_if(biblio.begin(), biblio.end(), [&](const FacteurEmission& f) { return f.id == id; });
    if (it == biblio.end()) throw ErreurEntree("ARGUMENTS_INVALIDES", "Facteur d'émission inconnu : « " + std::string(id) + " ».");
    if (!e.groupe) return e;
    // Value and source are written together so that the source cited is the one the number came
    // from.
    e.groupe->facteurEmissionKgParL = std::optional<double>(it->valeurKgParL);
    e.groupe->facteurEmissionSource = std::optional<std::string>(it->libelle);
    return e;
}

EtudeMinireseau saisirFacteurEmission(EtudeMinireseau e, std::optional<double> valeur) {
    if (!e.groupe) return e;
    // Une valeur tapée n'est plus celle de la source citée, même égale.
    e.groupe->facteurEmissionKgParL = valeur;
    e.groupe->facteurEmissionSource = std::optional<std::string>();
    return e;
}

// Bounds have two levels of optional: outer empty means not supplied, inner empty means supplied
// as null. With a current max of 50, supplying 50 is no change, while 60 or null is one.
EtudeMinireseau modifierAxe(EtudeMinireseau e, std::string_view axe, const BornesSaisies& b) {
    PlageGrille* plage = axe == "champ" ? &e.grille.champ : axe == "stockage" ? &e.grille.stockage : nullptr;
    if (!plage) throw ErreurEntree("ARGUMENTS_INVALIDES", "Axe inconnu : « " + std::string(axe) + " ».");
    const auto change = [](const std::optional<std::optional<double>>& saisie, const std::optional<double>& actuel) {
        return saisie && *saisie != actuel;
    };
    // This exit leaves automatique untouched; without it, confirming a field without editing it
    // would turn an automatic grid into a manual one.
    if (!change(b.min, plage->min) && !change(b.max, plage->max) && !change(b.pas, plage->pas)) return e;
    if (b.min) plage->min = *b.min;
    if (b.max) plage->max = *b.max;
    if (b.pas) plage->pas = *b.pas;
    e.grille.automatique = false;
    return e;
}

EtudeMinireseau modifierEconomie(EtudeMinireseau e, std::string_view membre, std::optional<double> valeur) {
    // Works on a copy of the block, or an empty one, and stores it back once the member name is
    // recognised. A null value also creates the block.
    auto eco = e.economie.value_or(EconomieMinireseau{});
    if (membre == "tauxActualisation") eco.tauxActualisation = valeur;
    else if (membre == "opexAnnuel") eco.opexAnnuel = valeur;
    else if (membre == "capexComplement") eco.capexComplement = valeur;
    else if (membre == "anneeRemplacementStockage") eco.anneeRemplacementStockage = valeur;
    else throw ErreurEntree("ARGUMENTS_INVALIDES", "Saisie économique inconnue : « " + std::string(membre) + " ».");
    e.economie = eco;
    return e;
}

// --- Projections -----------------------------------------------------------

namespace {

ojson nombreOuNul(const std::optional<double>& x) { return x ? nombreJson<ojson>(*x) : ojson(nullptr); }

ojson ecranCharge(const EtudeMinireseau& e) {
    const auto& c = e.charge;
    ojson postes = ojson::array();
    double total = 0;
    for (const auto& p : c.postes) {
        postes.push_back({{"origine", origineProfil(p.profil24)}});
        total += p.energieJourKwh;
    }
    ojson r;
    r["postes"] = std::move(postes);
    r["totalKwhJour"] = nombreJson<ojson>(total);
    if (c.postes.empty()) {
        r["bilan"] = nullptr;
        return r;
    }
    // No leap year: twelve factors cover 365 days. At 100 kWh a day, twelve factors of 1 give 36
    // 500 kWh, and an empty factor list gives 12 x 30 x 100 = 36 000 kWh.
    static constexpr std::array<int, 12> jours{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    double annee1Kwh = 0;
    for (std::size_t m = 0; m < 12; ++m) {
        // Un mois sans facteur compte pour 30 jours sans modulation.
        const double f = m < c.facteurParMois.size() ? c.facteurParMois[m] : 1;
        annee1Kwh += total * f * (m < c.facteurParMois.size() ? jours[m] : 30);
    }
    const auto profil = profilAgrege(c);
    const auto& facteurs = c.croissance.facteurParAnnee;
    ojson bilan;
    bilan["energieJourKwh"] = nombreJson<ojson>(total);
    bilan["pointeKw"] = nombreJson<ojson>(*std::max_element(profil.begin(), profil.end()));
    bilan["anneeUnMwh"] = nombreJson<ojson>(annee1Kwh / 1000);
    // The last factor applies directly to the first year's energy and is not compounded with
    // earlier ones: 36.5 MWh with a last factor of 1.5 gives 54.75 MWh. The year number is the
    // length of the list.
    bilan["derniere"] = facteurs.size() > 1
                            ? ojson{{"annee", facteurs.size()}, {"mwh", nombreJson<ojson>(annee1Kwh / 1000 * facteurs.back())}}
                            : ojson(nullptr);
    bilan["profilKw"] = listeNombresJson<ojson>(profil);
    r["bilan"] = std::move(bilan);
    return r;
}

std::vector<double> valeursSansRefus(const PlageGrille& p) {
    try {
        return valeursAxe(p);
    } catch (const std::exception&) {
        return {};  // le verdict de la grille dit pourquoi
    }
}

// Pre-sizing and alerts share the same data and memo, but their engine refusals are caught
// separately, so one can fail while the other is still shown. Exceptions of other types reach the
// caller.
ojson ecranSimulation(const EtudeMinireseau& e, MemoFacteursPoa* memo) {
    const auto donnees = donneesPreDimensionnement(e);
    std::optional<PreDimensionnement> pre;
    try {
        pre = preDimensionner(donnees, memo);
    } catch (const ErreurMinireseau&) {
        // Un plan refusé par le moteur : l'écran montre l'équilibre comme inconnu.
    }
    const auto champs = valeursSansRefus(e.grille.champ), stockages = valeursSansRefus(e.grille.stockage);
    ojson r;
    r["equilibreKwc"] = pre ? nombreJson<ojson>(pre->champKwc) : ojson(nullptr);
    r["journeeKwh"] = pre ? nombreJson<ojson>(pre->journeeKwh) : ojson(nullptr);
    // The total is the number of pairs: 11 field sizes and 6 storage sizes give 66, and a refused
    // axis brings it to 0.
    r["configurations"] = {{"champ", champs.size()}, {"stockage", stockages.size()}, {"total", champs.size() * stockages.size()}};
    ojson bornes = ojson::array();
    const auto borne = [&](const char* axe, const PlageGrille& p, const std::vector<double>& v) {
        // For a max of 50 and a last value of 40, dernier is 40. The emptiness test must come
        // before back(), which is undefined on an empty vector.
        if (p.max && !v.empty() && v.back() != *p.max) bornes.push_back({{"axe", axe}, {"dernier", nombreJson<ojson>(v.back())}});
    };
    borne("champ", e.grille.champ, champs);
    borne("stockage", e.grille.stockage, stockages);
    r["bornesNonAtteintes"] = std::move(bornes);
    ojson alertes = ojson::array();
    try {
        // An unset automatique counts as a manual grid. The alerts are computed before the first
        // turn of the loop, so a refusal leaves the list empty.
        for (const auto& a : detecterAlertesGrille(e.grille.automatique.value_or(false), donnees, champs, stockages, memo))
            alertes.push_back({{"cle", a.cle}, {"borne", nombreJson<ojson>(a.borne)}, {"besoin", nombreJson<ojson>(a.besoin)}});
    } catch (const ErreurMinireseau&) {
        // Une charge refusée par le moteur n'a pas d'alerte de grille : l'étape
        // Charge porte déjà son refus.
    }
    r["alertes"] = std::move(alertes);
    return r;
}

// Sizes come from the result and unit prices from the study, so a new price shows at once. 50 kWc
// at 800, 200 kWh at 300 and a complement of 5 000 give 105 000. A missing complement shows as
// null but counts as 0.
ojson ecranCouts(const EtudeMinireseau& e, const ResultatRange* r) {
    const ConfigurationRetenue* retenue = r && r->resultat.retenue ? &*r->resultat.retenue : nullptr;
    const std::optional<double> complement = e.economie ? e.economie->capexComplement : std::nullopt;
    ojson o;
    if (retenue) {
        const double champ = e.selection.coutParKwc * retenue->champKwc;
        const double stockage = e.selection.coutParKwhUtile * retenue->stockageKwh;
        o["tailles"] = {{"champKwc", nombreJson<ojson>(retenue->champKwc)}, {"stockageKwh", nombreJson<ojson>(retenue->stockageKwh)}};
        o["montants"] = {{"champ", nombreJson<ojson>(champ)},
                         {"stockage", nombreJson<ojson>(stockage)},
                         {"complement", nombreOuNul(complement)},
                         {"total", nombreJson<ojson>(champ + stockage + complement.value_or(0))}};
    } else {
        o["tailles"] = nullptr;
        o["montants"] = {{"champ", nullptr}, {"stockage", nullptr}, {"complement", nombreOuNul(complement)}, {"total", nullptr}};
    }
    o["lcoe"] = nullptr;
    o["refusLcoe"] = nullptr;
    if (retenue) {
        // Les saisies économiques n'entrent pas dans le moteur : le LCOE suit
        // leurs modifications sans nouveau calcul.
        if (const auto d = deriverEconomie(donneesEconomie(e), *retenue)) {
            // A derivation yields either a refusal message or a cost, so the two keys are not
            // filled together. With no derivation both stay null.
            if (d->echoue()) {
                o["refusLcoe"] = d->message();
            } else {
                const double v = d->valeur().resultat.lcoeParKwh;
                o["lcoe"] = {{"valeur", nombreJson<ojson>(v)}, {"texte", formaterLcoe(v)}};
            }
        }
    }
    return o;
}

// Le rail lit les mêmes vues offertes et les mêmes avertissements que les
// vues de résultats.
ojson ecranRail(const EtudeMinireseau& e, const ResultatRange* r, const std::optional<std::string>& fraicheur) {
    ojson vues = ojson::array();
    for (auto& v : resultats::vuesOffertes(r, e)) vues.push_back(std::move(v));
    int avertissements = 0;
    // The target comes from the result, where dimensionnerEtude stored it, so editing the study's
    // target does not change what the computed figures are held against.
    if (r) avertissements = compterAvertissements(listerAvertissements(r->resultat, contexteAvertissements(e), fraicheur, r->cible.lpsp));
    return {{"vuesResultats", std::move(vues)}, {"avertissements", avertissements}};
}

}  // namespace

ojson projectionEcrans(const EtudeMinireseau& e, const ResultatRange* resultat, const std::optional<std::string>& fraicheur,
                       MemoFacteursPoa* memo) {
    return {{"charge", ecranCharge(e)},
            {"simulation", ecranSimulation(e, memo)},
            {"couts", ecranCouts(e, resultat)},
            {"rail", ecranRail(e, resultat, fraicheur)}};
}

// Sends the same tables that ajouterPoste and choisirFacteurEmission search, so a type or id taken
// from here is accepted there.
ojson catalogueParcours() {
    ojson types = ojson::array();
    for (const auto& t : typesPostes())
        types.push_back({{"type", t.type}, {"cleLibelle", t.cleLibelle}, {"profil", listeNombresJson<ojson>(t.profil)}});
    ojson biblio = ojson::array();
    for (const auto& f : bibliothequeFacteursEmission())
        biblio.push_back({{"id", f.id},
                          {"libelle", f.libelle},
                          {"valeurKgParL", nombreJson<ojson>(f.valeurKgParL)},
                          {"perimetre", f.perimetre},
                          {"annee", f.annee},
                          {"combustible", f.combustible},
                          {"source", f.source},
                          {"reference", f.reference},
                          {"note", f.note}});
    ojson monnaies = ojson::array();
    for (const char* m : {"GNF", "USD", "EUR", "XOF"}) monnaies.push_back(m);
    return {{"typesPostes", std::move(types)}, {"bibliothequeFacteursEmission", std::move(biblio)}, {"monnaies", std::move(monnaies)}};
}

}  // namespace merivo
