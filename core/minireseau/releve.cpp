#include "minireseau/releve.h"

#include <algorithm>
#include <cmath>

#include "commun/erreurs.h"

namespace merivo {

int classeHistogramme(double fraction) {
    const double c = std::floor(10 * fraction);
    if (!(c > 0)) return 0;  // NaN compris
    if (c > 9) return 9;
    return static_cast<int>(c);
}

std::optional<int> anneeDebutPeriode(const std::string& borne) {
    if (borne.size() != 7 || borne[4] != '-') return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6})
        if (borne[i] < '0' || borne[i] > '9') return std::nullopt;
    return std::stoi(borne.substr(0, 4));
}

std::optional<SemaineCritique> chercherSemaineCritique(const EntreeReleve& e, std::span<const double> nonServie,
                                                       std::span<const double> groupeServi,
                                                       std::span<const double> etatCharge, double capacite,
                                                       const std::function<DateReleve(std::size_t)>& dater) {
    const std::size_t n = e.pvKw.size();
    if (n < static_cast<std::size_t>(heuresSemaine)) return std::nullopt;
    // Sans groupe, sa série est vide : son total reste nul.
    double totalNonServi = 0, totalGroupe = 0;
    for (std::size_t i = 0; i < n; ++i) totalNonServi += nonServie[i];
    for (std::size_t i = 0; i < groupeServi.size(); ++i) totalGroupe += groupeServi[i];
    std::string critere;
    enum { Defaillance, Groupe, Stockage } choix;
    if (totalNonServi > 0) {
        critere = "defaillance";
        choix = Defaillance;
    } else if (totalGroupe > 0) {
        critere = "groupe";
        choix = Groupe;
    } else {
        critere = "stockage";
        choix = Stockage;
    }
    // Sommes de fenêtres par cumuls courants de la série à maximiser : le
    // cumul au début de la fenêtre est refait à l'identique, 168 pas derrière
    // celui de sa fin, plutôt que gardé pour chaque pas.
    auto valeur = [&](std::size_t i) {
        return choix == Defaillance ? nonServie[i] : choix == Groupe ? groupeServi[i] : capacite - etatCharge[i];
    };
    double cumulFin = 0, cumulDebut = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(heuresSemaine); ++i) cumulFin += valeur(i);
    std::optional<std::size_t> meilleur;
    double meilleureSomme = 0;
    for (std::size_t s = 0; s + heuresSemaine <= n; ++s) {
        if (s > 0) {
            cumulFin += valeur(s + heuresSemaine - 1);
            cumulDebut += valeur(s - 1);
        }
        if (e.heures[s] != 0) continue;
        const double somme = cumulFin - cumulDebut;
        if (!meilleur || somme > meilleureSomme) {
            meilleur = s;
            meilleureSomme = somme;
        }
    }
    if (!meilleur) return std::nullopt;
    const std::size_t d = *meilleur;
    SemaineCritique sc;
    sc.critere = critere;
    sc.debut = dater(d);
    auto extraire = [d](std::span<const double> v) {
        return std::vector<double>(v.begin() + d, v.begin() + d + heuresSemaine);
    };
    sc.pvKw = extraire(e.pvKw);
    sc.chargeKw = extraire(e.chargeKw);
    sc.etatChargeKwh = extraire(etatCharge);
    sc.groupeKw = groupeServi.empty() ? std::vector<double>(heuresSemaine, 0.0) : extraire(groupeServi);
    sc.nonServieKw = extraire(nonServie);
    return sc;
}

namespace {

// Date d'un pas tirée des seules colonnes mois et heure : un changement de
// mois remet le jour à 1 (et décembre → janvier ouvre une année), une heure
// qui recule ouvre un jour. L'année se compte depuis le début du relevé.
struct Calendrier {
    int annee = 0, jour = 1;

    struct Passage {
        bool nouvelleAnnee = false;
        bool nouvelleDate = false;  // année ou jour changé
    };

    // Passe du pas s − 1 au pas s (s > 0).
    Passage avancer(std::span<const std::int32_t> mois, std::span<const std::int32_t> heures, std::size_t s) {
        const int anneeAvant = annee, jourAvant = jour;
        if (mois[s] != mois[s - 1]) {
            jour = 1;
            if (mois[s - 1] == 12 && mois[s] == 1) ++annee;
        } else if (heures[s] < heures[s - 1]) {
            ++jour;
        }
        return {annee != anneeAvant, annee != anneeAvant || jour != jourAvant};
    }
};

// Ce qu'une heure a fait, tel que les cumuls du relevé le lisent : relu dans
// les flux gardés par la répartition.
struct HeureReleve {
    int mois = 1, heure = 0;  // mois 1 à 12
    double pv = 0, charge = 0;
    double nonServie = 0, ecrete = 0;
    bool coupure = false;

