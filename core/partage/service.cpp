#include "partage/service.h"

#include <chrono>
#include <ctime>
#include <set>

#include "commun/erreurs.h"
#include "commun/journal.h"
#include "connexion/coffre.h"
#include "connexion/memoire_protegee.h"
#include "texte/traduction.h"

namespace merivo {

using ojson = nlohmann::ordered_json;

namespace {

constexpr const char* sourceJournal = "Partage";

std::string texte(std::string_view cle, const nlohmann::json& options = nlohmann::json::object()) {
    static const Traducteur t(catalogueFr());
    return t(cle, options);
}

}  // namespace

std::string mettreDeCoteFileIllisible(Coffre& coffre, std::string_view brut,
                                      std::chrono::system_clock::time_point instant) {
    const std::string prefixe = std::string(enregistrementContributions) + ".illisible-";
    // La même file déjà gardée à part : la copier encore ne garderait rien de
    // plus, et chaque copie d'une grosse file remplirait le coffre.
    for (const auto& nom : coffre.nomsCommencantPar(prefixe)) {
        const CopieSecrete copie(coffre.lireStrict(nom));
        if (copie.valeur == brut) {
            coffre.ecrire(enregistrementContributions, texteFileContributions({}));
            return nom;
        }
    }
    // Un nom libre : l'instant UTC, suivi d'un rang si une autre file a déjà
    // été mise de côté dans la même seconde (aucune copie n'en écrase une autre).
    const auto t = std::chrono::system_clock::to_time_t(instant);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char texteInstant[32];
    std::strftime(texteInstant, sizeof texteInstant, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = prefixe + texteInstant;
    std::string nom = base;
    for (int rang = 2; coffre.present(nom); ++rang) nom = base + "-" + std::to_string(rang);
    // La copie et la file neuve en une seule écriture : le coffre ne tient
    // jamais la file illisible en double, et une écriture interrompue la
    // laisse à sa place d'origine.
    const std::string vide = texteFileContributions({});
    coffre.ecrireEnsemble({{nom, brut}, {enregistrementContributions, vide}});
    return nom;
}

ServicePartage::ServicePartage(Coffre& coffre, Journal& journal, LecteurUrl urlSocle,
                               std::chrono::milliseconds intervalle)
    : coffre_(coffre), journal_(journal), urlSocle_(std::move(urlSocle)), intervalle_(intervalle) {
    // Un coffre déjà ouvert (services reconstruits pendant l'exécution) est
    // chargé tout de suite.
    charger();
    dernierEtat_ = etat();
    fil_ = std::jthread([this](std::stop_token arret) { boucle(arret); });
}

ServicePartage::~ServicePartage() {
    fil_.request_stop();
    signal_.notify_all();
}

ojson ServicePartage::etat() const {
    std::lock_guard v(verrou_);
    return ojson{{"avisLu", !chargee_ || avisLu_},
                 {"chargee", chargee_},
                 {"illisible", illisible_},
                 {"enAttente", file_.size()}};
}

FileContributions ServicePartage::file() const {
    std::lock_guard v(verrou_);
    return file_;
}

void ServicePartage::ecouter(Ecouteur ecouteur) {
    std::lock_guard v(verrouEcouteurs_);
    ecouteurs_.push_back(std::move(ecouteur));
}

void ServicePartage::prevenir() {
    const auto e = etat();
    std::lock_guard v(verrouEcouteurs_);
    // Seul un changement part vers la vue : un coffre relu sans rien de neuf
    // ne pousse pas d'événement.
    if (e == dernierEtat_) return;
    dernierEtat_ = e;
    for (const auto& f : ecouteurs_) f(e);
}

bool ServicePartage::peutLivrer() const {
    return chargee_ && avisLu_ && coffre_.deverrouille() && coffre_.present(enregistrementCleAcces);
}

// Lecture des deux enregistrements dans le fil de l'appelant (le coffre les
// tient en mémoire) : l'état qui en sort suit le changement qui l'a causé.
void ServicePartage::conditionsChangees() {
    charger();
    signal_.notify_all();
}

void ServicePartage::lireAvis() {
    coffre_.ecrire(enregistrementAvisPartage, valeurAvisLu);
    {
        std::lock_guard v(verrou_);
        avisLu_ = true;
        // L'avis lu est l'une des conditions : le calendrier repart.
        tourneeDemandee_ = reprogrammer_ = true;
    }
    signal_.notify_all();
    prevenir();
}

void ServicePartage::enregistrerFile() {
    std::lock_guard e(ecriture_);
    std::string texteFile;
    {
        std::lock_guard v(verrou_);
        // Le coffre a été fermé (la file oubliée) ou la file enregistrée est
        // illisible : rien ne doit remplacer ce que le coffre tient.
        if (!chargee_) throw ErreurSimple("COFFRE_VERROUILLE", "Coffre non déverrouillé.");
        texteFile = texteFileContributions(file_);
    }
    coffre_.ecrire(enregistrementContributions, texteFile);
}

void ServicePartage::partager(const std::string& uid, std::optional<ojson> demande) {
    {
        std::unique_lock v(verrou_);
        if (!chargee_) {
            const bool illisible = illisible_;
            v.unlock();
            if (illisible)
                journal_.ajouter(NiveauJournal::erreur, sourceJournal, texte("partage.journal_non_mise_en_file"));
            return;
        }
        ContributionEnAttente c;
        if (demande) {
            c.action = ContributionEnAttente::Action::deposer;
            c.demande = std::move(*demande);
        }
        file_ = avecContribution(std::move(file_), uid, std::move(c));
    }
    prevenir();
    enregistrerFile();
    {
        std::lock_guard v(verrou_);
        tourneeDemandee_ = true;
    }
    signal_.notify_all();
}

void ServicePartage::attendreRepos() {
    std::unique_lock v(verrou_);
    signal_.wait(v, [this] { return !tourneeDemandee_ && !occupe_; });
}

void ServicePartage::boucle(std::stop_token arret) {
    std::unique_lock v(verrou_);
    while (!arret.stop_requested()) {
        const auto demande = [this] { return tourneeDemandee_; };
        // Sans échéance (coffre fermé), une attente sans délai : une échéance
        // « jamais » ne se convertit pas sûrement en délai de l'horloge.
        const bool travail = echeance_ == std::chrono::steady_clock::time_point::max()
                                 ? signal_.wait(v, arret, demande)
                                 : signal_.wait_until(v, arret, echeance_, demande);
        if (arret.stop_requested()) break;
        const auto maintenant = std::chrono::steady_clock::now();
        if (!travail && maintenant < echeance_) continue;
        occupe_ = true;
        const bool aEcheance = !tourneeDemandee_;
        tourneeDemandee_ = false;
        if (reprogrammer_ || aEcheance) {
            reprogrammer_ = false;
            echeance_ = maintenant + intervalle_;
        }
        v.unlock();
        tournee();
        v.lock();
        occupe_ = false;
        signal_.notify_all();
    }
}

void ServicePartage::charger() {
    if (!coffre_.deverrouille()) {
        // La file est oubliée en mémoire ; l'enregistrement reste tel quel.
        {
            std::lock_guard v(verrou_);
            file_.clear();
            chargee_ = illisible_ = avisLu_ = false;
            echeance_ = std::chrono::steady_clock::time_point::max();
        }
        prevenir();
        return;
    }
    std::optional<Resultat<FileContributions>> lue;
    std::optional<std::string> avis;
    // Une file illisible bloquerait le partage pour de bon : elle est mise de
    // côté dans le coffre, sous un nom à elle, et une file neuve prend sa
    // place, une fois pour toutes. Rien n'est perdu (la copie garde chaque
    // octet) et le partage reprend. Si le coffre refuse l'écriture, la file
    // reste telle quelle et non chargée.
    std::optional<std::string> miseDeCote;
    try {
        const CopieSecrete brut(coffre_.lireStrict(enregistrementContributions));
        lue = lireFileContributions(brut.valeur);
        avis = coffre_.lireStrict(enregistrementAvisPartage);
        if (lue->echoue() && brut.valeur) {
            // Sous le verrou des écritures de la file : un autre chargement ne
            // peut pas la mettre de côté en même temps, ni une demande l'écrire.
            std::lock_guard e(ecriture_);
            bool dejaChargee;
            {
                std::lock_guard v(verrou_);
                dejaChargee = chargee_;
            }
            const CopieSecrete encore(coffre_.lireStrict(enregistrementContributions));
            if (!dejaChargee && encore.valeur == brut.valeur) {
                try {
                    miseDeCote = mettreDeCoteFileIllisible(coffre_, *brut.valeur, std::chrono::system_clock::now());
                } catch (const ErreurDomaine&) {
                }
            }
        }
    } catch (const ErreurDomaine&) {
        return;  // refermé entre-temps : le changement de phase suivant le dira
    }
    bool signaler = false;
    {
        std::lock_guard v(verrou_);
        // L'avis lu pendant la lecture ne redevient pas « non lu » (la
        // fermeture du coffre l'a remis à faux). Une file déjà chargée garde
        // ce qu'elle tient (demandes faites depuis) : seule la clé ou
        // l'adresse a changé.
        avisLu_ = avisLu_ || avis == std::string(valeurAvisLu);
        if (!chargee_) {
            if (lue->reussi()) {
                file_ = std::move(lue->valeur());
                chargee_ = true;
                illisible_ = false;
            } else if (miseDeCote) {
                file_.clear();
                chargee_ = true;
                illisible_ = false;
            } else {
                signaler = !illisible_;
                illisible_ = true;
            }
        }
        tourneeDemandee_ = reprogrammer_ = true;
    }
    if (miseDeCote)
        journal_.ajouter(NiveauJournal::erreur, sourceJournal,
                         texte("partage.journal_file_mise_de_cote", {{"nom", *miseDeCote}}), lue->message());
    if (signaler)
        journal_.ajouter(NiveauJournal::erreur, sourceJournal, texte("partage.journal_file_illisible"), lue->message());
    prevenir();
}

void ServicePartage::tournee() {
    FileContributions depart;
    {
        std::lock_guard v(verrou_);
        if (!peutLivrer() || file_.empty()) return;
        depart = file_;
    }
    int partagees = 0, retirees = 0, refusees = 0;
    try {
        const std::string url = urlSocle_();
        const CopieSecrete cle(coffre_.lire(enregistrementCleAcces));
        if (!cle.valeur) return;
        const auto reste = viderFileContributions(depart, [&](const EntreeFile& entree) {
            const auto r = envoyerContribution(url, *cle.valeur, entree);
            if (r == ResultatEnvoi::fait)
                ++(entree.contribution.action == ContributionEnAttente::Action::deposer ? partagees : retirees);
            else if (r == ResultatEnvoi::abandonner)
                ++refusees;
            return r;
        });
        {
            std::lock_guard v(verrou_);
            if (!chargee_) throw ErreurSimple("COFFRE_VERROUILLE", "Coffre non déverrouillé.");
            // Une entrée reste si la tournée ne l'a pas livrée, ou si elle a
            // été remplacée pendant la tournée (une autre identité que celle
            // qui est partie) : une demande plus récente n'est jamais perdue.
            std::set<std::string> restants;
            for (const auto& e : reste) restants.insert(e.uid);
            FileContributions nouvelle;
            for (const auto& e : file_) {
                const auto partie = std::find_if(depart.begin(), depart.end(), [&](const EntreeFile& d) {
                    return d.uid == e.uid && d.contribution.identite == e.contribution.identite;
                });
                if (restants.contains(e.uid) || partie == depart.end()) nouvelle.push_back(e);
            }
            file_ = std::move(nouvelle);
        }
        prevenir();
        enregistrerFile();
        if (partagees)
            journal_.ajouter(NiveauJournal::succes, sourceJournal, texte("partage.journal_envoyees", {{"count", partagees}}));
        if (retirees)
            journal_.ajouter(NiveauJournal::succes, sourceJournal, texte("partage.journal_retirees", {{"count", retirees}}));
        if (refusees)
            journal_.ajouter(NiveauJournal::erreur, sourceJournal, texte("partage.journal_refusees", {{"count", refusees}}));
    } catch (const std::exception& e) {
        journal_.ajouter(NiveauJournal::erreur, sourceJournal, texte("partage.journal_echec"), std::string(e.what()));
    }
}

}  // namespace merivo
