/*
 * Talks to two HTTP services, Socle and calage, and returns JSON already checked against a schema.
 * A Socle call goes from its public method through appelerJson to envoyer, which adds the key
 * header, then back through lireJson and the schema; the capsule skips these last two and stays
 * text. Calage calls follow a similar path in requeteCalage. Connexion keeps the URLs and key
 * readers under verrou_, builds the Socle client on first use and drops it when its URL or reader
 * changes. Failures surface as exceptions that separate missing configuration, HTTP status and
 * unexpected content.
 */
#include "connexion/client_tavik.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "commun/erreurs.h"
#include "commun/json_borne.h"
#include "commun/utf8.h"
#include "connexion/adresse.h"
#include "connexion/erreurs_connexion.h"
#include "connexion/memoire_protegee.h"
#include "texte/nombre_js.h"

namespace merivo {

using json = nlohmann::json;

namespace {

// These notes end the validation error message and tell the reader which side of the client is to
// be updated.
constexpr const char* noteSnapshot = "le snapshot OpenAPI versionné dans @tavik/client doit être rafraîchi.";
constexpr const char* noteModeles =
    "les modèles de données du serveur ont peut-être changé : le schéma du client doit être ajusté.";

// Une clé portant un retour à la ligne injecterait des en-têtes : elle n'est
// jamais envoyée.
bool cleEnvoyable(const std::string& cle) {
    // Read as unsigned char so that bytes from 0x80 up are not taken for negative values and
    // refused as control characters.
    for (unsigned char c : cle)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// La copie de la clé reçue du lecteur est effacée dès l'en-tête construit.
std::vector<std::string> entetesAutorisation(std::optional<std::string> jeton) {
    // Declared before the early returns so that its destructor wipes the token's buffer on each
    // way out, including the throw on a forbidden character.
    struct Effacer {
        std::optional<std::string>& j;
        ~Effacer() {
            if (j) effacerMemoire(j->data(), j->size());
        }
    } effacer{jeton};
    // No key is not an error here: the request simply leaves without an Authorization header.
    if (!jeton || jeton->empty()) return {};
    if (!cleEnvoyable(*jeton))
        throw TavikClientNonConfigureError("La clé d'accès contient des caractères interdits ; saisissez-la à nouveau.");
    return {"Authorization: Bearer " + *jeton};
}

// Efface les copies de la clé une fois la requête partie.
struct EntetesSecrets {
    // Also receives the caller's other headers in envoyer, so they are wiped along with the key.
    // Being a destructor, the wipe also runs when sending throws.
    std::vector<std::string> entetes;
    ~EntetesSecrets() {
        for (auto& e : entetes) effacerMemoire(e.data(), e.size());
    }
};

std::string requeteLatLon(double lat, double lon) { return "lat=" + texteNombreJs(lat) + "&lon=" + texteNombreJs(lon); }

// Les réponses attendues n'ont que quelques niveaux d'imbrication ; un corps
// bien plus profond est refusé avant d'être lu, car copier ou écrire une
// valeur JSON est récursif et ferait déborder la pile.
constexpr int profondeurMaxJson = 128;

// Rend une valeur « discarded » pour un corps illisible ou trop imbriqué.
json lireJson(const std::string& texte) {
    // The depth is measured on the raw text, before any JSON value exists. Both failures give the
    // same discarded value, which callers must test before use.
    if (!imbricationJsonBornee(texte, profondeurMaxJson)) return json(json::value_t::discarded);
    return json::parse(texte, nullptr, false);
}

// Corps d'une réponse en échec : JSON si possible, sinon le texte (s'il en
// est un : il doit pouvoir traverser le pont), sinon rien.
json corpsErreur(const std::string& corps) {
    // The result is attached to an exception, so this never fails on a bad body: empty gives null,
    // valid JSON is kept, other UTF-8 becomes a JSON string and the rest a fixed phrase.
    if (corps.empty()) return nullptr;
    auto j = lireJson(corps);
    if (!j.is_discarded()) return j;
    if (utf8Valide(corps)) return corps;
    return "(corps non textuel)";
}

}  // namespace

// The table is built once, on first call, and lives until the program ends, so the returned
// reference stays valid. Codes are compared exactly: "ben" is found, "BEN" is not.
const std::map<std::string, std::string, std::less<>>& nomsPays() {
    static const std::map<std::string, std::string, std::less<>> t{
        {"ben", "Bénin"}, {"bfa", "Burkina Faso"}, {"civ", "Côte d'Ivoire"}, {"gin", "Guinée"},
        {"mli", "Mali"},  {"ner", "Niger"},        {"sen", "Sénégal"},       {"tgo", "Togo"},
    };
    return t;
}

bool formatCleAcces(std::string_view cle) {
    // Parcours simple plutôt qu'une expression régulière : std::regex
    // récurse à chaque caractère et fait déborder la pile sur un long texte
    // collé dans le champ de la clé.
    constexpr std::string_view prefixe = "tavik_";
    // The length test comes first and guarantees that begin() + 6 stays inside the text. The
    // shortest accepted key has 26 characters, 6 of prefix and 20 after it.
    return cle.size() >= prefixe.size() + 20 && cle.starts_with(prefixe) &&
           std::all_of(cle.begin() + prefixe.size(), cle.end(), [](unsigned char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
           });
}

json verifierFormatCleAcces(const std::string& cle) {
    if (formatCleAcces(cle)) return json{{"ok", true}};
    return json{{"ok", false}, {"raison", "format_invalide"}};
}

// An unknown code is returned as it came, so a display always has something to show: "ben" gives
// "Bénin", "xyz" gives "xyz".
std::string nomPays(const std::string& code) {
    auto it = nomsPays().find(code);
    return it == nomsPays().end() ? code : it->second;
}

// Accepts an arbitrary JSON value: a non-string, an empty text or a code outside nomsPays gives
// nullopt, not an exception.
std::optional<std::string> validerCodePays(const json& valeur) {
    if (!valeur.is_string()) return std::nullopt;
    auto code = valeur.get<std::string>();
    if (code.empty() || !nomsPays().contains(code)) return std::nullopt;
    return code;
}

ClientSocle::ClientSocle(std::string baseUrl, LecteurJeton lecteurCle, ReglagesHttp reglages)
    : baseUrl_(sansBarresFinales(baseUrl)), lecteurCle_(std::move(lecteurCle)), reglages_(reglages) {}

ReponseHttp ClientSocle::envoyer(const std::string& methode, const std::string& cheminEtRequete,
                                 std::optional<std::string> corps, std::vector<std::string> entetes) const {
    // The reader is called for each request, so the client object holds no key of its own and a
    // new key counts from the next call.
    EntetesSecrets secrets{entetesAutorisation(lecteurCle_ ? lecteurCle_() : std::nullopt)};
    for (auto& e : entetes) secrets.entetes.push_back(std::move(e));
    // The label passed to envoyerHttp leaves out the query: "/v1/series?limit=5" gives
    // "/v1/series". Without a '?', find returns npos and substr keeps the whole path.
    const auto chemin = cheminEtRequete.substr(0, cheminEtRequete.find('?'));
    return envoyerHttp(RequeteHttp{methode, baseUrl_ + cheminEtRequete, secrets.entetes, std::move(corps)}, reglages_,
                       chemin);
}

json ClientSocle::appelerJson(const std::string& chemin, const std::string& requete, bool edition404Nulle,
                              const Schema& schema, const std::string& note) const {
    auto r = envoyer("GET", requete.empty() ? chemin : chemin + "?" + requete);
    // Must come before the status test, which would turn the 404 into an exception. The null
    // returned here does not go through the schema.
    if (edition404Nulle && r.status == 404) return nullptr;
    if (r.status < 200 || r.status > 299)
        throw TavikHttpError("Socle " + chemin + " a échoué (status " + std::to_string(r.status) + ").", r.status,
                             corpsErreur(r.corps), chemin);
    // Stays null for a 204 or an empty body; the schema then decides whether null is acceptable,
    // so an endpoint that must answer something is refused below.
    json corps;
    if (r.status != 204 && !r.corps.empty()) {
        corps = lireJson(r.corps);
        if (corps.is_discarded())
            throw TavikValidationError("La réponse Socle " + chemin + " diverge du schéma attendu — " + note,
                                       "corps illisible : JSON invalide ou trop imbriqué", chemin);
    }
    try {
        return schema.valider(corps);
    } catch (const JsonNonConforme& e) {
        throw TavikValidationError("La réponse Socle " + chemin + " diverge du schéma attendu — " + note, e.what(),
                                   chemin);
    }
}

// The 404 that appelerJson turns into null becomes nullopt, so the caller can tell a missing
// edition from a failed call, which throws.
std::optional<json> ClientSocle::lireEdition() const {
    auto r = appelerJson("/v1/edition", "", true, schemas::reponseEdition(), noteModeles);
    if (r.is_null()) return std::nullopt;
    return r;
}

json ClientSocle::lireSante() const { return appelerJson("/v1/health", "", false, schemas::reponseSante(), noteSnapshot); }

json ClientSocle::resoudreLocalite(double lat, double lon) const {
    return appelerJson("/v1/localites/resolution", requeteLatLon(lat, lon), false, schemas::reponseResolution(),
                       noteModeles);
}

// Gathers the pages into one array and stops at an empty page, when total is reached or after
// limitePages requests, in which case it returns what it has so far. A limit of zero or less sends
// nothing and gives an empty array.
json ClientSocle::listerSeries(const std::vector<std::pair<std::string, std::string>>& filtres, int limitePages) const {
    json toutes = json::array();
    for (int page = 0; page < limitePages; ++page) {
        std::string requete;
        for (auto& [nom, valeur] : filtres) requete += encoderComposantUri(nom) + "=" + encoderComposantUri(valeur) + "&";
        // The offset counts items, not pages: with pages of 100, page 2 starts at 200. Each filter
        // has already added its closing "&".
        requete += "limit=" + std::to_string(taillePageSeries) + "&offset=" + std::to_string(page * taillePageSeries);
        auto p = appelerJson("/v1/series", requete, false, schemas::pageSeries(), noteSnapshot);
        for (auto& s : p["items"]) toutes.push_back(std::move(s));
        // Moving the elements out does not shorten p["items"], so empty() still tells whether the
        // page had any. This test also ends the loop when total announces more than the server
        // delivers.
        if (p["items"].empty() || static_cast<double>(toutes.size()) >= p["total"].get<double>()) break;
    }
    return toutes;
}

std::string ClientSocle::telechargerCapsule(double lat, double lon, bool calage) const {
    const std::string chemin = "/v1/etudes/capsule";
    auto r = envoyer("GET", chemin + "?" + requeteLatLon(lat, lon) + "&calage=" + (calage ? "true" : "false"));
    if (r.status < 200 || r.status > 299)
        throw TavikHttpError("Socle " + chemin + " a échoué (status " + std::to_string(r.status) + ").", r.status,
                             corpsErreur(r.corps), chemin);
    // A successful status is not enough: an empty or non-UTF-8 body is reported as an HTTP error
    // carrying that same status.
    if (r.corps.empty() || !utf8Valide(r.corps))
        throw TavikHttpError("Socle " + chemin + " a renvoyé un corps vide ou non textuel.", r.status,
                             r.corps.empty() ? json(nullptr) : json("(corps non textuel)"), chemin);
    // corps is a member of r, which a plain return would copy; the explicit move hands over a
    // possibly large text without that.
    return std::move(r.corps);
}

namespace {

// Common path of the calage requests. When ancien is given, a body that fails the current schema
// gets a second chance under the older one and is converted to the current form.
json requeteCalage(const ConfigClientCalage& config, const std::string& chemin, const Schema& schema,
                   const ReglagesHttp& reglages, const Schema* ancien = nullptr) {
    EntetesSecrets secrets{entetesAutorisation(config.token)};
    const auto endpoint = chemin;
    auto r = envoyerHttp(RequeteHttp{"GET", sansBarresFinales(config.baseUrl) + chemin, secrets.entetes, std::nullopt},
                         reglages, endpoint);
    if (r.status < 200 || r.status > 299) {
        json payload = lireJson(r.corps);
        if (payload.is_discarded()) payload = nullptr;
        throw TavikHttpError("tavik-calage " + chemin + " a échoué (status " + std::to_string(r.status) + ").",
                             r.status, payload, endpoint);
    }
    // Unlike a Socle call, an empty body is an error here, because it does not parse as JSON.
    json corps = lireJson(r.corps);
    if (corps.is_discarded()) throw ErreurSimple("REPONSE_ILLISIBLE", "Réponse illisible de tavik-calage " + chemin + " : JSON invalide.");
    try {
        return schema.valider(corps);
    } catch (const JsonNonConforme& e) {
        if (ancien) {
            // A second refusal is swallowed so that the error thrown below describes the mismatch
            // with the current schema, the one the server is expected to follow.
            try {
                return convertirCouvertureAncienne(ancien->valider(corps));
            } catch (const JsonNonConforme&) {
            }
        }
        throw TavikValidationError("La réponse tavik-calage " + chemin + " diverge du schéma attendu.", e.what(),
                                   endpoint);
    }
}

}  // namespace

// Expects a value already accepted by the older schema: reading a missing member of a const json
// with [] is undefined behaviour. The result is not checked against the current schema, so a
// change to that schema must be carried over here.
json convertirCouvertureAncienne(const json& a) {
    const std::string ancre = a["ghi"]["ancre"].get<std::string>();
    std::string libelle = ancre;
    // Only an ASCII first letter is raised; a first byte belonging to an accented UTF-8 character
    // is left alone.
    if (!libelle.empty() && libelle[0] >= 'a' && libelle[0] <= 'z') libelle[0] = static_cast<char>(libelle[0] - 'a' + 'A');
    json r;
    r["point"] = a["point"];
    // Code and series are derived from the anchor: "abc" gives "gin_abc", "Abc" and
    // "gin_abc_ghi_esmap_wapp_2021_2023". The country is fixed, and dphi_deg and station are null,
    // as none of them is read from `a`.
    r["ancre"] = {{"code", "gin_" + ancre}, {"libelle", libelle}, {"pays", "Guinée"}, {"dphi_deg", nullptr},
                  {"serie_sol", "gin_" + ancre + "_ghi_esmap_wapp_2021_2023"}, {"station", nullptr}};
    r["ghi"] = {{"ancre", a["ghi"]["ancre"]}, {"residu_median_pct", a["ghi"]["residu_median_pct"]},
                {"residu_p80_pct", a["ghi"]["residu_p80_pct"]}, {"saisons", a["ghi"]["saisons"]}, {"dphi_deg", nullptr}};
    r["dni"] = {{"ancre", a["dni"]["ancre"]}, {"residu_median_pct", a["dni"]["residu_median_pct"]},
                {"residu_p80_pct", a["dni"]["residu_p80_pct"]}, {"dphi_deg", nullptr}};
    r["couvert"] = a["couvert"];
    r["pixel_grille"] = a["pixel_grille"];
    r["version_calage"] = a["version_calage"];
    return r;
}

json requeteCouverture(const ConfigClientCalage& config, double lat, double lon, const ReglagesHttp& reglages) {
    return requeteCalage(config, "/couverture?" + requeteLatLon(lat, lon), schemas::reponseCouverture(), reglages,
                         &schemas::reponseCouvertureAncienne());
}

json requeteDomaine(const ConfigClientCalage& config, const ReglagesHttp& reglages) {
    return requeteCalage(config, "/domaine", schemas::reponseDomaine(), reglages);
}

json requeteReserves(const ConfigClientCalage& config, const ReglagesHttp& reglages) {
    return requeteCalage(config, "/reserves", schemas::reponseReserves(), reglages);
}

// Returns true only on a real change. An identical URL keeps the current client; otherwise the
// next clientSocle call builds a new one, while callers still holding the old shared_ptr can
// finish with it.
bool Connexion::definirUrlSocle(const std::string& url) {
    std::lock_guard v(verrou_);
    if (urlSocle_ == url) return false;
    urlSocle_ = url;
    client_.reset();
    return true;
}

// No client is cached for calage, so there is nothing to drop: the next configCalage call reads
// the new URL.
void Connexion::definirUrlCalage(const std::string& url) {
    std::lock_guard v(verrou_);
    urlCalage_ = url;
}

// The cached client holds its own copy of the old reader, so it must be dropped for the new one to
// be used.
void Connexion::definirLecteurBearerToken(LecteurJeton lecteur) {
    std::lock_guard v(verrou_);
    lecteurBearer_ = std::move(lecteur);
    client_.reset();
}

void Connexion::definirLecteurCalageToken(LecteurJeton lecteur) {
    std::lock_guard v(verrou_);
    lecteurCalage_ = std::move(lecteur);
}

// Returns a copy made under the lock, since a reference could be read while another thread
// replaces the URL.
std::optional<std::string> Connexion::urlSocle() const {
    std::lock_guard v(verrou_);
    return urlSocle_;
}

std::optional<std::string> Connexion::urlCalage() const {
    std::lock_guard v(verrou_);
    return urlCalage_;
}

std::shared_ptr<const ClientSocle> Connexion::clientSocle() const {
    std::lock_guard v(verrou_);
    if (!urlSocle_ || urlSocle_->empty())
        throw TavikClientNonConfigureError("URL Tavik Socle non configurée. Configurez l'URL dans Paramètres.");
    if (!lecteurBearer_)
        throw TavikClientNonConfigureError("Le coffre sécurisé doit être déverrouillé avant toute requête.");
    // Creation happens under the lock, so simultaneous first calls share one client. The
    // shared_ptr keeps it alive for a request in progress even if Connexion drops it meanwhile.
    if (!client_) client_ = std::make_shared<const ClientSocle>(*urlSocle_, lecteurBearer_, reglages_);
    return client_;
}

// URL and reader are copied together under the lock, but the reader is called after its release,
// so a slow key lookup does not block threads that need verrou_. Without a reader the token is
// nullopt and the request carries no key.
ConfigClientCalage Connexion::configCalage() const {
    LecteurJeton lecteur;
    std::string url;
    {
        std::lock_guard v(verrou_);
        if (!urlCalage_ || urlCalage_->empty())
            throw TavikClientNonConfigureError("URL du service de calage non configurée.");
        url = *urlCalage_;
        lecteur = lecteurCalage_;
    }
    return ConfigClientCalage{url, lecteur ? lecteur() : std::nullopt};
}

// The configuration is taken afresh for each call, and the request itself runs without holding the
// lock.
json Connexion::lireCouvertureCalage(double lat, double lon) const {
    return requeteCouverture(configCalage(), lat, lon, reglages_);
}

json Connexion::lireDomaineCalage() const { return requeteDomaine(configCalage(), reglages_); }

json Connexion::lireReservesCalage() const { return requeteReserves(configCalage(), reglages_); }

}  // namespace merivo
