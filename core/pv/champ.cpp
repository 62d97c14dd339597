#include "pv/champ.h"

#include <cmath>

#include "pv/calculs.h"

namespace merivo::pv {

double corrigerTension(double tension25, double betaPctParC, double t) {
    return tension25 * (1 + betaPctParC / 100 * (t - 25));
}

double calculerTemperatureCelluleMax(const EntreeConceptionStrings& entree) {
    if (entree.module.noctC) return entree.tMaxAmbiantC + (*entree.module.noctC - 20) * 1000 / 800;
    return entree.tMaxAmbiantC + entree.deltaTCelluleC.value_or(30);
}

Verification verifierLimite(const std::string& cle, double valeur, double limite, const std::string& sens) {
    if (sens == "max") return {cle, valeur, limite, valeur <= limite, (limite - valeur) / limite};
    return {cle, valeur, limite, valeur >= limite, (valeur - limite) / limite};
}

ConfigurationStrings concevoirStrings(const EntreeConceptionStrings& entree) {
    const auto& M = entree.module;
    const auto& O = entree.onduleur;
    ConfigurationStrings c;
    c.tCellMaxC = calculerTemperatureCelluleMax(entree);
    c.vocFroidV = corrigerTension(M.vocV, M.betaVocPctParC, entree.tMinC);
    c.vmpChaudV = corrigerTension(M.vmpV, M.betaVmpPctParC, c.tCellMaxC);
    c.vmpFroidV = corrigerTension(M.vmpV, M.betaVmpPctParC, entree.tMinC);

    // Les comptes restent en double le temps du calcul, comme dans la règle
    // écrite ; chacun n'est converti en entier qu'une fois connu fini.
    const double maxD = minJs(std::floor(O.tensionDcMaxV / c.vocFroidV), std::floor(O.mpptMaxV / c.vmpFroidV));
    const double minD = std::ceil(O.mpptMinV / c.vmpChaudV);
    c.modulesParStringMax = compteDepuis(maxD, "longueur de string maximale");
    c.modulesParStringMin = compteDepuis(minD, "longueur de string minimale");
    c.fenetreValide = c.modulesParStringMin <= c.modulesParStringMax;
    c.modulesParString = c.fenetreValide ? c.modulesParStringMax : 0;

    const auto n = calculerNombreModules(entree.kWcCible, M.puissanceCreteW);
    const double mps = static_cast<double>(c.modulesParString);
    c.nombreStrings =
        c.modulesParString == 0 ? 0 : compteDepuis(maxJs(1, std::ceil(static_cast<double>(n) / mps)), "nombre de strings");
    c.nombreModules = c.modulesParString * c.nombreStrings;
    const double P = static_cast<double>(c.nombreModules) * M.puissanceCreteW;
    c.puissanceDcKwc = P / 1000;

    c.stringsParMppt = compteDepuis(maxJs(1, std::floor(O.courantMpptMaxA / M.iscA)), "nombre de strings par MPPT");
    const double stringsParOnduleur = O.nombreMppt * static_cast<double>(c.stringsParMppt);
    c.nombreOnduleurs =
        c.nombreStrings == 0
            ? 0
            : compteDepuis(maxJs(std::ceil(static_cast<double>(c.nombreStrings) / stringsParOnduleur),
                                 std::ceil(P / O.puissanceDcMaxW)),
                           "nombre d'onduleurs");
    const double acTotal = static_cast<double>(c.nombreOnduleurs) * O.puissanceAcNomW;
    c.ratioDcAc = acTotal == 0 ? 0 : P / acTotal;

    const double ratioMax = entree.ratioDcAcMax.value_or(1.3);
    c.verifications = {
        verifierLimite("tension_froid", c.vocFroidV * mps, O.tensionDcMaxV, "max"),
        verifierLimite("mppt_bas_chaud", c.vmpChaudV * mps, O.mpptMinV, "min"),
        verifierLimite("mppt_haut_froid", c.vmpFroidV * mps, O.mpptMaxV, "max"),
        verifierLimite("courant_mppt", M.iscA * static_cast<double>(c.stringsParMppt), O.courantMpptMaxA, "max"),
        verifierLimite("ratio_dc_ac", c.ratioDcAc, ratioMax, "max"),
        verifierLimite("cible_atteinte", c.puissanceDcKwc, entree.kWcCible, "min"),
    };
    return c;
}

}  // namespace merivo::pv
