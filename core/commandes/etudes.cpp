// Commandes des fichiers d'étude : dossier d'études, liste, ouverture,
// nouvelle étude et enregistrement. La vue ne passe jamais de chemin libre :
// le dossier vient du sélecteur natif que le cœur ouvre lui-même, une étude
// s'ouvre par un chemin de la liste, contrôlé contre ce dossier.
//
//   etudes.dossier        {}                    → chemin | null
//   etudes.changerDossier {}                    → chemin choisi | null (renoncé)
//   etudes.lister         {}                    → {dossier, etudes: [LigneEtude], invalides: [nomFichier]}
//   etudes.ouvrir         {chemin}              → {module, projection}
//   etudes.nouvelle       {module}              → projection
//   etudes.enregistrer    {module, remplacer?}  → {issue, nom, chemin?, detail?}
//   etudes.afficherDossier {}                   → null (gestionnaire de fichiers du bureau)
//
// `etudes.enregistrer` suit les étapes de l'enregistrement ; son `issue` dit
// où il s'est arrêté, la vue en tire ses notifications :
//   "sansNom"                 nom vide : la vue mène au champ du nom
//   "ressourceEnLecture"      ressource PV encore en lecture
//   "sansDossier"             sélecteur de dossier abandonné
//   "confirmerRemplacement"   la cible est le fichier d'une autre étude : la
//                             vue demande, puis rappelle avec remplacer: true
//   "enregistre"              écrit : chemin, module marqué enregistré, journal
//   "echec"                   écriture refusée ou échouée : detail, journal
// Le partage ne suit pas ici : la page qui a demandé l'enregistrement le
// déclenche elle-même après un "enregistre" (la garde de fermeture, non).
#include <malloc.h>

#include <filesystem>
#include <system_error>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreur_fichier.h"
#include "commun/erreurs.h"
#include "etudes/dossier_etudes.h"
#include "etudes/fichiers_etude.h"
#include "texte/traduction.h"

