#include "connexion/erreurs_connexion.h"

#include <map>

#include "connexion/schemas.h"

namespace merivo {

using json = nlohmann::json;

namespace {

const std::map<std::string, std::string, std::less<>>& messagesErreurSocle() {
    static const std::map<std::string, std::string, std::less<>> m{
        {"AUTH_HEADER_MANQUANT",
         "Authentification requise. Vérifiez que la clé d'accès Tavik est renseignée dans les paramètres."},
        {"AUTH_FORMAT_INVALIDE",
         "Format de clé d'accès invalide. L'en-tête doit être de la forme 'Authorization: Bearer <clé>'."},
        {"AUTH_CLE_INVALIDE",
         "Clé d'accès Tavik invalide ou révoquée. Contactez l'administrateur Tavik pour obtenir une nouvelle clé."},
        {"VALIDATION_CHAMP_MANQUANT", "Un champ obligatoire est manquant dans la requête."},
        {"VALIDATION_VALEUR_INVALIDE", "Une valeur fournie n'est pas valide."},
        {"VALIDATION_FORMAT_DATE_INVALIDE",
         "Format de date invalide. Le format attendu est AAAA-MM-JJ (jour) ou AAAA-MM (mois)."},
        {"VALIDATION_FORMAT_NON_SUPPORTE",
         "Format de sortie demandé non supporté. Valeurs autorisées : json, csv."},
        {"VALIDATION_LIMIT_HORS_BORNES",
         "Le paramètre de pagination 'limit' est hors des bornes autorisées pour cet endpoint."},
        {"RESSOURCE_INTROUVABLE", "Ressource introuvable dans le catalogue Tavik."},
        {"RESSOURCE_SERIE_INCONNUE",
         "Cette série n'existe pas dans le catalogue Tavik. Vérifiez le code de la série."},
        {"GRANDEUR_F2_INCONNUE", "Grandeur paramétrable F2 inconnue."},
        {"INCOMPATIBILITE_SOURCE_GRANDEUR",
         "La série source fournie n'est pas compatible avec ce calcul. Consultez la documentation de l'endpoint "
         "pour connaître la grandeur source attendue."},
        {"PLAGE_TEMPORELLE_NON_DISPONIBLE",
         "La plage temporelle demandée dépasse les données disponibles pour cette série. Restreignez la période."},
        {"PASSE_PLAT_INDISPONIBLE",
         "Le service passe-plat horaire est temporairement indisponible. Réessayez dans quelques instants."},
        {"INFRASTRUCTURE_BASE_INDISPONIBLE",
         "La base de données Tavik est temporairement indisponible. Réessayez dans quelques instants."},
        {"INFRASTRUCTURE_CACHE_INDISPONIBLE",
         "Le cache Tavik est temporairement indisponible. Le service reste utilisable mais peut être plus lent."},
        {"SERVEUR_ERREUR_INTERNE",
         "Une erreur interne est survenue côté Tavik. Si elle persiste, contactez le support Tavik."},
    };
    return m;
}

std::string texteStatut(std::optional<long> status) { return status ? std::to_string(*status) : "inconnu"; }

json detailsHttp(std::optional<long> status, const json& payload, const std::string& endpoint,
                 const std::optional<std::string>& code) {
    json d{{"status", status ? json(*status) : json(nullptr)}, {"payload", payload}, {"endpoint", endpoint}};
    if (code) d["codeErreurSocle"] = *code;
    if (estRefusAuthentification(status, code)) d["motif"] = "authentification";
    // La phrase pour l'utilisateur voyage avec l'erreur : la vue l'affiche telle quelle.
    d["texte"] = code ? traduireCodeErreur(*code) : texteStatutHttp(status, endpoint);
    return d;
}

}  // namespace

std::string texteStatutHttp(std::optional<long> status, const std::string& endpoint) {
    if (status == 422) return "La requête envoyée à Tavik contient des paramètres invalides.";
    return "Erreur HTTP " + texteStatut(status) + " sur " + endpoint + ".";
}

bool estRefusAuthentification(std::optional<long> status, const std::optional<std::string>& code) {
    return status == 401 || status == 403 || (code && code->starts_with("AUTH_"));
}

std::optional<std::string> extraireCodeErreur(const json& payload) {
    // Le même contrôle que toute réponse : un membre que l'enveloppe ne cite
    // pas (identifiant de trace…) est ignoré, il ne fait pas perdre le code.
    try {
        return schemas::enveloppeErreur().valider(payload)["erreur"]["code"].get<std::string>();
    } catch (const JsonNonConforme&) {
        return std::nullopt;
    }
}

std::string traduireCodeErreur(const std::string& code) {
    auto it = messagesErreurSocle().find(code);
    if (it != messagesErreurSocle().end()) return it->second;
    return "Erreur Tavik non traduite : " + code + ". Si elle persiste, contactez le support Tavik et mentionnez ce code.";
}

TavikHttpError::TavikHttpError(const std::string& message, std::optional<long> status, json payload,
                               std::string endpoint)
    : ErreurDomaine("TavikHttpError", "", message,
                    detailsHttp(status, payload, endpoint, extraireCodeErreur(payload))),
      status_(status),
      payload_(std::move(payload)),
      endpoint_(std::move(endpoint)),
      codeErreurSocle_(extraireCodeErreur(payload_)) {}

TavikValidationError::TavikValidationError(const std::string& message, std::string cause, std::string endpoint)
    : ErreurDomaine("TavikValidationError", "", message, json{{"cause", cause},
                          {"endpoint", endpoint},
                          {"texte", "Réponse de Tavik non conforme au format attendu sur " + endpoint +
                                        ". Signalez cette anomalie à votre administrateur."}}),
      cause_(std::move(cause)),
      endpoint_(std::move(endpoint)) {}

ErreurReseauTavik::ErreurReseauTavik(const std::string& cause, const std::string& endpoint, const std::string& motif)
    : ErreurDomaine("Error", "RESEAU", cause,
                    json{{"endpoint", endpoint}, {"motif", motif}, {"texte", texteErreurInattendue}}) {}

std::string messageErreurConnexion(const std::exception& erreur) {
    if (auto* e = dynamic_cast<const TavikClientNonConfigureError*>(&erreur)) return e->what();
    if (auto* e = dynamic_cast<const TavikHttpError*>(&erreur)) {
        if (e->codeErreurSocle()) return traduireCodeErreur(*e->codeErreurSocle());
        return texteStatutHttp(e->status(), e->endpoint());
    }
    if (auto* e = dynamic_cast<const TavikValidationError*>(&erreur))
        return "Réponse de Tavik non conforme au format attendu sur " + e->endpoint() +
               ". Signalez cette anomalie à votre administrateur.";
    // Un échec du transport (serveur injoignable, délai, certificat) est un
    // échec imprévu pour l'utilisateur.
    return texteErreurInattendue;
}

}  // namespace merivo