    HeureReleve(const EntreeReleve& e, const FluxReleve& f, std::size_t s)
        : mois(e.mois[s]), heure(e.heures[s]), pv(e.pvKw[s]), charge(e.chargeKw[s]), nonServie(f.nonServie[s]),
          ecrete(f.ecrete[s]), coupure(nonServie > seuilCoupureKwh) {}

    // Charge couverte directement par le PV, comme la répartition l'a comptée.
    double pvDirect() const { return pv - charge >= 0 ? charge : pv; }
};

// Traduit les années et le départ du relevé en dates affichées.
struct Datation {
    const EntreeReleve& entree;
    std::optional<int> anneeDebut;

    std::optional<int> anneeCalendaire(int k) const {
        if (!anneeDebut) return std::nullopt;
        return *anneeDebut + k;
    }
    // Le calendrier rejoué depuis le début, sans garder l'année et le jour
    // de chaque pas.
    DateReleve dater(std::size_t cible) const {
        Calendrier c;
        for (std::size_t s = 1; s <= cible; ++s) c.avancer(entree.mois, entree.heures, s);
        return DateReleve{anneeCalendaire(c.annee), entree.mois[cible], c.jour, entree.heures[cible]};
    }
};

// Sommes par mois de l'année, toutes années confondues.
class CumulMois {
public:
    void parcourir(const EntreeReleve& e, const FluxReleve& f) {
        for (std::size_t k = 0; k < e.pvKw.size(); ++k) {
            const HeureReleve h(e, f, k);
            Sommes& s = mois_[h.mois - 1];
            s.demande += h.charge;
            s.pvDirect += h.pvDirect();
            s.stockage += f.dechargee[k];
            if (e.groupe) s.groupe += f.groupeServi[k];
            s.nonServie += h.nonServie;
            s.production += h.pv;
            s.versStockage += f.pvStocke[k];
            s.ecretage += h.ecrete;
            if (e.groupe) {
                s.groupeProduit += f.groupeProduit[k];
                if (f.groupeMarche[k]) s.heuresGroupe += 1;
            }
            if (h.coupure) s.heuresCoupure += 1;
        }
    }

    // Bilan du mois k (0 à 11) ramené à une année moyenne.
    BilanMoisReleve bilan(int k, double nAnnees) const {
        const Sommes& s = mois_[k];
        BilanMoisReleve b;
        b.mois = k + 1;
        b.demandeKwh = s.demande / nAnnees;
        b.pvDirectKwh = s.pvDirect / nAnnees;
        b.stockageKwh = s.stockage / nAnnees;
        b.groupeKwh = s.groupe / nAnnees;
        b.nonServieKwh = s.nonServie / nAnnees;
        b.productionKwh = s.production / nAnnees;
        b.versStockageKwh = s.versStockage / nAnnees;
        b.ecretageKwh = s.ecretage / nAnnees;
        b.groupeProduitKwh = s.groupeProduit / nAnnees;
        b.heuresGroupe = s.heuresGroupe / nAnnees;
        b.heuresCoupure = s.heuresCoupure / nAnnees;
        b.lpsp = s.demande > 0 ? s.nonServie / s.demande : 0;
        return b;
    }

private:
    struct Sommes {
        double demande = 0, pvDirect = 0, stockage = 0, groupe = 0, nonServie = 0, production = 0, versStockage = 0,
               ecretage = 0, groupeProduit = 0, heuresGroupe = 0, heuresCoupure = 0;
    };
    std::array<Sommes, 12> mois_{};
};

// Sommes par année calendaire du relevé, avec la demande et la part non
// servie de chacun de ses mois pour trouver les pires.
class CumulAnnees {
public:
    CumulAnnees() : annees_{cumulsAnneeVides()} {}

