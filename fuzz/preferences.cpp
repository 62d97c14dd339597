// Fichiers de réglages du dossier de données : « preferences.json » et le
// pays courant. Un fichier illisible n'est jamais remplacé ; un fichier lisible
// garde, après un réglage, toutes les valeurs qu'il tenait.
#include <fstream>

#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "connexion/client_tavik.h"
#include "connexion/pays_courant.h"
#include "connexion/preferences.h"
#include "outils_fuzz.h"

namespace {

constexpr const char* clesConnues[] = {merivo::clePreferenceUrlSocle, merivo::clePreferenceDossierEtudes,
                                       merivo::clePreferenceTheme};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const auto& dossier = fuzz::dossierJetable();
    fuzz::viderDossierJetable();
    const std::string contenu(fuzz::texte(donnees, taille));
    // Both files receive the same bytes, so one input reaches the country reader and the
    // preferences reader. Binary mode keeps those bytes exact for the comparison after a refusal.
    for (const char* nom : {"preferences.json", "tavik-quenal-contexte.json"})
        std::ofstream(dossier / nom, std::ios::binary) << contenu;

    // A name equal to its own code counts as a code missing from the table; no country at all is
    // accepted.
    if (auto code = merivo::lirePaysCourant(dossier); code && merivo::nomPays(*code) == *code)
        fuzz::echec("pays courant hors de la table : " + *code);

    merivo::Preferences preferences(dossier);
    std::vector<std::optional<nlohmann::json>> avant;
    // Read before definir, in the order of clesConnues, so that index i pairs each old value with
    // its key below.
    for (const char* cle : clesConnues) avant.push_back(preferences.lire(cle));
    try {
        preferences.definir(merivo::clePreferenceTheme, "dark");
    } catch (const merivo::ErreurDomaine&) {
        if (merivo::lireFichierTexte(dossier / "preferences.json") != contenu)
            fuzz::echec("fichier de préférences refusé mais remplacé");
        return 0;
    }
    // A second object, so the check does not rest on what the first one holds in memory after
    // definir.
    merivo::Preferences relues(dossier);
    for (std::size_t i = 0; i < std::size(clesConnues); ++i) {
        std::optional<nlohmann::json> attendu = avant[i];
        // Only the theme may differ: whatever it held before, "dark" is expected. The std::string
        // makes this compare characters, not pointers.
        if (clesConnues[i] == std::string(merivo::clePreferenceTheme)) attendu = nlohmann::json("dark");
        if (relues.lire(clesConnues[i]) != attendu) fuzz::echec(std::string("préférence changée : ") + clesConnues[i]);
    }
    return 0;
}
