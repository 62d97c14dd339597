#pragma once
// Outils partagés par les gabarits des sections (non publics).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rapports/briques_typst.h"
#include "resultats/lectures.h"
#include "rapports/minireseau.h"
#include "texte/format_fr.h"

namespace merivo::rapports::detail {

inline std::string nombre(double x, int decimales) { return formaterNombre(x, decimales); }
inline std::string kwhAn(double x) { return formaterNombre(x, 0) + " kWh/an"; }
inline std::string gras(const std::string& t) { return "*" + t + "*"; }
inline std::string n(std::string_view t) { return echapperTypst(t); }

inline constexpr const char* initialesMois[12] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};

// Blocs joints par une ligne vide, les blocs vides laissés de côté.
std::string joindreBlocs(const std::vector<std::string>& blocs);
std::string joindreLignes(const std::vector<std::string>& lignes);

// Membres de la couverture du site, gardée en JSON telle que construite.
const nlohmann::ordered_json* couverture(const EtudeMinireseau& e);
std::optional<double> nombreCouverture(const nlohmann::ordered_json* c, const char* nom);
std::optional<std::string> texteCouverture(const nlohmann::ordered_json* c, const char* nom);
std::optional<bool> booleenCouverture(const nlohmann::ordered_json* c, const char* nom);

// Le relevé a-t-il un groupe ? Sans configuration retenue, non.
inline bool avecGroupe(const ContexteRapport& c) { return c.ret && c.ret->releve.groupe.has_value(); }
std::string monnaie(const ContexteRapport& c);
std::optional<DeriveEconomie> economieDerivee(const ContexteRapport& c);

// Libellés fixes du rapport : niveau de qualification, axes en butée.
std::string libelleQualification(const std::string& niveau);
std::string libellesButees(const std::vector<std::string>& axes);
inline double ratio(double a, double b) { return b == 0 ? 0 : a / b; }

}  // namespace merivo::rapports::detail