    void parcourir(const EntreeReleve& e, const FluxReleve& f) {
        Calendrier calendrier;
        for (std::size_t k = 0; k < e.pvKw.size(); ++k) {
            if (k > 0 && calendrier.avancer(e.mois, e.heures, k).nouvelleAnnee) annees_.push_back(cumulsAnneeVides());
            const HeureReleve h(e, f, k);
            Sommes& a = annees_.back();
            a.heures += 1;
            a.demande += h.charge;
            a.nonServie += h.nonServie;
            if (e.groupe) a.groupe += f.groupeServi[k];
            a.production += h.pv;
            a.ecretage += h.ecrete;
            a.demandeMois[h.mois - 1] += h.charge;
            a.nonServieMois[h.mois - 1] += h.nonServie;
            if (h.coupure) a.heuresCoupure += 1;
        }
    }

    // L'année où le mois k (0 à 11) a eu sa plus forte LPSP.
    std::optional<PireAnnee> pireAnneeDuMois(int k, const Datation& d) const {
        std::optional<PireAnnee> pire;
        for (std::size_t y = 0; y < annees_.size(); ++y) {
            const double demande = annees_[y].demandeMois[k];
            if (!(demande > 0)) continue;
            const double l = annees_[y].nonServieMois[k] / demande;
            if (!pire || l > pire->lpsp) pire = PireAnnee{d.anneeCalendaire(static_cast<int>(y)), l};
        }
        return pire;
    }

    std::vector<BilanAnneeReleve> bilans(const Datation& d) const {
        std::vector<BilanAnneeReleve> r;
        for (std::size_t y = 0; y < annees_.size(); ++y) {
            const Sommes& a = annees_[y];
            BilanAnneeReleve b;
            b.annee = d.anneeCalendaire(static_cast<int>(y));
            b.heures = a.heures;
            b.demandeKwh = a.demande;
            b.nonServieKwh = a.nonServie;
            b.lpsp = a.demande > 0 ? a.nonServie / a.demande : 0;
            b.groupeKwh = a.groupe;
            b.productionKwh = a.production;
            b.ecretageKwh = a.ecretage;
            b.heuresCoupure = a.heuresCoupure;
            r.push_back(b);
        }
        return r;
    }

    // Le mois de l'enregistrement (année et mois) à la plus forte LPSP,
    // parmi ceux qui ont eu de l'énergie non servie.
    std::optional<PireMois> pireMois(const Datation& d) const {
        std::optional<PireMois> pire;
        for (std::size_t y = 0; y < annees_.size(); ++y)
            for (int k = 0; k < 12; ++k) {
                const double demande = annees_[y].demandeMois[k], ns = annees_[y].nonServieMois[k];
                if (!(demande > 0 && ns > 0)) continue;
                const double l = ns / demande;
                if (!pire || l > pire->lpsp) pire = PireMois{d.anneeCalendaire(static_cast<int>(y)), k + 1, l, ns};
            }
        return pire;
    }

private:
    struct Sommes {
        int heures = 0;
        double demande = 0, nonServie = 0, groupe = 0, production = 0, ecretage = 0;
        int heuresCoupure = 0;
        std::array<double, 12> demandeMois{};
        std::array<double, 12> nonServieMois{};
    };
    // L'accumulateur d'une année qui commence : tout à zéro, ses douze mois compris.
    static Sommes cumulsAnneeVides() { return Sommes{}; }
    std::vector<Sommes> annees_;
};

// Coupures : suites d'heures dont l'énergie non servie dépasse le seuil,
// classées par durée, et la plus longue avec sa date.
class CumulCoupures {
public:
    void parcourir(const EntreeReleve& e, const FluxReleve& f) {
        Calendrier calendrier;
        for (std::size_t k = 0; k < e.pvKw.size(); ++k) {
            if (k > 0) calendrier.avancer(e.mois, e.heures, k);
            ajouter(k, f.nonServie[k], calendrier);
        }
        // La coupure en cours à la fin de l'enregistrement se ferme.
        fermer();
    }

    Coupures resultat(double nAnnees, const Datation& d) const {
        Coupures r;
        r.heuresAn = heures_ / nAnnees;
        r.nombreAn = nombre_ / nAnnees;
        if (longue_) {
            const EntreeReleve& e = d.entree;
            r.plusLongue = CoupureLongue{longue_->longueur, longue_->energie,
                                         DateReleve{d.anneeCalendaire(longue_->annee), e.mois[longue_->debut],
                                                    longue_->jour, e.heures[longue_->debut]}};
        }
        for (int k = 0; k < 6; ++k) {
            r.classes[k].jusquaH = k < 5 ? std::optional<int>(classesCoupureH[k]) : std::nullopt;
            r.classes[k].nombreAn = classes_[k] / nAnnees;
        }
        return r;
    }

private:
    void ajouter(std::size_t s, double nonServie, const Calendrier& c) {
        if (!(nonServie > seuilCoupureKwh)) {
            fermer();
            return;
        }
        heures_ += 1;
        if (!ouverte_) {
            ouverte_ = true;
            courante_ = {s, c.annee, c.jour, 0, 0};
        }
        courante_.longueur += 1;
        courante_.energie += nonServie;
    }

