/*
 * Formats a shortfall share and selects full years, then the worst one, as pointers into the given
 * record, which must outlive them and keep its yearly list unchanged.
 */
#include "minireseau/lecture_releve.h"

#include "texte/format_fr.h"

namespace merivo {

// Exactly zero takes one decimal, since the second only serves small positive values.
std::string formaterLpsp(double x) { return formaterPourcent(x, x > 0 && x < 0.001 ? 2 : 1); }

std::vector<const BilanAnneeReleve*> anneesCompletes(const Releve& releve) {
    std::vector<const BilanAnneeReleve*> r;
    for (const auto& a : releve.parAnnee)
        if (a.heures >= 8760) r.push_back(&a);
    return r;
}

const BilanAnneeReleve* pireAnnee(const Releve& releve) {
    const auto completes = anneesCompletes(releve);
    if (completes.size() < 2) return nullptr;
    const BilanAnneeReleve* pire = completes.front();
    for (const auto* a : completes)
        if (a->lpsp > pire->lpsp) pire = a;
    return pire->lpsp > 0 ? pire : nullptr;
}

}  // namespace merivo
