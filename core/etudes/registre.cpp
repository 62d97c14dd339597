#include "etudes/registre.h"

#include <algorithm>
#include <functional>

#include "commun/erreurs.h"
#include "commun/utf8.h"
#include "etudes/bornes.h"
#include "minireseau/charge.h"
#include "minireseau/entrees.h"
#include "texte/format_fr.h"

namespace merivo {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

const char* texteEtat(EtatCompletude e) {
    switch (e) {
        case EtatCompletude::complet: return "complet";
        case EtatCompletude::partiel: return "partiel";
        case EtatCompletude::vide: return "vide";
        case EtatCompletude::sansObjet: return "sansObjet";
    }
    return "vide";
}

VueRegistre vueRegistre(const EtudeMinireseau& etude) {
    return vueRegistre(etude, std::make_shared<const ojson>(versJson(etude)));
}

VueRegistre vueRegistre(const EtudeMinireseau& etude, std::shared_ptr<const ojson> saisie) {
    VueRegistre v{std::move(saisie), fichierEffectif(etude), modeEffectif(etude), {}};
    v.evaluer();
    return v;
}

namespace {

EtatValeur etatDe(const ojson* v);
const ojson* pointeurChemin(const ojson& racine, std::string_view cle);

// L'état d'une entrée sans recopier sa valeur : une projection le demande
// pour les 45 entrées à chaque modification.
EtatValeur etatChamp(const ChampRegistre& c, const VueRegistre& v) {
    const auto* f = v.fichier;
    const auto& cle = c.cle;
    auto liste = [](std::size_t n) { return n ? EtatValeur::rempli : EtatValeur::vide; };
    if (cle == "ressource.serieSol" && v.mode == "brut") return EtatValeur::sansObjet;
    if (cle == "ressource.climatologie") return f ? liste(f->ressource.climatologieHep.size()) : EtatValeur::vide;
    if (cle == "ressource.calage")
        return f && f->ressource.calage ? liste(f->ressource.calage->saisons.size()) : EtatValeur::sansObjet;
    if (cle == "ressource.enregistrementType" || cle == "ressource.enregistrementContraignant") {
        if (!f) return EtatValeur::vide;
        const auto& r = cle == "ressource.enregistrementType" ? f->ressource.enregistrementType
                                                              : f->ressource.enregistrementContraignant;
        return liste(r.sequence ? r.sequence->taille() : 0);
    }
    if (cle == "corrections.thermique")
        return f && f->corrections.thermique ? liste(f->corrections.thermique->facteurs.size()) : EtatValeur::sansObjet;
    if (cle == "corrections.salissure")
        return f && f->corrections.salissure ? liste(f->corrections.salissure->facteurs.size()) : EtatValeur::sansObjet;
    return etatDe(pointeurChemin(*v.saisie, cle));
}

}  // namespace

void VueRegistre::evaluer() {
    etats.clear();
    for (const auto& c : registreChamps()) etats.push_back(etatChamp(c, *this));
}

EtatValeur VueRegistre::etat(std::size_t i) const {
    return i < etats.size() ? etats[i] : etatValeur(lireChamp(registreChamps()[i], *this));
}

const std::vector<ChampRegistre>& registreChamps() {
    static const std::vector<ChampRegistre> r{
        {"site.nom", "site", "general", true},
        {"site.latitudeDeg", "site", "general", true},
        {"site.longitudeDeg", "site", "general", true},
        {"ressource.editionId", "ressource", "selection", false},
        {"ressource.serieClimatologie", "ressource", "selection", false},
        {"ressource.serieSol", "ressource", "selection", false},
        {"ressource.climatologie", "ressource", "climatologie-calage", false},
        {"ressource.calage", "ressource", "climatologie-calage", false},
        {"ressource.enregistrementType", "ressource", "enregistrements", false},
        {"ressource.enregistrementContraignant", "ressource", "enregistrements", false},
        {"corrections.thermique", "ressource", "corrections", false},
        {"corrections.salissure", "ressource", "corrections", false},
        {"charge.postes", "charge", "postes", true},
        {"charge.facteurParMois", "charge", "saison", true},
        {"charge.croissance.facteurParAnnee", "charge", "horizon", true},
        {"horizon.annees", "charge", "horizon", true},
        {"champ.pr", "champ", "general", true},
        {"champ.conventionPr", "champ", "general", true},
        {"champ.inclinaisonDeg", "champ", "general", true},
        {"champ.degradationAnnuelle", "champ", "general", true},
        {"plan.actif", "champ", "plan", true},
        {"plan.orientationDeg", "champ", "plan", true},
        {"plan.fractionDiffuse", "champ", "plan", true},
        {"plan.albedo", "champ", "plan", true},
        {"stockage.etaCharge", "stockage", "general", true},
        {"stockage.etaDecharge", "stockage", "general", true},
        {"stockage.profondeurDecharge", "stockage", "general", true},
        {"stockage.vieillissementAnnuel", "stockage", "general", true},
        {"stockage.puissanceChargeMaxKw", "stockage", "puissance", true},
        {"stockage.puissanceDechargeMaxKw", "stockage", "puissance", true},
        {"groupe.puissanceKw", "groupe", "general", true},
        {"groupe.chargeMinimale", "groupe", "general", true},
        {"groupe.disponibilite", "groupe", "general", true},
        {"grille.champ.min", "simulation", "grille", true},
        {"grille.champ.max", "simulation", "grille", true},
        {"grille.champ.pas", "simulation", "grille", true},
        {"grille.stockage.min", "simulation", "grille", true},
        {"grille.stockage.max", "simulation", "grille", true},
        {"grille.stockage.pas", "simulation", "grille", true},
        {"cible.lpsp", "simulation", "cible", true},
        {"cible.lpspPuissance", "simulation", "cible", true},
        {"selection.coutParKwc", "couts", "selection", true},
        {"selection.coutParKwhUtile", "couts", "selection", true},
        {"selection.margeCransRecommandation", "couts", "selection", true},
        {"echellesCharge", "simulation", "cible", true},
    };
    return r;
}

namespace {

const ojson* pointeurChemin(const ojson& racine, std::string_view cle) {
    const ojson* v = &racine;
    std::size_t debut = 0;
    while (debut <= cle.size()) {
        const auto fin = cle.find('.', debut);
        const std::string morceau(cle.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
        if (!v->is_object()) return nullptr;
        const auto it = v->find(morceau);
        if (it == v->end()) return nullptr;
        v = &*it;
        if (fin == std::string_view::npos) break;
        debut = fin + 1;
    }
    return v;
}

std::optional<ojson> parChemin(const ojson& racine, std::string_view cle) {
    const auto* v = pointeurChemin(racine, cle);
    return v ? std::optional<ojson>(*v) : std::nullopt;
}

ojson heures(const EnregistrementHoraire& r) {
    // Le nombre d'heures tient lieu de la liste : même état, sans copie.
    const auto n = r.sequence ? r.sequence->ghi.size() : 0;
    return n ? ojson(n) : ojson::array();
}

}  // namespace

std::optional<ojson> lireChamp(const ChampRegistre& c, const VueRegistre& v) {
    const auto* f = v.fichier;
    const auto& cle = c.cle;
    if (cle == "ressource.serieSol") {
        if (v.mode == "brut") return std::nullopt;
        return parChemin(*v.saisie, cle);
    }
    if (cle == "ressource.climatologie") return f ? ojson(f->ressource.climatologieHep) : ojson(nullptr);
    if (cle == "ressource.calage") {
        if (!f || !f->ressource.calage) return std::nullopt;
        ojson saisons = ojson::array();
        for (const auto& s : f->ressource.calage->saisons)
            saisons.push_back({{"nom", s.nom}, {"mois", s.mois}, {"biais", s.biais}});
        return saisons;
    }
    if (cle == "ressource.enregistrementType") return f ? heures(f->ressource.enregistrementType) : ojson(nullptr);
    if (cle == "ressource.enregistrementContraignant")
        return f ? heures(f->ressource.enregistrementContraignant) : ojson(nullptr);
    if (cle == "corrections.thermique") {
        if (!f || !f->corrections.thermique) return std::nullopt;
        return ojson(f->corrections.thermique->facteurs);
    }
    if (cle == "corrections.salissure") {
        if (!f || !f->corrections.salissure) return std::nullopt;
        return ojson(f->corrections.salissure->facteurs);
    }
    return parChemin(*v.saisie, cle);
}

namespace {

EtatValeur etatDe(const ojson* v) {
    if (!v) return EtatValeur::sansObjet;
    if (v->is_null()) return EtatValeur::vide;
    if (v->is_string() && videUneFoisRogne(v->get_ref<const std::string&>()))
        return EtatValeur::vide;
    if (v->is_array() && v->empty()) return EtatValeur::vide;
    return EtatValeur::rempli;
}

}  // namespace

EtatValeur etatValeur(const std::optional<ojson>& v) { return etatDe(v ? &*v : nullptr); }

EtatCompletude etatOnglet(const std::vector<EtatValeur>& valeurs) {
    if (valeurs.empty()) return EtatCompletude::complet;
    std::size_t retenues = 0, remplies = 0;
    for (auto v : valeurs) {
        if (v == EtatValeur::sansObjet) continue;
        ++retenues;
        if (v == EtatValeur::rempli) ++remplies;
    }
    if (retenues == 0) return EtatCompletude::sansObjet;
    if (remplies == 0) return EtatCompletude::vide;
    return remplies == retenues ? EtatCompletude::complet : EtatCompletude::partiel;
}

EtatCompletude etatEtape(const std::vector<EtatCompletude>& onglets) {
    if (onglets.empty()) return EtatCompletude::complet;
    bool retenu = false, partiel = false;
    for (auto o : onglets) {
        if (o == EtatCompletude::sansObjet) continue;
        retenu = true;
        if (o == EtatCompletude::vide) return EtatCompletude::vide;
        if (o == EtatCompletude::partiel) partiel = true;
    }
    if (!retenu) return EtatCompletude::sansObjet;
    return partiel ? EtatCompletude::partiel : EtatCompletude::complet;
}

std::vector<std::string_view> ongletsEtape(std::string_view etape) {
    std::vector<std::string_view> r;
    for (const auto& c : registreChamps())
        if (c.etape == etape && std::find(r.begin(), r.end(), c.onglet) == r.end()) r.push_back(c.onglet);
    return r;
}

EtatCompletude completudeOnglet(std::string_view etape, std::string_view onglet, const VueRegistre& vue) {
    std::vector<EtatValeur> etats;
    bool declare = false;
    const auto& registre = registreChamps();
    for (std::size_t i = 0; i < registre.size(); ++i)
        if (registre[i].etape == etape && registre[i].onglet == onglet) {
            declare = true;
            etats.push_back(vue.etat(i));
        }
    if (!declare)
        throw ErreurInterne("onglet non declare a l'etape " + std::string(etape) + " : " + std::string(onglet));
    return etatOnglet(etats);
}

EtatCompletude completudeEtape(std::string_view etape, const VueRegistre& vue) {
    std::vector<EtatCompletude> onglets;
    for (auto o : ongletsEtape(etape)) onglets.push_back(completudeOnglet(etape, o, vue));
    return etatEtape(onglets);
}

bool etapeAChamps(std::string_view etape) { return !ongletsEtape(etape).empty(); }

std::vector<ChampVide> champsVidesOnglet(std::string_view etape, std::string_view onglet, const VueRegistre& vue) {
    std::vector<ChampVide> r;
    const auto& registre = registreChamps();
    for (std::size_t i = 0; i < registre.size(); ++i) {
        const auto& c = registre[i];
        if (c.etape == etape && c.onglet == onglet && vue.etat(i) == EtatValeur::vide)
            r.push_back({c.cle, c.etape, c.onglet, !c.editable});
    }
    return r;
}

std::vector<ChampVide> champsVides(const VueRegistre& vue) {
    std::vector<ChampVide> r;
    for (auto etape : etapesParcours)
        for (auto onglet : ongletsEtape(etape))
            for (auto& v : champsVidesOnglet(etape, onglet, vue)) r.push_back(v);
    return r;
}

namespace {

// La sonde : une étude de référence et la même dont ne changent que le site,
// les identifiants de la ressource, son texte, le mode, l'économie et la
// monnaie. Une entrée qui lit la même valeur sur les deux ne dépend d'aucun
// d'eux : elle bloque le calcul.
std::vector<std::string_view> sonderBloquants() {
    const auto reference = etudeMinireseauParDefaut();
    auto sonde = reference;
    sonde.site = {"sonde", -999, -999};
    sonde.ressource = {"sonde", "sonde", "sonde", std::nullopt, SousPrefectureChoisie{"sonde", true}};
    sonde.economie = EconomieMinireseau{0.999, std::nullopt, std::nullopt, std::nullopt};
    sonde.monnaie = "EUR";
    const VueRegistre a{std::make_shared<const ojson>(versJson(reference)), nullptr, "brut", {}};
    const VueRegistre b{std::make_shared<const ojson>(versJson(sonde)), nullptr, "cale", {}};
    std::vector<std::string_view> r;
    for (const auto& c : registreChamps())
        if (lireChamp(c, a) == lireChamp(c, b)) r.push_back(c.cle);
    return r;
}

}  // namespace

bool champBloquant(std::string_view cle) {
    static const auto bloquants = sonderBloquants();
    return std::find(bloquants.begin(), bloquants.end(), cle) != bloquants.end();
}

namespace {

// Un contrôle du moteur ne tourne que sur des valeurs à contrôler ; son refus
// devient la faute du champ.
Verdict verdict(std::string_view etape, std::string_view cle, bool tourne, const std::function<void()>& controle) {
    Verdict v{etape, cle, std::nullopt};
    if (tourne) {
        try {
            controle();
        } catch (const std::exception& x) {
            v.faute = virguleDecimale(x.what());
        }
    }
    return v;
}

}  // namespace

std::vector<Verdict> verdictsCharge(const EtudeMinireseau& e, const VueRegistre& vue) {
    auto complet = [&](std::string_view onglet) {
        return completudeOnglet("charge", onglet, vue) == EtatCompletude::complet;
    };
    return {verdict("charge", "charge", complet("postes") && complet("saison"),
                    [&] { verifierCharge(e.charge.postes, e.charge.facteurParMois); }),
            verdict("charge", "croissance", complet("horizon"),
                    [&] { verifierCroissance(e.charge.croissance, e.horizon.annees); })};
}

std::vector<Verdict> verdictsChamp(const EtudeMinireseau& e, const VueRegistre& vue) {
    const CorrectionsRessource corrections = vue.fichier ? vue.fichier->corrections : CorrectionsRessource{};
    return {verdict("champ", "convention", true, [&] { correctionsMensuelles(e.champ, corrections); }),
            verdict("champ", "degradation", true,
                    [&] { verifierDegradation(e.champ.degradationAnnuelle, e.horizon.annees, "champ"); })};
}

std::vector<Verdict> verdictsStockage(const EtudeMinireseau& e) {
    return {verdict("stockage", "stockage", true, [&] { verifierStockage(e.stockage, e.horizon.annees); })};
}

std::vector<Verdict> verdictsGroupe(const EtudeMinireseau& e) {
    return {verdict("groupe", "groupe", e.groupe && e.groupe->puissanceKw,
                    [&] { verifierGroupe({*e.groupe->puissanceKw, e.groupe->chargeMinimale, e.groupe->disponibilite}); })};
}

std::vector<Verdict> verdictsSimulation(const EtudeMinireseau& e) {
    const auto& g = e.grille;
    const bool bornes = g.champ.min && g.champ.max && g.champ.pas && g.stockage.min && g.stockage.max && g.stockage.pas;
    return {verdict("simulation", "grille", bornes, [&] { verifierGrille({valeursAxe(g.champ), valeursAxe(g.stockage)}); }),
            verdict("simulation", "cible", true, [&] { verifierCible(e.cible); }),
            verdict("couts", "selection", true, [&] { verifierSelection(e.selection); })};
}

std::vector<Verdict> verdictsChamps(const EtudeMinireseau& e, const VueRegistre& vue) {
    std::vector<Verdict> r;
    for (auto&& etape : {verdictsCharge(e, vue), verdictsChamp(e, vue), verdictsStockage(e), verdictsGroupe(e),
                         verdictsSimulation(e)})
        r.insert(r.end(), etape.begin(), etape.end());
    return r;
}

std::vector<std::string_view> etapesRefusees(const std::vector<Verdict>& verdicts) {
    std::vector<std::string_view> r;
    for (auto etape : etapesParcours)
        for (const auto& v : verdicts)
            if (v.etape == etape && v.faute) {
                r.push_back(etape);
                break;
            }
    return r;
}

PorteCalcul porteCalcul(const EtudeMinireseau& e, const VueRegistre& vue, const std::vector<Verdict>& verdicts) {
    bool amont = false;
    std::vector<std::string_view> aRemplir;
    for (const auto& v : champsVides(vue)) {
        if (!champBloquant(v.cle)) continue;
        if (v.amont)
            amont = true;
        else if (std::find(aRemplir.begin(), aRemplir.end(), v.etape) == aRemplir.end())
            aRemplir.push_back(v.etape);
    }
    auto refusees = etapesRefusees(verdicts);
    // Une valeur tenue hors de ses bornes (fichier d'avant ces bornes) refuse
    // le calcul à son étape, comme un verdict.
    const auto horsBornes = valeursHorsBornes(ModuleEtude::minireseau, *vue.saisie);
    if (!horsBornes.empty()) {
        std::vector<std::string_view> toutes;
        for (auto etape : etapesParcours) {
            const bool refusee = std::find(refusees.begin(), refusees.end(), etape) != refusees.end() ||
                                 std::any_of(horsBornes.begin(), horsBornes.end(), [&](const HorsBornes& f) { return f.etape == etape; });
            if (refusee) toutes.push_back(etape);
        }
        refusees = std::move(toutes);
    }
    PorteCalcul p;
    if (!aRemplir.empty()) p.motifs.push_back({"champs_a_remplir", aRemplir});
    if (!refusees.empty()) p.motifs.push_back({"valeur_refusee", refusees});
    if (amont) p.motifs.push_back({"ressource_non_resolue", {}});
    if (!amont && !e.fichierTavik.present()) p.motifs.push_back({"calcul_non_ouvert", {}});
    p.peut = p.motifs.empty();
    return p;
}

PorteCalcul porteCalcul(const EtudeMinireseau& etude) {
    const auto vue = vueRegistre(etude);
    return porteCalcul(etude, vue, verdictsChamps(etude, vue));
}

const char* registreMotif(std::string_view code) {
    return code == "champs_a_remplir" || code == "valeur_refusee" ? "saisie" : "amont";
}

}  // namespace merivo