    struct Coupure {
        std::size_t debut = 0;
        int annee = 0, jour = 1;
        int longueur = 0;
        double energie = 0;
    };

    void fermer() {
        if (!ouverte_) return;
        int classe = 5;
        for (int k = 0; k < 5; ++k)
            if (classesCoupureH[k] >= courante_.longueur) {
                classe = k;
                break;
            }
        classes_[classe] += 1;
        nombre_ += 1;
        if (!longue_ || courante_.longueur > longue_->longueur) longue_ = courante_;
        ouverte_ = false;
    }

    double heures_ = 0, nombre_ = 0;
    std::array<double, 6> classes_{};
    bool ouverte_ = false;
    Coupure courante_;
    std::optional<Coupure> longue_;
};

// État de charge du stockage : moyenne, heures vides et pleines, jours
// passés à vide, histogramme. Sans capacité, rien n'est compté.
class CumulStockage {
public:
    explicit CumulStockage(double capacite) : capacite_(capacite) {}

    void parcourir(const EntreeReleve& e, const FluxReleve& f) {
        Calendrier calendrier;
        for (std::size_t k = 0; k < e.pvKw.size(); ++k) {
            if (k > 0 && calendrier.avancer(e.mois, e.heures, k).nouvelleDate) changerDeJour();
            ajouter(f.soc[k]);
        }
        // Le dernier jour se compte aussi.
        changerDeJour();
    }

    StatsStockage stats(double nPas, double nAnnees) const {
        StatsStockage st;
        st.capaciteKwh = capacite_;
        st.etatChargeMoyen = sommeFraction_ / nPas;
        st.partVide = heuresVides_ / nPas;
        st.partPleine = heuresPleines_ / nPas;
        st.joursVideAn = joursVides_ / nAnnees;
        for (int k = 0; k < 10; ++k) st.histogramme[k] = histogramme_[k] / nPas;
        return st;
    }

private:
    // Un jour à vide se compte quand il se termine.
    void changerDeJour() {
        if (jourAVide_) joursVides_ += 1;
        jourAVide_ = false;
    }

    void ajouter(double soc) {
        if (!(capacite_ > 0)) return;
        const double fraction = soc / capacite_;
        sommeFraction_ += fraction;
        if (fraction <= seuilVide) {
            heuresVides_ += 1;
            jourAVide_ = true;
        }
        if (fraction >= seuilPlein) heuresPleines_ += 1;
        histogramme_[classeHistogramme(fraction)] += 1;
    }

    double capacite_;
    double sommeFraction_ = 0, heuresVides_ = 0, heuresPleines_ = 0, joursVides_ = 0;
    std::array<double, nombreClasses> histogramme_{};
    bool jourAVide_ = false;
};

// Groupe : charge moyenne, heures au minimum technique, histogramme de la
// charge. Les heures et démarrages viennent des totaux du pas commun.
class CumulGroupe {
public:
    explicit CumulGroupe(const std::optional<GroupeEntrees>& groupe) : groupe_(groupe) {}

    void parcourir(const EntreeReleve& e, const FluxReleve& f) {
        if (!groupe_) return;
        for (std::size_t k = 0; k < e.pvKw.size(); ++k) {
            if (!f.groupeMarche[k]) continue;
            const double fraction = f.groupeProduit[k] / groupe_->puissanceKw;
            sommeCharge_ += fraction;
            histogramme_[classeHistogramme(fraction)] += 1;
            if (f.groupeProduit[k] > f.manqueAvantGroupe[k]) heuresMinimum_ += 1;
        }
    }

