#include "minireseau/charge.h"

#include <cmath>

#include "commun/erreurs.h"
#include "minireseau/messages.h"

namespace merivo {

void verifierCharge(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois) {
    auto refuser = [](const std::string& message) { throw ErreurMinireseau("CHARGE_INVALIDE", message); };
    if (postes.empty()) refuser("aucun poste de charge");
    if (facteurParMois.size() != 12)
        refuser("12 facteurs mensuels attendus, " + std::to_string(facteurParMois.size()) + " reçus");
    for (double f : facteurParMois)
        if (!(std::isfinite(f) && f > 0)) refuser("facteur mensuel invalide : " + nombre(f));
    for (const PosteCharge& p : postes) {
        if (p.profil24.size() != 24)
            refuser("poste " + p.nom + " : 24 poids attendus, " + std::to_string(p.profil24.size()) + " reçus");
        if (!(std::isfinite(p.energieJourKwh) && p.energieJourKwh >= 0))
            refuser("poste " + p.nom + " : énergie journalière invalide (" + nombre(p.energieJourKwh) + ")");
        double somme = 0;
        for (double w : p.profil24) {
            if (!(std::isfinite(w) && w >= 0)) refuser("poste " + p.nom + " : poids négatif");
            somme += w;
        }
        if (!(somme > 0)) refuser("poste " + p.nom + " : profil entièrement nul");
    }
}

SerieCharge serieChargeHoraire(const std::vector<PosteCharge>& postes, const std::vector<double>& facteurParMois,
                               std::span<const std::int32_t> mois, std::span<const std::int32_t> heures) {
    verifierCharge(postes, facteurParMois);
    SerieCharge s;
    for (const PosteCharge& p : postes) {
        double somme = 0;
        for (double w : p.profil24) somme += w;
        for (int h = 0; h < 24; ++h) s.profilJourneeKw[h] += p.energieJourKwh * p.profil24[h] / somme;
    }
    const std::size_t n = heures.size();
    if (mois.size() != n)
        throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "tableaux parallèles incohérents (ghi " + std::to_string(n) +
                                                           ", mois " + std::to_string(mois.size()) + ", heures " +
                                                           std::to_string(n) + ")");
    s.serieKw.resize(n);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t h = heures[i];
        if (h < 0 || h > 23) throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "heure invalide au pas " + std::to_string(i) + " : " + std::to_string(h));
        // Le mois indexe un tableau : il est contrôlé ici aussi, même si les
        // appelants l'ont déjà fait.
        const std::int32_t m = mois[i];
        if (m < 1 || m > 12) throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "mois invalide au pas " + std::to_string(i) + " : " + std::to_string(m));
        const double v = s.profilJourneeKw[h] * facteurParMois[m - 1];
        s.serieKw[i] = v;
        total += v;
    }
    s.energieJourSimuleeKwh = total / (static_cast<double>(n) / 24);
    double pointe = 0;
    for (double v : s.profilJourneeKw)
        if (v > pointe) pointe = v;
    s.pointeKw = pointe;
    return s;
}

double facteurCroissance(const CroissanceCharge& croissance, int annee) {
    const auto& f = croissance.facteurParAnnee;
    if (annee < 1 || static_cast<std::size_t>(annee) > f.size())
        throw ErreurMinireseau("CROISSANCE_INCOHERENTE", "croissance : " + std::to_string(f.size()) +
                                                             " facteurs pour un horizon de " + std::to_string(annee) + " années");
    return f[annee - 1];
}

SerieCharge serieChargeAnnee(const ChargeMinireseau& charge, std::span<const std::int32_t> mois,
                             std::span<const std::int32_t> heures, int annee, double echelle) {
    SerieCharge s = serieChargeHoraire(charge.postes, charge.facteurParMois, mois, heures);
    const double m = facteurCroissance(charge.croissance, annee) * echelle;
    if (m == 1) return s;
    for (double& v : s.serieKw) v *= m;
    for (double& v : s.profilJourneeKw) v *= m;
    s.energieJourSimuleeKwh *= m;
    s.pointeKw *= m;
    return s;
}

std::array<double, 24> moyenneParHeure(std::span<const double> serie, std::span<const std::int32_t> heures) {
    std::array<double, 24> somme{};
    std::array<double, 24> nombre{};
    const std::size_t n = std::min(serie.size(), heures.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t h = heures[i];
        if (h < 0 || h > 23) continue;
        somme[h] += serie[i];
        nombre[h] += 1;
    }
    std::array<double, 24> moyenne{};
    for (int h = 0; h < 24; ++h) moyenne[h] = nombre[h] > 0 ? somme[h] / nombre[h] : 0;
    return moyenne;
}

}  // namespace merivo
