/*
 * Checks the whole engine input before use and refuses it with an error code and a message that
 * quotes the faulty value. verifierEntrees runs the checks in a fixed order, from the horizon,
 * which several later checks take as an argument, to the load scales. Range checks come first,
 * then a last pass demands finite numbers where a range test alone lets infinity through or where
 * nothing else looks at the value. Two functions also produce data: correctionsMensuelles builds
 * the monthly factors, and echellesEffectives supplies the load scales.
 */
#include "minireseau/entrees.h"

#include <cmath>

#include "commun/erreurs.h"
#include "minireseau/messages.h"
#include "ressource/transposition.h"

namespace merivo {

namespace {

[[noreturn]] void refuser(const char* code, const std::string& message) { throw ErreurMinireseau(code, message); }

bool fini(double x) { return std::isfinite(x); }

// An accepted axis has 1 to 200 finite values, none negative, in strictly rising order. Zero can
// therefore only come first, and duplicates are refused.
void verifierAxe(const std::vector<double>& axe, const std::string& nom) {
    if (axe.empty()) refuser("GRILLE_INVALIDE", "axe " + nom + " vide");
    if (axe.size() > valeursMaxAxeManuel)
        refuser("GRILLE_INVALIDE", "axe " + nom + " : " + std::to_string(axe.size()) + " valeurs, au plus " +
                                       std::to_string(valeursMaxAxeManuel) + " peuvent être calculées");
    for (std::size_t i = 0; i < axe.size(); ++i) {
        const double v = axe[i];
        if (!(fini(v) && v >= 0)) refuser("GRILLE_INVALIDE", "axe " + nom + " : valeur invalide " + nombreJs(v));
        // The previous value has already passed the finite test, so this comparison never meets a
        // NaN.
        if (i > 0 && !(v > axe[i - 1])) refuser("GRILLE_INVALIDE", "axe " + nom + " : valeurs non croissantes");
    }
}

void exigerFini(double v, const std::string& nom) {
    if (!fini(v)) refuser("HYPOTHESES_INVALIDES", "valeur non finie : " + nom + " (" + nombreJs(v) + ")");
}

}  // namespace

// The horizon is a double, so the floor comparison is what refuses 2.5. Both ends of the range, 1
// and 100, are accepted.
void verifierHorizon(double annees) {
    if (!(fini(annees) && annees >= 1 && std::floor(annees) == annees))
        refuser("HYPOTHESES_INVALIDES", "horizon en années pleines strictement positif attendu : " + nombreJs(annees));
    if (annees > horizonMaxAnnees)
        refuser("HYPOTHESES_INVALIDES", "horizon de " + nombreJs(annees) + " années au-delà de la borne de " +
                                            nombreJs(horizonMaxAnnees) + " années");
}

void verifierGrille(const GrilleMoteur& grille) {
    verifierAxe(grille.champsKwc, "champsKwc");
    verifierAxe(grille.stockagesKwh, "stockagesKwh");
    // Each axis is already limited to 200 values, so the product is at most 40,000 and cannot
    // overflow. 200 × 50 just passes, while 200 × 51 is refused although both axes are valid
    // alone.
    const std::size_t couples = grille.champsKwc.size() * grille.stockagesKwh.size();
    if (couples > couplesMaxGrille)
        refuser("GRILLE_INVALIDE", "grille de " + std::to_string(couples) + " couples champ × stockage, au plus " +
                                       std::to_string(couplesMaxGrille) + " peuvent être calculés");
}

void verifierCible(const CibleMinireseau& cible) {
    // A target of 0 is allowed and 1 is not. The negated form refuses NaN as well, since NaN fails
    // both comparisons.
    if (!(cible.lpsp >= 0 && cible.lpsp < 1))
        refuser("HYPOTHESES_INVALIDES", "cible LPSP hors bornes [0-1) : " + nombreJs(cible.lpsp));
    if (cible.lpspPuissance && !(*cible.lpspPuissance >= 0 && *cible.lpspPuissance < 1))
        refuser("HYPOTHESES_INVALIDES", "cible LPSP de puissance hors bornes [0-1) : " + nombreJs(*cible.lpspPuissance));
}

void verifierSelection(const SelectionMinireseau& s) {
    // A NaN weight passes this sign test because its comparisons are false; the finite test that
    // follows catches it.
    if (s.coutParKwc < 0 || s.coutParKwhUtile < 0) refuser("HYPOTHESES_INVALIDES", "poids de coût proxy négatifs");
    if (!fini(s.coutParKwc) || !fini(s.coutParKwhUtile))
        refuser("HYPOTHESES_INVALIDES", "poids de coût proxy non finis : " + nombreJs(s.coutParKwc) + " par kWc, " +
                                            nombreJs(s.coutParKwhUtile) + " par kWh utile");
    // La marge de recommandation n'est pas contrôlée ici : le décalage la
    // prend telle quelle, en crans de grille. Le champ qui la saisit refuse
    // une marge négative (table des bornes) ; il ne reste au moteur qu'à
    // exiger un nombre fini, avec les autres nombres qu'il ne borne pas.
}

// A null pointer counts as three empty arrays, so a missing series is refused by the same test as
// an empty one and is never dereferenced.
void verifierSequence(const SerieHoraire* s) {
    const std::size_t n = s ? s->ghi.size() : 0, m = s ? s->mois.size() : 0, h = s ? s->heures.size() : 0;
    if (n == 0 || m != n || h != n)
        refuser("SEQUENCE_INCOHERENTE", "tableaux parallèles incohérents (ghi " + std::to_string(n) + ", mois " +
                                            std::to_string(m) + ", heures " + std::to_string(h) + ")");
    // 8,760 steps make 365 full days and pass; 8,761 do not.
    if (n % 24 != 0)
        refuser("SEQUENCE_INCOHERENTE",
                "longueur " + std::to_string(n) + " non multiple de 24 : la séquence doit couvrir des journées pleines");
    // Un éclairement infini ou NaN se propagerait jusqu'à la LPSP.
    for (std::size_t i = 0; i < n; ++i)
        if (!fini(s->ghi[i]))
            refuser("SEQUENCE_INCOHERENTE", "éclairement non fini au pas " + std::to_string(i) + " : " + nombreJs(s->ghi[i]));
}

// Needs one factor per year, the first exactly 1, and none below the one before it. The factors 1,
// 1.05, 1.05 pass for three years; 1, 1.05, 1.04 fail between years 2 and 3.
void verifierCroissance(const CroissanceCharge& croissance, double annees) {
    const auto& f = croissance.facteurParAnnee;
    if (static_cast<double>(f.size()) != annees)
        refuser("CROISSANCE_INCOHERENTE",
                "croissance : " + std::to_string(f.size()) + " facteurs pour un horizon de " + nombreJs(annees) + " années");
    // Reached with an empty list only when annees is 0, which verifierHorizon refuses beforehand;
    // a direct call still needs this guard before f[0] is read.
    if (f.empty()) return;
    if (!(fini(f[0]) && f[0] == 1))
        refuser("CROISSANCE_ORIGINE_INVALIDE", "croissance : facteurParAnnee[0] doit valoir 1, reçu " + nombreJs(f[0]));
    // Index i holds year i + 1, hence the shifted number in the messages.
    for (std::size_t i = 1; i < f.size(); ++i) {
        const std::string annee = std::to_string(i + 1);
        if (!(fini(f[i]) && f[i] > 0))
            refuser("CROISSANCE_INCOHERENTE", "croissance : facteur invalide en année " + annee + " : " + nombreJs(f[i]));
        if (f[i] < f[i - 1])
            refuser("CROISSANCE_NON_MONOTONE", "croissance décroissante entre l'année " + std::to_string(i) + " (" +
                                                   nombreJs(f[i - 1]) + ") et l'année " + annee + " (" + nombreJs(f[i]) +
                                                   ") : l'année liante ne serait plus la dernière");
    }
}

void verifierStockage(const StockageMinireseau& s, double annees) {
    // Zero is excluded from the range (0, 1], and NaN fails the test too.
    auto dansUnite = [](double x) { return x > 0 && x <= 1; };
    if (!dansUnite(s.etaCharge) || !dansUnite(s.etaDecharge))
        refuser("HYPOTHESES_INVALIDES",
                "rendements hors bornes : charge " + nombreJs(s.etaCharge) + ", décharge " + nombreJs(s.etaDecharge));
    const std::pair<const char*, const std::optional<double>*> limites[] = {
        {"puissanceChargeMaxKw", &s.puissanceChargeMaxKw}, {"puissanceDechargeMaxKw", &s.puissanceDechargeMaxKw}};
    // An absent limit is skipped. An infinite one passes here because it is above zero, and
    // verifierEntrees refuses it later in its finite checks.
    for (const auto& [nom, limite] : limites)
        if (*limite && !(**limite > 0))
            refuser("SENTINELLE_INTERDITE", std::string(nom) + " présent et non strictement positif (" + nombreJs(**limite) +
                                                ") : absent veut dire sans limite, un zéro briderait le stockage à puissance nulle");
    if (!dansUnite(s.profondeurDecharge))
        refuser("HYPOTHESES_INVALIDES", "profondeur de décharge hors bornes (0-1] : " + nombreJs(s.profondeurDecharge));
    verifierDegradation(s.vieillissementAnnuel, annees, "vieillissement du stockage");
}

// Shared by the storage and the solar field; libelle only tells the messages which one is at
// fault. The rate is judged together with the horizon, since the factor must still be above zero
// in its last year.
void verifierDegradation(double taux, double annees, const std::string& libelle) {
    if (!(fini(taux) && taux >= 0))
        refuser("DEGRADATION_HORS_BORNES",
                libelle + " : taux négatif (" + nombreJs(taux) + "), un parc ne s'améliore pas avec l'âge");
    const double f = facteurVieillissement(taux, annees);
    if (!(f > 0))
        refuser("DEGRADATION_HORS_BORNES", libelle + " : le taux " + nombreJs(taux) + " annule la grandeur en année " +
                                               nombreJs(annees) + " (facteur " + facteur4(f) + ") avant la fin de l'horizon");
}

// The size test must come before the copy, which would otherwise write past the 12 slots. The
// values themselves are not checked here; verifierEntrees tests that they are finite.
std::array<double, 12> verifierDouzeFacteurs(const std::vector<double>& facteurs, const std::string& nom) {
    if (facteurs.size() != 12)
        refuser("HYPOTHESES_INVALIDES", "correction " + nom + " : 12 facteurs mensuels attendus, " +
                                            std::to_string(facteurs.size()) + " reçus");
    std::array<double, 12> r;
    std::copy(facteurs.begin(), facteurs.end(), r.begin());
    return r;
}

FacteursMensuels correctionsMensuelles(const ParametresChampMinireseau& champ, const CorrectionsRessource& c) {
    // Even a correction made only of ones is refused under this convention, because its presence
    // is tested and not its effect.
    if (champ.conventionPr == "tout_compris" && (c.thermique || c.salissure))
        refuser("CONVENTION_PR_INCOMPATIBLE", "convention tout_compris avec des corrections fournies : les appliquer "
                                              "double-compterait, les ignorer rendrait un résultat cru corrigé");
    FacteursMensuels f;
    // The arrays have no default values, so they are filled with 1, the neutral factor, before any
    // supplied correction replaces them.
    f.thermique.fill(1);
    f.salissure.fill(1);
    if (c.thermique) f.thermique = verifierDouzeFacteurs(c.thermique->facteurs, "thermique");
    if (c.salissure) f.salissure = verifierDouzeFacteurs(c.salissure->facteurs, "salissure");
    return f;
}

// A minimum load of 0 is accepted, but an availability of 0 is not. Infinite power passes the
// first test and is stopped later by verifierEntrees.
void verifierGroupe(const GroupeEntrees& g) {
    if (!(g.puissanceKw > 0))
        refuser("HYPOTHESES_INVALIDES", "puissance de groupe non strictement positive : " + nombreJs(g.puissanceKw));
    if (!(g.chargeMinimale >= 0 && g.chargeMinimale <= 1))
        refuser("HYPOTHESES_INVALIDES", "charge minimale du groupe hors bornes [0-1] : " + nombreJs(g.chargeMinimale));
    if (!(g.disponibilite > 0 && g.disponibilite <= 1))
        refuser("HYPOTHESES_INVALIDES", "disponibilité du groupe hors bornes (0-1] : " + nombreJs(g.disponibilite));
}

// The order decides which error is reported when an input has several, so moving a call changes
// what the user sees first.
void verifierEntrees(const EntreesMoteur& e, double annees) {
    verifierHorizon(annees);
    verifierGrille(e.grille);
    verifierCible(e.cible);
    verifierSelection(e.selection);
    verifierSequence(e.ressource.enregistrementType.sequence.get());
    verifierSequence(e.ressource.enregistrementContraignant.sequence.get());
    verifierCroissance(e.charge.croissance, annees);
    verifierStockage(e.stockage, annees);
    verifierDegradation(e.champ.degradationAnnuelle, annees, "degradation du champ");
    // Called for its refusals only; the factors it returns are dropped.
    correctionsMensuelles(e.champ, e.corrections);
    if (e.champ.plan) validerPlan(*e.champ.plan, e.champ.inclinaisonDeg);
    if (e.groupe) verifierGroupe(*e.groupe);
    // Les nombres que les contrôles ci-dessus ne bornent pas doivent au moins
    // être finis : un NaN ou un infini traverserait tout le calcul.
    exigerFini(e.champ.pr, "champ.pr");
    exigerFini(e.champ.inclinaisonDeg, "champ.inclinaisonDeg");
    // The loop walks over pointers to the two optional corrections, and comparing the address
    // tells which name to put in the message.
    for (const auto* c : {&e.corrections.thermique, &e.corrections.salissure})
        if (*c)
            for (double v : (*c)->facteurs) exigerFini(v, c == &e.corrections.thermique ? "corrections.thermique" : "corrections.salissure");
    if (e.stockage.puissanceChargeMaxKw) exigerFini(*e.stockage.puissanceChargeMaxKw, "stockage.puissanceChargeMaxKw");
    if (e.stockage.puissanceDechargeMaxKw) exigerFini(*e.stockage.puissanceDechargeMaxKw, "stockage.puissanceDechargeMaxKw");
    if (e.groupe) exigerFini(e.groupe->puissanceKw, "groupe.puissanceKw");
    // The margin's sign is left alone here: a negative one passes as long as it is finite.
    if (e.selection.margeCransRecommandation)
        exigerFini(*e.selection.margeCransRecommandation, "selection.margeCransRecommandation");
    verifierEchellesCharge(e.echellesCharge);
}

// An absent list is valid, as the defaults then apply. A given list is checked for its length, at
// most 20, and for finite values, but not for sign, order or duplicates.
void verifierEchellesCharge(const std::optional<std::vector<double>>& echelles) {
    if (!echelles) return;
    if (echelles->size() > echellesMaxCharge)
        refuser("HYPOTHESES_INVALIDES", "échelles de charge : " + std::to_string(echelles->size()) +
                                            " valeurs, au plus " + std::to_string(echellesMaxCharge) +
                                            " peuvent être calculées");
    for (double v : *echelles) exigerFini(v, "echellesCharge");
}

// Only an absent list brings in the defaults; one that is present but empty is returned empty.
std::vector<double> echellesEffectives(const EntreesMoteur& e) {
    return e.echellesCharge ? *e.echellesCharge : std::vector<double>{0.7, 1, 1.3};
}

}  // namespace merivo
