#include "minireseau/balayage.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "commun/annulation.h"
#include "minireseau/balayage_noyau.h"
#include "minireseau/dispatch.h"

namespace merivo {

JeuSimd jeuSimdDisponible() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return JeuSimd::Avx512;
    if (__builtin_cpu_supports("avx2")) return JeuSimd::Avx2;
    return JeuSimd::Sse2;
}

bool jeuSimdExecutable(JeuSimd jeu) {
    __builtin_cpu_init();
    switch (jeu) {
        case JeuSimd::Avx512: return __builtin_cpu_supports("avx512f");
        case JeuSimd::Avx2: return __builtin_cpu_supports("avx2");
        default: return true;
    }
}

const char* nomJeuSimd(JeuSimd jeu) {
    switch (jeu) {
        case JeuSimd::Avx512: return "avx512f";
        case JeuSimd::Avx2: return "avx2";
        default: return "sse2";
    }
}

namespace {

NappeBalayage nappeVide(std::size_t champs, std::size_t stockages) {
    NappeBalayage n;
    n.lpsp.assign(champs, std::vector<double>(stockages, 0.0));
    n.partPuissance.assign(champs, std::vector<double>(stockages, 0.0));
    return n;
}

}  // namespace

NappeBalayage balayerScalaire(std::span<const double> pvParKwc, std::span<const double> chargeKw,
                              const std::vector<double>& champsKwc, const std::vector<double>& capacitesKwh,
                              const StockageBalayage& s) {
    NappeBalayage nappe = nappeVide(champsKwc.size(), capacitesKwh.size());
    std::vector<double> pv(pvParKwc.size());
    for (std::size_t i = 0; i < champsKwc.size(); ++i) {
        for (std::size_t h = 0; h < pv.size(); ++h) pv[h] = pvParKwc[h] * champsKwc[i];
        for (std::size_t j = 0; j < capacitesKwh.size(); ++j) {
            const TotauxDispatch t = simulerStockage(pv, chargeKw, capacitesKwh[j], s.etaCharge, s.etaDecharge,
                                                     s.puissanceChargeMaxKw, s.puissanceDechargeMaxKw);
            nappe.lpsp[i][j] = t.lpsp;
            nappe.partPuissance[i][j] = t.demandeKwh > 0 ? t.nonServiePuissanceKwh / t.demandeKwh : 0;
        }
    }
    return nappe;
}

NoyauBalayage::NoyauBalayage(const StockageBalayage& s, std::optional<JeuSimd> jeu)
    : jeu_(jeu && jeuSimdExecutable(*jeu) ? *jeu : jeuSimdDisponible()),
      fonction_(noyau::ligneSse2),
      etroite_(noyau::ligneSse2),
      k_{} {
    if (jeu_ == JeuSimd::Avx512) fonction_ = noyau::ligneAvx512;
    else if (jeu_ == JeuSimd::Avx2) fonction_ = noyau::ligneAvx2;
    etroite_ = !jeu && jeu_ == JeuSimd::Avx512 ? noyau::ligneAvx2 : fonction_;
    // Mêmes conversions que le constructeur de `PasDispatch`.
    k_.etaCharge = s.etaCharge;
    k_.etaDecharge = s.etaDecharge;
    k_.limiteCharge = s.puissanceChargeMaxKw.has_value();
    k_.limiteDecharge = s.puissanceDechargeMaxKw.has_value();
    if (k_.limiteCharge) {
        k_.limiteChargePv = *s.puissanceChargeMaxKw / s.etaCharge;
        k_.limiteChargeStockee = k_.limiteChargePv * s.etaCharge;
    }
    if (k_.limiteDecharge) {
        k_.limiteDechargeCharge = *s.puissanceDechargeMaxKw * s.etaDecharge;
        k_.limiteDechargeSoc = k_.limiteDechargeCharge / s.etaDecharge;
    }
}

double demandeTotale(std::span<const double> chargeKw) {
    double demande = 0;
    for (double c : chargeKw) demande += c;
    return demande;
}

void NoyauBalayage::jouer(std::span<const double> pvParKwc, double champKwc, std::span<const double> chargeKw,
                          std::span<const double> capacitesKwh, double* lpsp, double* partPuissance,
                          const ArretInadmissible* arret) const {
    constexpr std::size_t parPasse = 64;
    double nE[parPasse], nP[parPasse];
    // Sans demande, la LPSP vaut 0 par convention et ne se borne pas par le
    // non-servi : pas d'arrêt. Une part bridée sans cible ne décide rien.
    std::optional<noyau::Arret> a;
    if (arret && arret->demandeTotale > 0)
        a = noyau::Arret{arret->demandeTotale, arret->lpspCible,
                         arret->lpspPuissance.value_or(std::numeric_limits<double>::infinity())};
    for (std::size_t debut = 0; debut < capacitesKwh.size(); debut += parPasse) {
        const std::size_t n = std::min(parPasse, capacitesKwh.size() - debut);
        double demande = 0;
        const noyau::FonctionLigne f = n <= voiesEtroites ? etroite_ : fonction_;
        f(pvParKwc.data(), champKwc, chargeKw.data(), pvParKwc.size(), capacitesKwh.data() + debut, n, k_,
          a ? &*a : nullptr, nE, nP, &demande);
        for (std::size_t j = 0; j < n; ++j) {
            lpsp[debut + j] = demande > 0 ? (nE[j] + nP[j]) / demande : 0;
            partPuissance[debut + j] = demande > 0 ? nP[j] / demande : 0;
        }
    }
}

std::vector<NappeBalayage> balayerRapide(std::span<const double> pvParKwc,
                                         const std::vector<std::span<const double>>& charges,
                                         const std::vector<double>& champsKwc, const std::vector<double>& capacitesKwh,
                                         const StockageBalayage& s, const OptionsBalayage& options) {
    for (const auto& c : charges) verifierSeriesDispatch(pvParKwc.size(), c.size());
    const NoyauBalayage noyau(s, options.jeu);
    const std::size_t nChamps = champsKwc.size(), nCap = capacitesKwh.size();
    std::vector<NappeBalayage> nappes(charges.size(), nappeVide(nChamps, nCap));
    const std::size_t taches = charges.size() * nChamps;
    std::atomic<std::size_t> suivante{0};
    std::atomic<bool> interrompu{false};
    auto travailler = [&]() {
        for (;;) {
            if (options.annulation.stop_requested()) {
                interrompu = true;
                return;
            }
            const std::size_t t = suivante.fetch_add(1);
            if (t >= taches) return;
            const std::size_t c = t / nChamps, i = t % nChamps;
            noyau.jouer(pvParKwc, champsKwc[i], charges[c], capacitesKwh, nappes[c].lpsp[i].data(),
                        nappes[c].partPuissance[i].data());
        }
    };
    unsigned fils = options.fils ? options.fils : std::max(1u, std::thread::hardware_concurrency());
    fils = static_cast<unsigned>(std::min<std::size_t>(fils, std::max<std::size_t>(taches, 1)));
    {
        std::vector<std::jthread> groupe;
        for (unsigned f = 1; f < fils; ++f) groupe.emplace_back(travailler);
        travailler();
    }
    if (interrompu) throw CalculAnnule();
    return nappes;
}

}  // namespace merivo