    StatsGroupe stats(const TotauxDispatch& totaux, double nAnnees) const {
        StatsGroupe sg;
        const double heures = totaux.heuresGroupe;
        sg.heuresAn = heures / nAnnees;
        sg.demarragesAn = totaux.demarragesGroupe / nAnnees;
        sg.heuresMinimumAn = heuresMinimum_ / nAnnees;
        sg.chargeMoyenne = heures > 0 ? sommeCharge_ / heures : 0;
        if (heures > 0)
            for (int k = 0; k < 10; ++k) sg.histogrammeCharge[k] = histogramme_[k] / heures;
        return sg;
    }

private:
    const std::optional<GroupeEntrees>& groupe_;
    double heuresMinimum_ = 0, sommeCharge_ = 0;
    std::array<double, nombreClasses> histogramme_{};
};

// Cartes mois × heure : énergie non servie et état de charge moyen.
class CumulCartes {
public:
    void parcourir(const EntreeReleve& e, const FluxReleve& f) {
        for (std::size_t k = 0; k < e.pvKw.size(); ++k) {
            const std::size_t m = static_cast<std::size_t>(e.mois[k] - 1), h = static_cast<std::size_t>(e.heures[k]);
            nonServie_[m][h] += f.nonServie[k];
            soc_[m][h] += f.soc[k];
            nombre_[m][h] += 1;
        }
    }

    Carte nonServieParAn(double nAnnees) const {
        Carte c{};
        for (int k = 0; k < 12; ++k)
            for (int h = 0; h < 24; ++h) c[k][h] = nonServie_[k][h] / nAnnees;
        return c;
    }

    Carte etatCharge(double capacite) const {
        Carte c{};
        for (int k = 0; k < 12; ++k)
            for (int h = 0; h < 24; ++h) c[k][h] = nombre_[k][h] > 0 ? soc_[k][h] / nombre_[k][h] / capacite : 0;
        return c;
    }

private:
    Carte nonServie_{}, soc_{}, nombre_{};
};

// Les mois et heures indexent les cumuls : contrôlés avant toute simulation
// plutôt que supposés justes.
void verifierSeriesReleve(const EntreeReleve& e) {
    const std::size_t n = e.pvKw.size();
    if (n == 0 || e.chargeKw.size() != n || e.mois.size() != n || e.heures.size() != n)
        throw ErreurMinireseau("SEQUENCE_INCOHERENTE",
                               "séries du relevé désalignées (pv " + std::to_string(n) + ", charge " +
                                   std::to_string(e.chargeKw.size()) + ", mois " + std::to_string(e.mois.size()) +
                                   ", heures " + std::to_string(e.heures.size()) + ")");
    for (std::size_t i = 0; i < n; ++i) {
        if (e.mois[i] < 1 || e.mois[i] > 12)
            throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "mois invalide au pas " + std::to_string(i) + " : " + std::to_string(e.mois[i]));
        if (e.heures[i] < 0 || e.heures[i] > 23)
            throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "heure invalide au pas " + std::to_string(i) + " : " + std::to_string(e.heures[i]));
    }
}

}  // namespace

void FluxReleve::dimensionner(std::size_t n, bool avecGroupe) {
    for (auto* v : {&nonServie, &ecrete, &pvStocke, &dechargee, &soc}) v->resize(n);
    // Rendues, et non gardées vides, quand une étude quitte son groupe.
    for (auto* v : {&groupeServi, &groupeProduit, &manqueAvantGroupe})
        if (avecGroupe) v->resize(n);
        else std::vector<double>().swap(*v);
    if (avecGroupe) groupeMarche.resize(n);
    else std::vector<std::uint8_t>().swap(groupeMarche);
}

// Les cumuls d'un relevé : chacun relit les flux gardés, seul, dans l'ordre
// des heures ; aucun ne lit ce qu'un autre écrit.
struct ReleveEnEtapes::Cumuls {
    CumulMois mois;
    CumulAnnees annees;
    CumulCoupures coupures;
    CumulStockage stockage;
    CumulGroupe groupe;
    CumulCartes cartes;
    std::optional<SemaineCritique> semaineCritique;

    explicit Cumuls(const EntreeReleve& e) : stockage(e.capaciteUtileKwh), groupe(e.groupe) {}
};

ReleveEnEtapes::ReleveEnEtapes(const EntreeReleve& entree, FluxReleve& flux)
    : entree_(entree), flux_(flux), datation_(anneeDebutPeriode(entree.periode.debut)) {
    verifierSeriesReleve(entree_);
    flux_.dimensionner(entree_.pvKw.size(), entree_.groupe.has_value());
    cumuls_ = std::make_unique<Cumuls>(entree_);
}

