// Commandes de l'atelier de rapport. Le cœur tient l'état du rapport avec
// l'étude du module demandé : celui du mini-réseau part avec l'étude dans son
// fichier ; ceux des deux études PV sont rebâtis depuis l'étude à chaque
// ouverture de l'atelier et ne sont jamais enregistrés. La vue montre la liste
// des sections, envoie une édition à la fois et demande aperçus et export.
//
// Toutes prennent `module` ("minireseau" quand il manque, "pv-autonome",
// "pv-champ") :
//   rapport.ouvrir     {module?}                → projection (mini-réseau : état initial, ou le gardé rangé
//                                                  sous les sections actuelles ; PV : rapport neuf de l'étude)
//   rapport.etat       {module?}                → projection
//   rapport.operation  {module?, nom, id?, pas?, ids?, cible?, titre?, contenu?, mode?, apres?, miseEnPage?}
//                                               → projection (+ `nouvelle` : id du bloc ajouté)
//   rapport.section    {module?, cle}           → {typ} : texte actuel d'une section générée (null sans résultat frais)
//   rapport.apercu     {module?}                → {pages: [{id, empreinte}…]} | {erreur} | {remplacee: true}
//                                                  (le SVG d'une page : merivo://app/apercu/<id>)
//   rapport.exporter   {module?}                → {chemin} | {annule: true} ; échec : erreur + journal
//   rapport.insererImage {module?, apres?}      → projection + nouvelle | {annule: true} ; échec : erreur + journal
//
// Projection : {briques, miseEnPage, images: [{nom}], nomEtude, avecResultat}.
// Les octets des images restent dans le cœur.
//
// Le rapport du mini-réseau ne lit le résultat que s'il est frais pour
// l'étude actuelle : sinon les sections « auto » disparaissent et aucune
// figure n'est produite. Les rapports PV n'ont que des briques figées.
#include <ctime>
#include <fstream>
#include <iterator>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "etudes/entrees_etude.h"
#include "rapports/compilation.h"
#include "rapports/images.h"
#include "rapports/minireseau.h"
#include "rapports/operations.h"
#include "rapports/pv.h"
#include "texte/traduction.h"