namespace merivo {

namespace {

// L'étude remplacée (jusqu'à 30 Mo de texte de ressource et ses séries
// dérivées) vient d'être libérée : ses pages retournent au système au lieu
// de rester retenues par l'allocateur jusqu'à la fin du programme.
void rendreMemoireLibre() { ::malloc_trim(0); }

}  // namespace

namespace {

namespace fs = std::filesystem;

std::optional<std::string> lireDossierEtudes(Services& s) {
    const auto v = s.preferences.lire(clePreferenceDossierEtudes);
    if (!v || !v->is_string() || v->get<std::string>().empty()) return std::nullopt;
    return v->get<std::string>();
}

ModuleEtude moduleArgument(const ojson& args) { return *moduleDepuisId(args["module"].get<std::string>()); }

Schema schemaModule() { return Schema::enumeration({"minireseau", "pv-autonome", "pv-champ"}); }

std::string texteEtudes(std::string_view cle, const nlohmann::json& valeurs = nlohmann::json::object()) {
    return Traducteur(catalogueFr(), "etudes")(cle, valeurs);
}

// Ce qu'un module tient au moment d'enregistrer, pris d'un seul coup : ce
// qui est écrit et l'empreinte qui sera marquée enregistrée sont du même état.
struct Instantane {
    std::string nom;  // rogné
    bool ressourceEnLecture = false;
    std::function<std::string(const std::string& chemin)> ecrire;  // rend le chemin écrit
    std::string empreinte;
    std::function<std::string(const std::optional<std::string>& dossier)> cible;
};

template <class Saisie>
Instantane instantanePv(ModuleEtude module, std::pair<Saisie, bool> tenue) {
    auto& saisie = tenue.first;
    Instantane i;
    i.nom = nomEtudeRogne(saisie.site.nom);
    i.empreinte = serialiserStable(pv::versJson(saisie));
    // Seule une lecture en cours fait attendre : un point dont la lecture a
    // échoué s'enregistre, et sa ressource sera relue à la réouverture.
    i.ressourceEnLecture = tenue.second;
    saisie.site.nom = i.nom;
    i.cible = [module, nom = i.nom](const std::optional<std::string>& d) { return cheminEtudePv(d, module, nom); };
    i.ecrire = [s = std::move(saisie)](const std::string& chemin) {
        ecrireFichierEtudePv(chemin, SaisiePv(s), instantIso(std::chrono::system_clock::now()));
        return chemin;
    };
    return i;
}

Instantane instantane(Services& s, ModuleEtude module) {
    if (module == ModuleEtude::pvAutonome) return instantanePv(module, s.etudes.pvAutonome().saisieEtLecture());
    if (module == ModuleEtude::pvChamp) return instantanePv(module, s.etudes.pvChamp().saisieEtLecture());
    auto memoire = s.etudes.minireseau().lireMemoireMinireseau();
    Instantane i;
    i.empreinte = signatureMemoire(memoire);
    if (!memoire.surface) return i;
    i.nom = nomEtudeRogne(memoire.surface->site.nom);
    i.cible = [nom = i.nom](const std::optional<std::string>& d) { return cheminEtudeMinireseau(d, nom); };
    i.ecrire = [etude = std::move(*memoire.surface), rapport = std::move(memoire.etatRapport)](const std::string& chemin) {
        ecrireFichierEtudeMinireseau(chemin, etude, rapport, instantIso(std::chrono::system_clock::now()));
        return chemin;
    };
    return i;
}

ojson issue(std::string_view nom, const std::string& etude) { return ojson{{"issue", nom}, {"nom", etude}}; }

// La phrase française de l'échec : celle de l'erreur du domaine, ou, pour
// un échec du disque, le fichier et la cause (« nom de fichier trop long »),
// jamais le texte anglais du système.
std::string messageErreur(const std::exception& e) { return phraseErreurSysteme(e).value_or(e.what()); }

ojson enregistrer(Services& s, ModuleEtude module, bool remplacer) {
    auto inst = instantane(s, module);
    if (inst.nom.empty()) return issue("sansNom", "");
    if (inst.ressourceEnLecture) return issue("ressourceEnLecture", inst.nom);
    try {
        auto dossier = lireDossierEtudes(s);
        if (!dossier) {
            dossier = choisirDossierEtudes(s);
            if (!dossier) return issue("sansDossier", inst.nom);
        }
        const auto cible = inst.cible(dossier);
        // Une autre étude enregistrée sous ce nom : la personne décide.
        if (!remplacer && s.suivi.cheminEtude(module) != cible && fichierDansDossier(*dossier, cible))
            return issue("confirmerRemplacement", inst.nom);
        // L'écriture va au chemin approuvé ; le suivi garde la cible telle que
        // la liste du dossier l'écrit, à laquelle la prochaine cible se compare.
        const auto approuve = s.confinement.verifier(OperationFichier::EcrireTexte, cible);
        inst.ecrire(approuve.string());
        const auto& ecrit = cible;
        s.suivi.definirCheminEtude(module, ecrit);
        s.suivi.marquerEnregistre(module, inst.empreinte);
        s.journal.ajouter(NiveauJournal::succes, "Étude", texteEtudes("parcours.etude_enregistree", {{"nom", inst.nom}}),
                          ecrit);
        auto r = issue("enregistre", inst.nom);
        r["chemin"] = ecrit;
        return r;
    } catch (const std::exception& e) {
        const auto detail = messageErreur(e);
        s.journal.ajouter(NiveauJournal::erreur, "Étude", texteEtudes("parcours.etude_enregistrement_echec"), detail);
        auto r = issue("echec", inst.nom);
        r["detail"] = detail;
        return r;
    }
}

// Le chemin d'une ligne de la liste, tel que la liste l'écrit : le dossier
// d'études joint au nom d'une entrée que examinerEntreeEtude accepte — la
// même règle que la liste, rien d'autre. Rend le fichier à lire.
EntreeEtude entreeOuvrable(Services& s, const std::string& chemin) {
    const auto dossier = lireDossierEtudes(s);
    if (!dossier) throw ErreurEtude("DOSSIER_NON_CONFIGURE", "Aucun dossier d'etudes configure.");
    const auto nom = fs::path(chemin).filename().string();
    std::error_code ec;
    const auto canonique = fs::canonical(*dossier, ec);
    if (ec || nom.empty() || joindreChemin(*dossier, nom) != chemin)
        throw ErreurAcces("CHEMIN_REFUSE", "Accès refusé : « " + chemin + " » n'est pas une étude du dossier d'études.");
    auto examen = examinerEntreeEtude(canonique, nom);
    if (auto* refus = std::get_if<std::string>(&examen)) throw ErreurAcces("CHEMIN_REFUSE", *refus);
    auto entree = std::get<EntreeEtude>(std::move(examen));
    // Second garde : le fichier lu reste sous le dossier d'études confiné.
    entree.fichier = s.confinement.verifier(OperationFichier::LireTexte, entree.fichier);
    return entree;
}

}  // namespace

std::optional<std::string> choisirDossierEtudes(Services& s) {
    if (!s.dialogues) throw ErreurSimple("DIALOGUE_INDISPONIBLE", "Aucun sélecteur de dossier n'est disponible.");
    DemandeDialogue d;
    d.nature = NatureDialogue::Dossier;
    d.titre = Traducteur(catalogueFr(), "accueil")("etudes.choisir_dossier");
    const auto choisi = s.dialogues->demander(d);
    if (!choisi) return std::nullopt;
    const auto chemin = choisi->string();
    // Le magasin prévient ses écouteurs : le confinement suit, la vue
    // invalide ses requêtes « etudes ».
    s.preferences.definir(clePreferenceDossierEtudes, chemin);
    return chemin;
}

void enregistrerCommandesEtudes(TableCommandes& table, Services&) {
    using namespace champs;
    auto& t = table;
    t.enregistrer("etudes.dossier", sansArguments(), [](const ojson&, Services& s) -> ojson {
        const auto d = lireDossierEtudes(s);
        return d ? ojson(*d) : ojson(nullptr);
    });
    t.enregistrer("etudes.changerDossier", sansArguments(), [](const ojson&, Services& s) -> ojson {
        const auto d = choisirDossierEtudes(s);
        return d ? ojson(*d) : ojson(nullptr);
    });
    t.enregistrer("etudes.lister", sansArguments(), [](const ojson&, Services& s) -> ojson {
        const auto dossier = lireDossierEtudes(s);
        if (!dossier) throw ErreurEtude("DOSSIER_NON_CONFIGURE", "Aucun dossier d'etudes configure.");
        ListeEtudes liste;
        try {
            s.confinement.verifier(OperationFichier::Lister, *dossier);
            auto minireseau = s.dossierEtudes.listerEtudesMinireseau(*dossier);
            auto pv = s.dossierEtudes.listerEtudesPv(*dossier);
            liste = fusionnerListesEtudes(std::move(minireseau), std::move(pv));
        } catch (const fs::filesystem_error& e) {
            throw ErreurSimple("DOSSIER_ILLISIBLE", phraseErreurFichier(ActeFichier::Lister, *dossier, causeErreurFichier(e.code(), ActeFichier::Lister)));
        }
        ojson etudes = ojson::array();
        for (const auto& l : liste.etudes) etudes.push_back(versJson(l));
        return ojson{{"dossier", *dossier}, {"etudes", std::move(etudes)}, {"invalides", liste.invalides}};
    });
    t.enregistrer("etudes.ouvrir", Schema::objetStrict({requis("chemin", Schema::texteNonVide())}),
                  [](const ojson& args, Services& s) -> ojson {
                      const auto entree = entreeOuvrable(s, args["chemin"].get<std::string>());
                      auto module = entree.module;
                      const auto& chemin = entree.fichier;
                      ojson projection;
                      if (module == ModuleEtude::minireseau) {
                          auto f = lireEtudeMinireseau(chemin);
                          projection = s.etudes.minireseau().ouvrir(std::move(f.surface), std::move(f.rapport));
                      } else {
                          auto f = lireEtudePv(chemin);
                          module = f.module;
                          if (auto* a = std::get_if<pv::SaisiePvAutonome>(&f.saisie))
                              projection = s.etudes.pvAutonome().ouvrir(std::move(*a));
                          else
                              projection = s.etudes.pvChamp().ouvrir(std::get<pv::SaisiePvChamp>(std::move(f.saisie)));
                      }
                      // Le chemin tel que la liste le montre : l'enregistrement suivant
                      // le compare à sa cible sans rien demander.
                      s.suivi.definirCheminEtude(module, args["chemin"].get<std::string>());
                      rendreMemoireLibre();
                      return ojson{{"module", idModule(module)}, {"projection", std::move(projection)}};
                  });
    t.enregistrer("etudes.nouvelle", Schema::objetStrict({requis("module", schemaModule())}),
                  [](const ojson& args, Services& s) -> ojson {
                      ojson projection;
                      switch (moduleArgument(args)) {
                          case ModuleEtude::minireseau: projection = s.etudes.minireseau().nouvelle(); break;
                          case ModuleEtude::pvAutonome: projection = s.etudes.pvAutonome().nouvelle(); break;
                          case ModuleEtude::pvChamp: projection = s.etudes.pvChamp().nouvelle(); break;
                      }
                      rendreMemoireLibre();
                      return projection;
                  });
    t.enregistrer("etudes.enregistrer",
                  Schema::objetStrict({requis("module", schemaModule()), facultatif("remplacer", Schema::booleen())}),
                  [](const ojson& args, Services& s) -> ojson {
                      // Un enregistrement à la fois : deux écritures du même module
                      // se suivent au lieu de se croiser sur le même fichier.
                      std::lock_guard l(s.verrouEnregistrement);
                      return enregistrer(s, moduleArgument(args), args.value("remplacer", false));
                  });
    t.enregistrer("etudes.afficherDossier", sansArguments(), [](const ojson&, Services& s) -> ojson {
        const auto dossier = lireDossierEtudes(s);
        if (!dossier) throw ErreurEtude("DOSSIER_NON_CONFIGURE", "Aucun dossier d'etudes configure.");
        if (!s.afficherDansExplorateur) throw ErreurSimple("EXPLORATEUR_INDISPONIBLE", "Aucun gestionnaire de fichiers n'est disponible.");
        s.afficherDansExplorateur({*dossier});
        return nullptr;
    });
}

}  // namespace merivo