ReleveEnEtapes::~ReleveEnEtapes() = default;

// L'enregistrement joué heure par heure avec le pas commun : les totaux se
// cumulent au passage, les flux de chaque heure sont gardés pour les cumuls.
void ReleveEnEtapes::repartir() {
    const EntreeReleve& e = entree_;
    const PasDispatch pas({e.capaciteUtileKwh, e.etaCharge, e.etaDecharge, e.puissanceChargeMaxKw,
                           e.puissanceDechargeMaxKw},
                          e.groupe);
    double soc = pas.socInitial();
    CumulTotaux totaux(soc);
    FluxPas f;
    FluxReleve& x = flux_;
    const bool avecGroupe = e.groupe.has_value();
    for (std::size_t s = 0; s < e.pvKw.size(); ++s) {
        pas.jouer(e.pvKw[s], e.chargeKw[s], soc, f);
        totaux.ajouter(e.chargeKw[s], f);
        x.nonServie[s] = f.nonServieEnergie + f.nonServiePuissance;
        x.ecrete[s] = f.ecreteSaturation + f.ecretePuissance;
        x.pvStocke[s] = f.pvStocke;
        x.dechargee[s] = f.dechargee;
        if (avecGroupe) {
            x.groupeServi[s] = f.groupeServi;
            x.groupeProduit[s] = f.groupeProduit;
            x.manqueAvantGroupe[s] = f.manqueAvantGroupe;
            x.groupeMarche[s] = f.groupeMarche ? 1 : 0;
        }
        x.soc[s] = soc;
    }
    totaux_ = totaux.terminer(soc);
}

void ReleveEnEtapes::cumuler(std::size_t k) {
    const EntreeReleve& e = entree_;
    Cumuls& c = *cumuls_;
    switch (static_cast<Cumul>(k)) {
        case Cumul::Mois: c.mois.parcourir(e, flux_); return;
        case Cumul::Annees: c.annees.parcourir(e, flux_); return;
        case Cumul::Coupures: c.coupures.parcourir(e, flux_); return;
        case Cumul::Stockage: c.stockage.parcourir(e, flux_); return;
        case Cumul::Groupe: c.groupe.parcourir(e, flux_); return;
        case Cumul::Cartes: c.cartes.parcourir(e, flux_); return;
        case Cumul::SemaineCritique: {
            const Datation d{e, datation_};
            c.semaineCritique = chercherSemaineCritique(e, flux_.nonServie, flux_.groupeServi, flux_.soc,
                                                        e.capaciteUtileKwh, [&](std::size_t s) { return d.dater(s); });
            return;
        }
    }
}

ResultatReleve ReleveEnEtapes::assembler() {
    const EntreeReleve& e = entree_;
    const Cumuls& c = *cumuls_;
    ResultatReleve r;
    r.totaux = totaux_;
    Releve& rel = r.releve;
    const double nPas = static_cast<double>(e.pvKw.size());
    const double nAnnees = nPas / 8760;
    const Datation d{e, datation_};
    rel.anneeHorizon = e.anneeHorizon;
    rel.periode = e.periode;
    rel.annees = nAnnees;
    for (int k = 0; k < 12; ++k) {
        rel.parMois[k] = c.mois.bilan(k, nAnnees);
        rel.parMois[k].pire = c.annees.pireAnneeDuMois(k, d);
    }
    rel.parAnnee = c.annees.bilans(d);
    rel.pireMois = c.annees.pireMois(d);
    rel.coupures = c.coupures.resultat(nAnnees, d);
    const double capacite = e.capaciteUtileKwh;
    if (capacite > 0) {
        rel.stockage = c.stockage.stats(nPas, nAnnees);
        rel.carteEtatCharge = c.cartes.etatCharge(capacite);
    }
    if (e.groupe) rel.groupe = c.groupe.stats(r.totaux, nAnnees);
    rel.carteNonServieKwh = c.cartes.nonServieParAn(nAnnees);
    rel.semaineCritique = std::move(cumuls_->semaineCritique);
    return r;
}

ResultatReleve simulerReleve(const EntreeReleve& e) {
    FluxReleve flux;
    ReleveEnEtapes releve(e, flux);
    releve.repartir();
    for (std::size_t k = 0; k < ReleveEnEtapes::nombreCumuls; ++k) releve.cumuler(k);
    return releve.assembler();
}

}  // namespace merivo
