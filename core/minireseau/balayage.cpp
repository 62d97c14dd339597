#include "minireseau/balayage.h"

#include <algorithm>
#include <atomic>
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

std::vector<NappeBalayage> balayerRapide(std::span<const double> pvParKwc,
                                         const std::vector<std::span<const double>>& charges,
                                         const std::vector<double>& champsKwc, const std::vector<double>& capacitesKwh,
                                         const StockageBalayage& s, const OptionsBalayage& options) {
    for (const auto& c : charges) verifierSeriesDispatch(pvParKwc.size(), c.size());
    const JeuSimd jeu = options.jeu && jeuSimdExecutable(*options.jeu) ? *options.jeu : jeuSimdDisponible();
    noyau::FonctionLigne fonction = noyau::ligneSse2;
    if (jeu == JeuSimd::Avx512) fonction = noyau::ligneAvx512;
    else if (jeu == JeuSimd::Avx2) fonction = noyau::ligneAvx2;

    // Mêmes conversions que le constructeur de `PasDispatch`.
    noyau::Constantes k{};
    k.etaCharge = s.etaCharge;
    k.etaDecharge = s.etaDecharge;
    k.limiteCharge = s.puissanceChargeMaxKw.has_value();
    k.limiteDecharge = s.puissanceDechargeMaxKw.has_value();
    if (k.limiteCharge) {
        k.limiteChargePv = *s.puissanceChargeMaxKw / s.etaCharge;
        k.limiteChargeStockee = k.limiteChargePv * s.etaCharge;
    }
    if (k.limiteDecharge) {
        k.limiteDechargeCharge = *s.puissanceDechargeMaxKw * s.etaDecharge;
        k.limiteDechargeSoc = k.limiteDechargeCharge / s.etaDecharge;
    }

    const std::size_t nChamps = champsKwc.size(), nCap = capacitesKwh.size();
    std::vector<NappeBalayage> nappes(charges.size(), nappeVide(nChamps, nCap));
    const std::size_t taches = charges.size() * nChamps;
    std::atomic<std::size_t> suivante{0};
    std::atomic<bool> interrompu{false};
    auto travailler = [&]() {
        std::vector<double> nE(nCap), nP(nCap);
        for (;;) {
            if (options.annulation.stop_requested()) {
                interrompu = true;
                return;
            }
            const std::size_t t = suivante.fetch_add(1);
            if (t >= taches) return;
            const std::size_t c = t / nChamps, i = t % nChamps;
            double demande = 0;
            fonction(pvParKwc.data(), champsKwc[i], charges[c].data(), pvParKwc.size(), capacitesKwh.data(), nCap, k,
                     nE.data(), nP.data(), &demande);
            for (std::size_t j = 0; j < nCap; ++j) {
                nappes[c].lpsp[i][j] = demande > 0 ? (nE[j] + nP[j]) / demande : 0;
                nappes[c].partPuissance[i][j] = demande > 0 ? nP[j] / demande : 0;
            }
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
