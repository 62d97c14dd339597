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

namespace {

struct CumulsAnnee {
    int heures = 0;
    double demande = 0, nonServie = 0, groupe = 0, production = 0, ecretage = 0;
    int heuresCoupure = 0;
    std::array<double, 12> demandeMois{};
    std::array<double, 12> nonServieMois{};
};

// Un accumulateur d'année calendaire neuf.
CumulsAnnee cumulsAnneeVides() { return CumulsAnnee{}; }

struct SommesMois {
    double demande = 0, pvDirect = 0, stockage = 0, groupe = 0, nonServie = 0, production = 0, versStockage = 0,
           ecretage = 0, groupeProduit = 0, heuresGroupe = 0, heuresCoupure = 0;
};

}  // namespace

std::optional<SemaineCritique> chercherSemaineCritique(const EntreeReleve& e, std::span<const double> nonServie,
                                                       std::span<const double> groupeServi,
                                                       std::span<const double> etatCharge, double capacite,
                                                       const std::function<DateReleve(std::size_t)>& dater) {
    const std::size_t n = e.pvKw.size();
    if (n < static_cast<std::size_t>(heuresSemaine)) return std::nullopt;
    double totalNonServi = 0, totalGroupe = 0;
    for (std::size_t i = 0; i < n; ++i) {
        totalNonServi += nonServie[i];
        totalGroupe += groupeServi[i];
    }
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
    sc.groupeKw = extraire(groupeServi);
    sc.nonServieKw = extraire(nonServie);
    return sc;
}

