// File des contributions telle que le coffre la rend (enregistrement
// « contributions-en-attente »). Une file illisible est refusée avec son
// motif, jamais prise pour une file vide que l'écriture suivante écraserait ;
// une file lue se réécrit, et sa relecture se réécrit à l'identique : sinon
// chaque sauvegarde de la file en changerait le contenu, ou produirait un
// enregistrement que le programme refuserait au déverrouillage suivant.
#include <algorithm>
#include <set>

#include "outils_fuzz.h"
#include "partage/file.h"

namespace {

using merivo::ContributionEnAttente;
using merivo::FileContributions;

// Ce que la tournée suppose de chaque entrée : un identifiant par étude, un
// dépôt qui porte sa demande, un retrait qui n'en porte pas.
void controlerForme(const FileContributions& file) {
    std::set<std::string> vus;
    for (const auto& e : file) {
        if (!vus.insert(e.uid).second) fuzz::echec("deux entrées pour l'étude " + e.uid);
        const bool depot = e.contribution.action == ContributionEnAttente::Action::deposer;
        if (depot != e.contribution.demande.is_object()) fuzz::echec("demande incohérente avec l'action pour " + e.uid);
        if (e.contribution.identite == 0) fuzz::echec("entrée sans identité : " + e.uid);
    }
}

FileContributions relire(const std::string& texte, const char* quoi) {
    auto r = merivo::lireFileContributions(texte);
    if (r.echoue()) fuzz::echec(std::string(quoi) + " refusée à la relecture : " + r.message());
    return std::move(r.valeur());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const auto lue = merivo::lireFileContributions(std::string(fuzz::texte(donnees, taille)));
    if (lue.echoue()) {
        if (lue.message().empty()) fuzz::echec("file refusée sans motif");
        return 0;
    }
    const auto& file = lue.valeur();
    controlerForme(file);

    const auto premier = merivo::texteFileContributions(file);
    const auto relue = relire(premier, "file réécrite");
    controlerForme(relue);
    if (relue.size() != file.size()) fuzz::echec("la réécriture a perdu des entrées");
    for (std::size_t i = 0; i < file.size(); ++i)
        if (relue[i].uid != file[i].uid || relue[i].contribution.action != file[i].contribution.action)
            fuzz::echec("la réécriture a changé l'entrée de " + file[i].uid);
    if (merivo::texteFileContributions(relue) != premier) fuzz::echec("la relecture ne se réécrit pas à l'identique");

    // Une demande pour une étude déjà en file la remplace à sa place ; une
    // étude nouvelle s'ajoute à la fin. La file modifiée se relit encore.
    if (!file.empty()) {
        const auto uid = file.front().uid;
        const auto remplacee = merivo::avecContribution(file, uid, {ContributionEnAttente::Action::retirer, nullptr, 0});
        if (remplacee.size() != file.size() || remplacee.front().uid != uid ||
            remplacee.front().contribution.action != ContributionEnAttente::Action::retirer)
            fuzz::echec("remplacement hors de sa place pour " + uid);
        controlerForme(relire(merivo::texteFileContributions(remplacee), "file modifiée"));
    }
    const auto etendue = merivo::avecContribution(
        file, "etude-ajoutee", {ContributionEnAttente::Action::deposer, nlohmann::ordered_json{{"module", "pv-champ"}}, 0});
    const auto relueEtendue = relire(merivo::texteFileContributions(etendue), "file étendue");
    controlerForme(relueEtendue);
    const bool dejaLa = std::any_of(file.begin(), file.end(), [](const auto& e) { return e.uid == "etude-ajoutee"; });
    if (relueEtendue.size() != file.size() + (dejaLa ? 0 : 1)) fuzz::echec("ajout perdu ou doublé");
    return 0;
}
