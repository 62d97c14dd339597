/*
 * Turns the queue of pending contributions into JSON text and back, and delivers its entries over
 * HTTP. Text that has been read becomes a vector in order of arrival; adding and flushing both
 * return a new queue, so the caller must store the result through texteFileContributions to make
 * it last. Flushing takes its sender as a callback, a role envoyerContribution can fill once a
 * base address and a key are bound to it. The outcome returned for an entry decides whether it
 * stays. The one state shared between calls is the identity counter.
 */
#include "partage/file.h"

#include <atomic>

#include "commun/erreurs.h"
#include "commun/json_borne.h"
#include "connexion/adresse.h"
#include "connexion/memoire_protegee.h"
#include "connexion/transport_http.h"
#include "partage/fiches.h"

namespace merivo {

using ojson = nlohmann::ordered_json;

namespace {

// Counts from 1, which leaves 0 to mean "no identity yet" in avecContribution. The atomic counter
// keeps values distinct even across threads.
std::uint64_t nouvelleIdentite() {
    static std::atomic<std::uint64_t> suivante{1};
    return suivante++;
}

// Une fiche compte quelques Ko ; une file de milliers d'études reste loin de
// cette profondeur, qu'un enregistrement abîmé ne doit pas dépasser (la
// lecture JSON est récursive).
constexpr int profondeurMaxFile = 64;

// Les réponses des contributions ne portent qu'une enveloppe d'erreur.
ReglagesHttp reglagesContributions() {
    ReglagesHttp r;
    r.delaiTotal = std::chrono::milliseconds(60'000);
    r.tailleMaxCorps = 1u << 20;
    return r;
}

// The bytes are read as unsigned: where char is signed, any byte from 0x80 up would be negative
// and fail the < 0x20 test.
bool cleEnvoyable(const std::string& cle) {
    if (cle.empty()) return false;
    for (unsigned char c : cle)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

Resultat<FileContributions> lireFileContributions(const std::optional<std::string>& texte) {
    FileContributions file;
    if (!texte || texte->empty()) return file;
    if (!imbricationJsonBornee(*texte, profondeurMaxFile))
        return Echec{"la file enregistrée est trop imbriquée pour être lue"};
    // With exceptions turned off, a syntax error yields a discarded value, tested just below.
    const auto j = ojson::parse(*texte, nullptr, false);
    if (j.is_discarded()) return Echec{"la file enregistrée n'est pas du JSON lisible"};
    if (!j.is_object()) return Echec{"la file enregistrée n'est pas un objet JSON"};
    for (const auto& [uid, valeur] : j.items()) {
        // The contains test must come first: on a const object, operator[] with an absent key is
        // undefined behaviour.
        if (!valeur.is_object() || !valeur.contains("action")) continue;
        const auto& action = valeur["action"];
        if (action == "retirer") {
            // Identities are not stored, so reading the same text twice gives the same entry two
            // different ones; compare them only within one loaded queue.
            file.push_back({uid, {ContributionEnAttente::Action::retirer, nullptr, nouvelleIdentite()}});
        } else if (action == "deposer" && valeur.contains("demande") && valeur["demande"].is_object()) {
            file.push_back({uid, {ContributionEnAttente::Action::deposer, valeur["demande"], nouvelleIdentite()}});
        }
    }
    return file;
}

std::string texteFileContributions(const FileContributions& file) {
    ojson o = ojson::object();
    for (const auto& e : file) {
        if (e.contribution.action == ContributionEnAttente::Action::retirer)
            o[e.uid] = ojson{{"action", "retirer"}};
        else
            o[e.uid] = ojson{{"action", "deposer"}, {"demande", e.contribution.demande}};
    }
    return texteJson(o);
}

FileContributions avecContribution(FileContributions file, const std::string& uid, ContributionEnAttente contribution) {
    // A non-zero identity is kept as given; a replacement arriving with 0 gets a fresh one, which
    // sets it apart from the entry it displaces.
    if (contribution.identite == 0) contribution.identite = nouvelleIdentite();
    for (auto& e : file)
        if (e.uid == uid) {
            e.contribution = std::move(contribution);
            return file;
        }
    file.push_back({uid, std::move(contribution)});
    return file;
}

const char* texteResultatEnvoi(ResultatEnvoi r) {
    switch (r) {
        case ResultatEnvoi::fait: return "fait";
        case ResultatEnvoi::abandonner: return "abandonner";
        case ResultatEnvoi::garder: return "garder";
        case ResultatEnvoi::horsLigne: return "hors_ligne";
    }
    return "garder";
}

FileContributions viderFileContributions(const FileContributions& file, const EnvoiContribution& envoyer) {
    FileContributions reste;
    std::size_t i = 0;
    // The index outlives this loop so that the next one resumes where it stopped. With A fait, B
    // garder, C horsLigne and D waiting, the rest is B, C, D, and D was not tried.
    for (; i < file.size(); ++i) {
        const auto r = envoyer(file[i]);
        if (r == ResultatEnvoi::horsLigne) break;
        if (r == ResultatEnvoi::garder) reste.push_back(file[i]);
    }
    for (; i < file.size(); ++i) reste.push_back(file[i]);
    return reste;
}

ResultatEnvoi envoyerContribution(const std::string& urlBase, const std::string& cleAcces, const EntreeFile& entree) {
    // Une clé qui porterait un retour à la ligne injecterait des en-têtes :
    // la requête ne part pas, l'entrée attend une clé saisie à nouveau.
    if (!cleEnvoyable(cleAcces)) return ResultatEnvoi::horsLigne;
    const bool retrait = entree.contribution.action == ContributionEnAttente::Action::retirer;
    const std::string chemin = "/v1/contributions/" + encoderComposantUri(entree.uid) + (retrait ? "/retrait" : "");
    RequeteHttp requete{"POST", sansBarresFinales(urlBase) + chemin, {"Authorization: Bearer " + cleAcces}, std::nullopt};
    // Overwrites the header strings on every way out, exceptions included. Declared after requete,
    // it is destroyed first, while the strings still exist; the reference also covers the header
    // added below.
    struct Effacer {
        std::vector<std::string>& entetes;
        ~Effacer() {
            for (auto& e : entetes) effacerMemoire(e.data(), e.size());
        }
    } effacer{requete.entetes};
    if (!retrait) {
        requete.entetes.push_back("Content-Type: application/json");
        requete.corps = texteJson(entree.contribution.demande);
    }
    ReponseHttp reponse;
    try {
        reponse = envoyerHttp(requete, reglagesContributions(), "/v1/contributions");
    } catch (const ErreurDomaine&) {
        // Réseau coupé, délai, adresse refusée : la requête n'a pas pu se
        // faire, la tournée s'arrête et l'entrée attend la suivante.
        return ResultatEnvoi::horsLigne;
    }
    if (reponse.status >= 200 && reponse.status <= 299) return ResultatEnvoi::fait;
    // Abandoning drops the entry from the queue, so this deposit or withdrawal is not sent again.
    if (reponse.status == 422) return ResultatEnvoi::abandonner;
    if (retrait && reponse.status == 404) {
        // Le serveur ne tient rien pour cette étude : le retrait est acquis.
        const auto corps = imbricationJsonBornee(reponse.corps, profondeurMaxFile)
                               ? ojson::parse(reponse.corps, nullptr, false)
                               : ojson(ojson::value_t::discarded);
        // A 404 alone is not enough; the error code must match too. The type tests guard value(),
        // which throws on a non-object, and a missing code compares as null, hence unequal.
        if (!corps.is_discarded() && corps.is_object() && corps.contains("erreur") && corps["erreur"].is_object() &&
            corps["erreur"].value("code", ojson()) == "CONTRIBUTION_INCONNUE")
            return ResultatEnvoi::fait;
    }
    // Any other status, such as 500 or a 404 on a deposit, keeps the entry while the round moves
    // on to the next.
    return ResultatEnvoi::garder;
}

}  // namespace merivo