ResultatReleve simulerReleve(const EntreeReleve& e) {
    const std::size_t n = e.pvKw.size();
    if (n == 0 || e.chargeKw.size() != n || e.mois.size() != n || e.heures.size() != n)
        throw ErreurMinireseau("SEQUENCE_INCOHERENTE",
                               "séries du relevé désalignées (pv " + std::to_string(n) + ", charge " +
                                   std::to_string(e.chargeKw.size()) + ", mois " + std::to_string(e.mois.size()) +
                                   ", heures " + std::to_string(e.heures.size()) + ")");
    // Les mois et heures indexent les cumuls : contrôlés avant toute
    // simulation plutôt que supposés justes.
    for (std::size_t i = 0; i < n; ++i) {
        if (e.mois[i] < 1 || e.mois[i] > 12)
            throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "mois invalide au pas " + std::to_string(i) + " : " + std::to_string(e.mois[i]));
        if (e.heures[i] < 0 || e.heures[i] > 23)
            throw ErreurMinireseau("SEQUENCE_INCOHERENTE", "heure invalide au pas " + std::to_string(i) + " : " + std::to_string(e.heures[i]));
    }

    const double capacite = e.capaciteUtileKwh;
    const ParametresStockage stock{capacite, e.etaCharge, e.etaDecharge, e.puissanceChargeMaxKw, e.puissanceDechargeMaxKw};
    const PasDispatch pas(stock, e.groupe);
    double soc = pas.socInitial();
    CumulTotaux cumul(soc);

    std::vector<CumulsAnnee> annees{cumulsAnneeVides()};
    std::vector<double> nonServiePas(n), groupePas(n), socPas(n);
    std::array<SommesMois, 12> mois{};
    Carte carteNonServie{}, carteSoc{};
    std::array<std::array<double, 24>, 12> carteNombre{};

    // Coupures.
    double heuresCoupure = 0, nombreCoupures = 0;
    std::array<double, 6> classes{};
    std::optional<std::size_t> debutLongue;
    int longueurLongue = 0;
    double energieLongue = 0;
    bool enCoupure = false;
    std::size_t debutCoupure = 0;
    int anneeDebutCoupure = 0, jourDebutCoupure = 1;
    int anneeLongue = 0, jourLongue = 1;
    int longueurCoupure = 0;
    double energieCoupure = 0;
    auto fermerCoupure = [&]() {
        if (!enCoupure) return;
        int classe = 5;
        for (int k = 0; k < 5; ++k)
            if (classesCoupureH[k] >= longueurCoupure) {
                classe = k;
                break;
            }
        classes[classe] += 1;
        nombreCoupures += 1;
        if (!debutLongue || longueurCoupure > longueurLongue) {
            debutLongue = debutCoupure;
            anneeLongue = anneeDebutCoupure;
            jourLongue = jourDebutCoupure;
            longueurLongue = longueurCoupure;
            energieLongue = energieCoupure;
        }
        enCoupure = false;
    };

    // Stockage et groupe.
    double sommeFraction = 0, heuresVides = 0, heuresPleines = 0, joursVides = 0;
    std::array<double, nombreClasses> histoSoc{};
    bool jourAVide = false;
    double heuresMinimum = 0, sommeChargeGroupe = 0;
    std::array<double, nombreClasses> histoGroupe{};

    int annee = 0, jour = 1;
    FluxPas f;
    for (std::size_t s = 0; s < n; ++s) {
        const int m = e.mois[s], h = e.heures[s];
        if (s > 0) {
            const int anneeAvant = annee, jourAvant = jour;
            const int mAvant = e.mois[s - 1];
            if (m != mAvant) {
                jour = 1;
                if (mAvant == 12 && m == 1) {
                    ++annee;
                    annees.push_back(cumulsAnneeVides());
                }
            } else if (h < e.heures[s - 1]) {
                ++jour;
            }
            if (annee != anneeAvant || jour != jourAvant) {
                if (jourAVide) joursVides += 1;
                jourAVide = false;
            }
        }

        const double pv = e.pvKw[s], charge = e.chargeKw[s];
        pas.jouer(pv, charge, soc, f);
        cumul.ajouter(charge, f);
        const double nonServie = f.nonServieEnergie + f.nonServiePuissance;
        const double ecrete = f.ecreteSaturation + f.ecretePuissance;

        if (f.groupeMarche && e.groupe) {
            const double fraction = f.groupeProduit / e.groupe->puissanceKw;
            sommeChargeGroupe += fraction;
            histoGroupe[classeHistogramme(fraction)] += 1;
            if (f.groupeProduit > f.manqueAvantGroupe) heuresMinimum += 1;
        }

        SommesMois& sm = mois[m - 1];
        sm.demande += charge;
        sm.pvDirect += f.pvDirect;
        sm.stockage += f.dechargee;
        sm.groupe += f.groupeServi;
        sm.nonServie += nonServie;
        sm.production += pv;
        sm.versStockage += f.pvStocke;
        sm.ecretage += ecrete;
        sm.groupeProduit += f.groupeProduit;
        if (f.groupeMarche) sm.heuresGroupe += 1;

        carteNonServie[m - 1][h] += nonServie;
        carteSoc[m - 1][h] += soc;
        carteNombre[m - 1][h] += 1;

        CumulsAnnee& ca = annees.back();
        ca.heures += 1;
        ca.demande += charge;
        ca.nonServie += nonServie;
        ca.groupe += f.groupeServi;
        ca.production += pv;
        ca.ecretage += ecrete;
        ca.demandeMois[m - 1] += charge;
        ca.nonServieMois[m - 1] += nonServie;

        nonServiePas[s] = nonServie;
        groupePas[s] = f.groupeServi;
        socPas[s] = soc;

        if (nonServie > seuilCoupureKwh) {
            heuresCoupure += 1;
            sm.heuresCoupure += 1;
            ca.heuresCoupure += 1;
            if (!enCoupure) {
                enCoupure = true;
                debutCoupure = s;
                anneeDebutCoupure = annee;
                jourDebutCoupure = jour;
                longueurCoupure = 0;
                energieCoupure = 0;
            }
            longueurCoupure += 1;
            energieCoupure += nonServie;
        } else {
            fermerCoupure();
        }

        if (capacite > 0) {
            const double fraction = soc / capacite;
            sommeFraction += fraction;
            if (fraction <= seuilVide) {
                heuresVides += 1;
                jourAVide = true;
            }
            if (fraction >= seuilPlein) heuresPleines += 1;
            histoSoc[classeHistogramme(fraction)] += 1;
        }
    }
    fermerCoupure();
    if (jourAVide) joursVides += 1;

    ResultatReleve r;
    r.totaux = cumul.terminer(soc);
    Releve& rel = r.releve;
    rel.anneeHorizon = e.anneeHorizon;
    rel.periode = e.periode;
    const double nAnnees = static_cast<double>(n) / 8760;
    rel.annees = nAnnees;
    const std::optional<int> anneeDebut = anneeDebutPeriode(e.periode.debut);
    auto anneeCalendaire = [&](int k) -> std::optional<int> {
        if (!anneeDebut) return std::nullopt;
        return *anneeDebut + k;
    };
    // Date d'un pas : le pas calendaire rejoué depuis le début, sans garder
    // l'année et le jour de chaque pas.
    auto dater = [&](std::size_t cible) {
        int a = 0, j = 1;
        for (std::size_t s = 1; s <= cible; ++s) {
            if (e.mois[s] != e.mois[s - 1]) {
                j = 1;
                if (e.mois[s - 1] == 12 && e.mois[s] == 1) ++a;
            } else if (e.heures[s] < e.heures[s - 1]) {
                ++j;
            }
        }
        return DateReleve{anneeCalendaire(a), e.mois[cible], j, e.heures[cible]};
    };

    for (int k = 0; k < 12; ++k) {
        const SommesMois& sm = mois[k];
        BilanMoisReleve& b = rel.parMois[k];
        b.mois = k + 1;
        b.demandeKwh = sm.demande / nAnnees;
        b.pvDirectKwh = sm.pvDirect / nAnnees;
        b.stockageKwh = sm.stockage / nAnnees;
        b.groupeKwh = sm.groupe / nAnnees;
        b.nonServieKwh = sm.nonServie / nAnnees;
        b.productionKwh = sm.production / nAnnees;
        b.versStockageKwh = sm.versStockage / nAnnees;
        b.ecretageKwh = sm.ecretage / nAnnees;
        b.groupeProduitKwh = sm.groupeProduit / nAnnees;
        b.heuresGroupe = sm.heuresGroupe / nAnnees;
        b.heuresCoupure = sm.heuresCoupure / nAnnees;
        b.lpsp = sm.demande > 0 ? sm.nonServie / sm.demande : 0;
        for (std::size_t y = 0; y < annees.size(); ++y) {
            const double d = annees[y].demandeMois[k];
            if (!(d > 0)) continue;
            const double l = annees[y].nonServieMois[k] / d;
            if (!b.pire || l > b.pire->lpsp) b.pire = PireAnnee{anneeCalendaire(static_cast<int>(y)), l};
        }
    }
    for (std::size_t y = 0; y < annees.size(); ++y) {
        const CumulsAnnee& ca = annees[y];
        BilanAnneeReleve b;
        b.annee = anneeCalendaire(static_cast<int>(y));
        b.heures = ca.heures;
        b.demandeKwh = ca.demande;
        b.nonServieKwh = ca.nonServie;
        b.lpsp = ca.demande > 0 ? ca.nonServie / ca.demande : 0;
        b.groupeKwh = ca.groupe;
        b.productionKwh = ca.production;
        b.ecretageKwh = ca.ecretage;
        b.heuresCoupure = ca.heuresCoupure;
        rel.parAnnee.push_back(b);
        for (int k = 0; k < 12; ++k) {
            const double d = ca.demandeMois[k], ns = ca.nonServieMois[k];
            if (!(d > 0 && ns > 0)) continue;
            const double l = ns / d;
            if (!rel.pireMois || l > rel.pireMois->lpsp)
                rel.pireMois = PireMois{anneeCalendaire(static_cast<int>(y)), k + 1, l, ns};
        }
    }

    rel.coupures.heuresAn = heuresCoupure / nAnnees;
    rel.coupures.nombreAn = nombreCoupures / nAnnees;
    if (debutLongue)
        rel.coupures.plusLongue = CoupureLongue{
            longueurLongue, energieLongue,
            DateReleve{anneeCalendaire(anneeLongue), e.mois[*debutLongue], jourLongue, e.heures[*debutLongue]}};
    for (int k = 0; k < 6; ++k) {
        rel.coupures.classes[k].jusquaH = k < 5 ? std::optional<int>(classesCoupureH[k]) : std::nullopt;
        rel.coupures.classes[k].nombreAn = classes[k] / nAnnees;
    }

    const double nPas = static_cast<double>(n);
    if (capacite > 0) {
        StatsStockage st;
        st.capaciteKwh = capacite;
        st.etatChargeMoyen = sommeFraction / nPas;
        st.partVide = heuresVides / nPas;
        st.partPleine = heuresPleines / nPas;
        st.joursVideAn = joursVides / nAnnees;
        for (int k = 0; k < 10; ++k) st.histogramme[k] = histoSoc[k] / nPas;
        rel.stockage = st;
        Carte carte{};
        for (int k = 0; k < 12; ++k)
            for (int h = 0; h < 24; ++h)
                carte[k][h] = carteNombre[k][h] > 0 ? carteSoc[k][h] / carteNombre[k][h] / capacite : 0;
        rel.carteEtatCharge = carte;
    }
    if (e.groupe) {
        StatsGroupe sg;
        const double heures = r.totaux.heuresGroupe;
        sg.heuresAn = heures / nAnnees;
        sg.demarragesAn = r.totaux.demarragesGroupe / nAnnees;
        sg.heuresMinimumAn = heuresMinimum / nAnnees;
        sg.chargeMoyenne = heures > 0 ? sommeChargeGroupe / heures : 0;
        if (heures > 0)
            for (int k = 0; k < 10; ++k) sg.histogrammeCharge[k] = histoGroupe[k] / heures;
        rel.groupe = sg;
    }
    for (int k = 0; k < 12; ++k)
        for (int h = 0; h < 24; ++h) rel.carteNonServieKwh[k][h] = carteNonServie[k][h] / nAnnees;

    rel.semaineCritique = chercherSemaineCritique(e, nonServiePas, groupePas, socPas, capacite, dater);
    return r;
}

}  // namespace merivo