namespace merivo {

namespace {

using namespace rapports;

// Le module dont l'atelier édite le rapport.
enum class ModuleRapport { minireseau, pvAutonome, pvChamp };

ModuleRapport moduleDe(const json& args) {
    if (!args.contains("module")) return ModuleRapport::minireseau;
    const auto m = args["module"].get<std::string>();
    return m == "pv-autonome" ? ModuleRapport::pvAutonome : m == "pv-champ" ? ModuleRapport::pvChamp : ModuleRapport::minireseau;
}

// L'étude et son résultat frais (mini-réseau seulement), copiés d'un coup
// sous le verrou de l'étude, avec l'état du rapport.
struct Instantane {
    std::optional<EtudeMinireseau> surface;
    std::optional<ResultatRange> range;
    EtatRapport etat;
};

EtatRapport etatDe(const std::optional<nlohmann::ordered_json>& j) {
    return j ? lireEtatRapport(nlohmann::json(*j)) : etatRapportInitial();
}

// Un rapport PV n'existe qu'une fois ouvert : sans lui, l'atelier n'a rien
// d'autre à montrer qu'un rapport vide.
EtatRapport etatPvDe(const std::optional<nlohmann::ordered_json>& j) { return j ? lireEtatRapport(nlohmann::json(*j)) : EtatRapport{}; }

EtatRapport etatTenu(ModuleRapport m, Services& s) {
    switch (m) {
    case ModuleRapport::pvAutonome: return etatPvDe(s.etudes.pvAutonome().etatRapport());
    case ModuleRapport::pvChamp: return etatPvDe(s.etudes.pvChamp().etatRapport());
    default: return etatDe(s.etudes.minireseau().memoire().etatRapport);
    }
}

Instantane instantane(ModuleRapport module, Services& s) {
    Instantane i;
    if (module != ModuleRapport::minireseau) {
        i.etat = etatTenu(module, s);
        return i;
    }
    auto m = s.etudes.minireseau().memoire();
    i.surface = std::move(m.surface);
    if (i.surface && m.resultatRange &&
        fraicheurResultat(m.resultatRange->empreinte, *i.surface) == FraicheurResultat::frais)
        i.range = std::move(m.resultatRange);
    i.etat = etatDe(m.etatRapport);
    return i;
}

json projection(const EtatRapport& e, ModuleRapport module, Services& s) {
    auto p = json(jsonEtatRapport(e));
    json images = json::array();
    for (const auto& im : e.images) images.push_back({{"nom", im.nom}});
    p["images"] = std::move(images);
    if (module == ModuleRapport::minireseau) {
        const auto m = s.etudes.minireseau().memoire();
        p["nomEtude"] = m.surface ? m.surface->site.nom : "";
        p["avecResultat"] = m.surface && m.resultatRange &&
                            fraicheurResultat(m.resultatRange->empreinte, *m.surface) == FraicheurResultat::frais;
    } else {
        const auto nom = module == ModuleRapport::pvAutonome ? s.etudes.pvAutonome().saisie().site.nom
                                                              : s.etudes.pvChamp().saisie().site.nom;
        p["nomEtude"] = nom;
        p["avecResultat"] = false;
    }
    p["preambuleGenere"] = preambuleGenere(e.miseEnPage);
    return p;
}

// Applique une édition à l'état tenu par l'étude et rend la projection.
json editer(ModuleRapport module, Services& s, const std::function<EtatRapport(const EtatRapport&)>& f) {
    EtatRapport apres;
    switch (module) {
    case ModuleRapport::pvAutonome:
        s.etudes.pvAutonome().modifierEtatRapport([&](const std::optional<nlohmann::ordered_json>& avant) {
            apres = f(etatPvDe(avant));
            return jsonEtatRapport(apres);
        });
        break;
    case ModuleRapport::pvChamp:
        s.etudes.pvChamp().modifierEtatRapport([&](const std::optional<nlohmann::ordered_json>& avant) {
            apres = f(etatPvDe(avant));
            return jsonEtatRapport(apres);
        });
        break;
    default:
        s.etudes.minireseau().modifierEtatRapport([&](const std::optional<nlohmann::ordered_json>& avant) {
            apres = f(etatDe(avant));
            return jsonEtatRapport(apres);
        });
    }
    return projection(apres, module, s);
}

// La date du jour, en toutes lettres, à l'heure du poste.
std::string dateDuJour() {
    const std::time_t maintenant = std::time(nullptr);
    std::tm local{};
    localtime_r(&maintenant, &local);
    return dateLongueFr(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Le rapport PV neuf de l'étude telle qu'elle est : l'installation autonome
// avec sa simulation quand elle est fraîche (ou le motif de son refus), le
// champ avec sa conception. Sans dimensionnement ni conception, pas de rapport.
EtatRapport rapportPvNeuf(ModuleRapport module, Services& s) {
    if (module == ModuleRapport::pvAutonome) {
        const auto i = s.etudes.pvAutonome().instantaneRapport();
        const auto e = entreeRapportPvAutonome(i.saisie, i.simulation.get(), i.refus, dateDuJour());
        if (!e)
            throw ErreurSimple("RAPPORT_IMPOSSIBLE", "Pas de rapport sans dimensionnement : posez le point et listez au moins un appareil.");
        return etatRapportPvAutonome(*e);
    }
    const auto e = entreeRapportPvChamp(s.etudes.pvChamp().instantaneRapport().saisie, dateDuJour());
    if (!e) throw ErreurSimple("RAPPORT_IMPOSSIBLE", "Pas de rapport sans conception du champ : la puissance du module doit être positive.");
    return etatRapportPvChamp(*e);
}

// Le nom d'où vient celui du PDF : le nom du site pour le mini-réseau (même
// vide), celui de l'étude ou « installation-autonome » pour l'installation
// autonome, toujours « dimensionnement-pv » pour le champ.
std::string nomFichierRapport(ModuleRapport module, const Instantane& i, Services& s) {
    switch (module) {
    case ModuleRapport::pvAutonome: return nomFichierRapportPvAutonome(s.etudes.pvAutonome().saisie());
    case ModuleRapport::pvChamp: return std::string(nomFichierRapportPvChamp);
    default: return i.surface ? i.surface->site.nom : "etude";
    }
}

std::string texte(const json& args, const char* nom) {
    if (!args.contains(nom) || !args[nom].is_string())
        throw ErreurEntree("ARGUMENTS_INVALIDES", std::string("Argument manquant : args.") + nom + ".",
                           nlohmann::json{{"chemin", std::string("args.") + nom}});
    return args[nom].get<std::string>();
}

std::optional<std::string> texteFacultatif(const json& args, const char* nom) {
    if (!args.contains(nom) || !args[nom].is_string()) return std::nullopt;
    return args[nom].get<std::string>();
}

ChangementsMiseEnPage changements(const json& m) {
    ChangementsMiseEnPage c;
    if (m.contains("format")) c.format = m["format"].get<std::string>();
    const auto nombre = [&](const char* nom) -> std::optional<std::optional<double>> {
        if (!m.contains(nom)) return std::nullopt;
        if (m[nom].is_null()) return std::optional<double>{};
        return std::optional<double>{m[nom].get<double>()};
    };
    c.margeCm = nombre("margeCm");
    c.taillePt = nombre("taillePt");
    if (m.contains("entete")) c.entete = m["entete"].get<std::string>();
    if (m.contains("pied")) c.pied = m["pied"].get<std::string>();
    if (m.contains("preambuleTypst"))
        c.preambuleTypst = m["preambuleTypst"].is_null() ? std::optional<std::string>{} : m["preambuleTypst"].get<std::string>();
    return c;
}

const Traducteur& etudes() {
    static const Traducteur t(catalogueFr(), "etudes");
    return t;
}

}  // namespace

void enregistrerCommandesRapport(TableCommandes& table, Services&) {
    using namespace champs;
    const auto module = facultatif("module", Schema::enumeration({"minireseau", "pv-autonome", "pv-champ"}));
    const auto seul = Schema::objetStrict({module});
    // Une étude de mini-réseau sans rapport s'ouvre sur l'état initial sans le
    // garder : ouvrir l'atelier ne marque pas l'étude modifiée, la première
    // édition le fera. Une étude PV reçoit à chaque ouverture le rapport de ce
    // qu'elle est maintenant ; les éditions d'avant sont oubliées.
    table.enregistrer("rapport.ouvrir", seul, [](const json& a, Services& s) {
        // Le compilateur se prépare pendant que l'atelier s'affiche : le
        // premier aperçu, demandé 400 ms plus tard, le trouve prêt.
        s.rapports.prechauffer();
        const auto m = moduleDe(a);
        if (m != ModuleRapport::minireseau) {
            auto neuf = rapportPvNeuf(m, s);
            return editer(m, s, [&](const EtatRapport&) { return neuf; });
        }
        if (!s.etudes.minireseau().memoire().etatRapport) return projection(etatRapportInitial(), m, s);
        return editer(m, s, [](const EtatRapport& e) { return migrerEtatRapport(e).value_or(e); });
    });
    table.enregistrer("rapport.etat", seul, [](const json& a, Services& s) {
        const auto m = moduleDe(a);
        return projection(etatTenu(m, s), m, s);
    });

    table.enregistrer(
        "rapport.operation",
        Schema::objetStrict(
            {module, requis("nom", Schema::enumeration({"basculer", "deplacer", "reordonner", "deposer", "renommer", "figer",
                                                "editerSection", "regenerer", "ajouterBloc", "supprimer", "miseEnPage",
                                                "passerAvance"})),
             facultatif("id", Schema::texte()), facultatif("pas", Schema::entier(-1, 1)),
             facultatif("ids", Schema::liste(Schema::texte())), facultatif("cible", Schema::texte()),
             facultatif("titre", Schema::texte()), facultatif("contenu", Schema::texte()),
             facultatif("mode", Schema::enumeration({"simple", "typst"})), facultatif("apres", Schema::texte().ouNull()),
             facultatif("miseEnPage",
                        Schema::objetStrict({facultatif("format", Schema::enumeration({"a4", "us-letter"})),
                                             facultatif("margeCm", Schema::nombre().ouNull()),
                                             facultatif("taillePt", Schema::nombre().ouNull()),
                                             facultatif("entete", Schema::texte()), facultatif("pied", Schema::texte()),
                                             facultatif("preambuleTypst", Schema::texte().ouNull())}))}),
        [](const json& a, Services& s) {
            const auto m = moduleDe(a);
            const auto nom = a["nom"].get<std::string>();
            if (nom == "basculer") return editer(m, s, [&](const EtatRapport& e) { return basculerBrique(e, texte(a, "id")); });
            if (nom == "deplacer")
                return editer(m, s, [&](const EtatRapport& e) {
                    return deplacerBrique(e, texte(a, "id"), a.contains("pas") ? a["pas"].get<int>() : 0);
                });
            if (nom == "reordonner") {
                const auto ids = a.contains("ids") ? a["ids"].get<std::vector<std::string>>() : std::vector<std::string>{};
                return editer(m, s, [&](const EtatRapport& e) { return reordonnerBriques(e, ids); });
            }
            if (nom == "deposer")
                return editer(m, s, [&](const EtatRapport& e) { return deposerBrique(e, texte(a, "id"), texte(a, "cible")); });
            if (nom == "renommer")
                return editer(m, s, [&](const EtatRapport& e) { return renommerBrique(e, texte(a, "id"), texte(a, "titre")); });
            if (nom == "figer")
                return editer(m, s, [&](const EtatRapport& e) {
                    return figerBrique(e, texte(a, "id"), texte(a, "contenu"), texte(a, "mode"));
                });
            if (nom == "editerSection") {
                // Le texte figé est celui que la section écrit maintenant.
                const auto i = instantane(m, s);
                const auto id = texte(a, "id");
                return editer(m, s, [&](const EtatRapport& e) {
                    for (const auto& b : e.briques)
                        if (b.id == id && b.cle && estSectionConnue(*b.cle))
                            return figerBrique(e, id, i.surface && i.range ? typstSection(*b.cle, *i.surface, *i.range) : "",
                                               "typst");
                    return e;
                });
            }
            if (nom == "regenerer") return editer(m, s, [&](const EtatRapport& e) { return regenererBrique(e, texte(a, "id")); });
            if (nom == "supprimer") return editer(m, s, [&](const EtatRapport& e) { return supprimerBlocLibre(e, texte(a, "id")); });
            if (nom == "miseEnPage") {
                const auto c = changements(a.contains("miseEnPage") ? a["miseEnPage"] : json::object());
                return editer(m, s, [&](const EtatRapport& e) { return modifierMiseEnPage(e, c); });
            }
            if (nom == "passerAvance")
                return editer(m, s, [&](const EtatRapport& e) {
                    ChangementsMiseEnPage c;
                    c.preambuleTypst = std::optional<std::string>(preambuleGenere(e.miseEnPage));
                    return modifierMiseEnPage(e, c);
                });
            // ajouterBloc
            std::string nouvelle;
            auto p = editer(m, s, [&](const EtatRapport& e) {
                nouvelle = prochainIdLibre(e);
                return ajouterBlocLibre(e, texteFacultatif(a, "titre").value_or(etudes()("atelier.bloc_defaut")),
                                        texteFacultatif(a, "apres"));
            });
            p["nouvelle"] = nouvelle;
            return p;
        });

    table.enregistrer("rapport.section", Schema::objetStrict({module, requis("cle", Schema::texteNonVide())}),
                      [](const json& a, Services& s) -> json {
        const auto cle = a["cle"].get<std::string>();
        if (!estSectionConnue(cle)) throw ErreurEntree("ARGUMENTS_INVALIDES", "Section inconnue : « " + cle + " ».");
        const auto i = instantane(moduleDe(a), s);
        if (!i.surface || !i.range) return json{{"typ", nullptr}};
        return json{{"typ", typstSection(cle, *i.surface, *i.range)}};
    });

    table.enregistrer("rapport.apercu", seul, [](const json& a, Services& s) -> json {
        const auto i = instantane(moduleDe(a), s);
        const auto rapport = genererRapportTypst(i.etat.briques, i.surface ? &*i.surface : nullptr,
                                                 i.range ? &*i.range : nullptr, i.etat.miseEnPage);
        ResultatApercu r;
        try {
            r = s.rapports.apercu(rapport, i.etat.images);
        } catch (const ErreurDomaine& e) {
            return json{{"erreur", e.what()}};
        } catch (const std::exception& e) {
            // La vue préfixe elle-même « Aperçu impossible : ».
            return json{{"erreur", std::string(e.what())}};
        }
        if (r.remplacee) return json{{"remplacee", true}};
        if (r.erreur) return json{{"erreur", *r.erreur}};
        json pages = json::array();
        for (const auto& p : r.publiees) pages.push_back({{"id", p.id}, {"empreinte", p.empreinte}});
        return json{{"pages", std::move(pages)}};
    });

    table.enregistrer("rapport.exporter", seul, [](const json& a, Services& s) -> json {
        const auto m = moduleDe(a);
        const auto i = instantane(m, s);
        try {
            const auto rapport = genererRapportTypst(i.etat.briques, i.surface ? &*i.surface : nullptr,
                                                     i.range ? &*i.range : nullptr, i.etat.miseEnPage);
            const auto slug = slugRapport(nomFichierRapport(m, i, s));
            if (!s.dialogues) throw ErreurSimple("DIALOGUE_INDISPONIBLE", "Aucun dialogue de fichiers n'est disponible.");
            auto pdf = s.dialogues->demander(
                {NatureDialogue::Enregistrer, etudes()("atelier.exporter"), slug + "-rapport.pdf", {{"PDF", {"pdf"}}}});
            if (!pdf) return json{{"annule", true}};
            *pdf = completerExtension(*pdf, {{"PDF", {"pdf"}}});
            s.rapports.exporter(rapport, i.etat.images, slug, *pdf);
            s.journal.ajouter(NiveauJournal::succes, "Rapport",
                              etudes()("parcours.rapport_exporte", {{"chemin", pdf->string()}}), pdf->string());
            return json{{"chemin", pdf->string()}};
        } catch (const std::exception& e) {
            s.journal.ajouter(NiveauJournal::erreur, "Rapport", etudes()("parcours.rapport_echec"), e.what());
            throw;
        }
    });

    table.enregistrer("rapport.insererImage", Schema::objetStrict({module, facultatif("apres", Schema::texte().ouNull())}),
                      [](const json& a, Services& s) -> json {
        const auto m = moduleDe(a);
        try {
            if (!s.dialogues) throw ErreurSimple("DIALOGUE_INDISPONIBLE", "Aucun dialogue de fichiers n'est disponible.");
            const auto chemin = s.dialogues->demander({NatureDialogue::Ouvrir, etudes()("atelier.inserer_image"), "",
                                                       {{"Image", {"png", "jpg", "jpeg", "gif", "svg", "webp"}}}});
            if (!chemin) return json{{"annule", true}};
            std::ifstream f(*chemin, std::ios::binary);
            if (!f) throw ErreurDonnees("FICHIER_ILLISIBLE", "Fichier illisible : « " + chemin->string() + " ».");
            const std::vector<std::uint8_t> octets((std::istreambuf_iterator<char>(f)), {});
            if (f.bad()) throw ErreurDonnees("FICHIER_ILLISIBLE", "Fichier illisible : « " + chemin->string() + " ».");
            const auto nomFichier = chemin->filename().string();
            // Refusée ici, une image illisible n'entre pas dans l'état : elle
            // ne bloquera aucun aperçu ni aucun export.
            if (auto motif = motifImageIllisible(nomFichier, octets)) throw ErreurSimple("IMAGE_ILLISIBLE", *motif + " L'image n'est pas insérée.");
            const auto point = nomFichier.rfind('.');
            const auto extension = point == std::string::npos ? std::string() : nomFichier.substr(point + 1);
            const auto base64 = octetsVersBase64(octets);
            std::string nouvelle;
            auto p = editer(m, s, [&](const EtatRapport& e) {
                nouvelle = prochainIdLibre(e);
                return insererImage(e, nomImageSuivant(e, extension), base64, texteFacultatif(a, "apres"));
            });
            p["nouvelle"] = nouvelle;
            return p;
        } catch (const std::exception& e) {
            s.journal.ajouter(NiveauJournal::erreur, "Rapport", etudes()("atelier.image_echec"), e.what());
            throw;
        }
    });
}

}  // namespace merivo
