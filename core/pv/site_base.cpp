#include "pv/site_base.h"

namespace merivo::pv {

RessourcePv ressourceDepuisSousPrefecture(const SousPrefecture& sp, bool calee, const BaseSousPrefectures& base) {
    RessourcePv p;
    const auto& clim = calee ? sp.ghiCale : sp.ghiBrut;
    p.hepParMois.assign(clim.begin(), clim.end());
    p.temperatures = TemperaturesSite{sp.temperatures.froidC, sp.temperatures.chaudC};
    p.mode = calee ? "cale" : "brut";
    p.fractionDiffuse = sp.fractionDiffuse;
    p.base = base.versionCalage + " (" + base.dateDonnees + ")";
    return p;
}

}  // namespace merivo::pv
