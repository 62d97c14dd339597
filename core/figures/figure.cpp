/*
 * Converts a figure to a JSON object holding its drawings, legend and size settings, with keys in
 * insertion order.
 */
#include "figures/figure.h"

namespace merivo::figures {

nlohmann::ordered_json versJson(const Figure& f) {
    nlohmann::ordered_json legende = nlohmann::ordered_json::array();
    for (const auto& e : f.legende)
        legende.push_back({{"cle", e.cle}, {"marque", e.marque}, {"couleur", e.couleur}, {"libelle", e.libelle}});
    nlohmann::ordered_json j{{"svg", f.dessins}, {"legende", std::move(legende)}};
    // An empty note leaves its key out altogether.
    if (!f.note.empty()) j["note"] = f.note;
    j["largeurMax"] = f.largeurMax;
    j["extensible"] = f.extensible;
    return j;
}

}  // namespace merivo::figures
