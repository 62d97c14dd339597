#include "rapports/atelier.h"

#include <ctime>
#include <system_error>

#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "etudes/entrees_etude.h"
#include "rapports/images.h"
#include "rapports/minireseau.h"
#include "rapports/pv.h"
#include "texte/traduction.h"

namespace merivo::rapports {

using ojson = nlohmann::ordered_json;

namespace {

// L'étude et son résultat frais (mini-réseau seulement), copiés d'un coup
// sous le verrou de l'étude, avec l'état du rapport.
struct Instantane {
    std::optional<EtudeMinireseau> surface;
    std::optional<ResultatRange> range;
    EtatRapport etat;
};

EtatRapport etatDe(const std::optional<ojson>& j) {
    return j ? lireEtatRapport(nlohmann::json(*j)) : etatRapportInitial();
}

// Un rapport PV n'existe qu'une fois ouvert : sans lui, l'atelier n'a rien
// d'autre à montrer qu'un rapport vide.
EtatRapport etatPvDe(const std::optional<ojson>& j) { return j ? lireEtatRapport(nlohmann::json(*j)) : EtatRapport{}; }

EtatRapport etatTenu(ModuleRapport m, EtudesTenues& etudes) {
    switch (m) {
    case ModuleRapport::pvAutonome: return etatPvDe(etudes.pvAutonome().etatRapport());
    case ModuleRapport::pvChamp: return etatPvDe(etudes.pvChamp().etatRapport());
    default: return etatDe(etudes.minireseau().lireMemoireMinireseau().etatRapport);
    }
}

Instantane instantane(ModuleRapport module, EtudesTenues& etudes) {
    Instantane i;
    if (module != ModuleRapport::minireseau) {
        i.etat = etatTenu(module, etudes);
        return i;
    }
    auto m = etudes.minireseau().lireMemoireMinireseau();
    i.surface = std::move(m.surface);
    if (i.surface && m.resultatRange &&
        fraicheurResultat(m.resultatRange->empreinte, *i.surface) == FraicheurResultat::frais)
        i.range = std::move(m.resultatRange);
    i.etat = etatDe(m.etatRapport);
    return i;
}

RapportTypst rapportDe(const Instantane& i) {
    return genererRapportTypst(i.etat.briques, i.surface ? &*i.surface : nullptr, i.range ? &*i.range : nullptr,
                               i.etat.miseEnPage);
}

ojson projection(const EtatRapport& e, ModuleRapport module, EtudesTenues& etudes) {
    auto p = versJson(e);
    ojson images = ojson::array();
    for (const auto& im : e.images) images.push_back({{"nom", im.nom}});
    p["images"] = std::move(images);
    if (module == ModuleRapport::minireseau) {
        const auto m = etudes.minireseau().lireMemoireMinireseau();
        p["nomEtude"] = m.surface ? m.surface->site.nom : "";
        const bool frais = m.surface && m.resultatRange &&
                           fraicheurResultat(m.resultatRange->empreinte, *m.surface) == FraicheurResultat::frais;
        p["avecResultat"] = frais;
        // La liste dit de la ressource ce que son titre imprimé en dira.
        if (frais) p["briques"] = versJson(EtatRapport{briquesListees(e.briques, *m.resultatRange), e.miseEnPage, {}})["briques"];
    } else {
        const auto nom = module == ModuleRapport::pvAutonome ? etudes.pvAutonome().saisie().site.nom
                                                              : etudes.pvChamp().saisie().site.nom;
        p["nomEtude"] = nom;
        p["avecResultat"] = false;
    }
    p["preambuleGenere"] = preambuleGenere(e.miseEnPage);
    return p;
}

// Applique une édition à l'état tenu par l'étude et rend la projection.
ojson editer(ModuleRapport module, EtudesTenues& etudes, const std::function<EtatRapport(const EtatRapport&)>& f) {
    EtatRapport apres;
    switch (module) {
    case ModuleRapport::pvAutonome:
        etudes.pvAutonome().modifierEtatRapport([&](const std::optional<ojson>& avant) {
            apres = f(etatPvDe(avant));
            return versJson(apres);
        });
        break;
    case ModuleRapport::pvChamp:
        etudes.pvChamp().modifierEtatRapport([&](const std::optional<ojson>& avant) {
            apres = f(etatPvDe(avant));
            return versJson(apres);
        });
        break;
    default:
        etudes.minireseau().modifierEtatRapport([&](const std::optional<ojson>& avant) {
            apres = f(etatDe(avant));
            return versJson(apres);
        });
    }
    return projection(apres, module, etudes);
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
EtatRapport rapportPvNeuf(ModuleRapport module, EtudesTenues& etudes) {
    if (module == ModuleRapport::pvAutonome) {
        const auto i = etudes.pvAutonome().instantaneRapport();
        const auto e = entreeRapportPvAutonome(i.saisie, i.simulation.get(), i.refus, dateDuJour());
        if (!e)
            throw ErreurSimple("RAPPORT_IMPOSSIBLE", "Pas de rapport sans dimensionnement : posez le point et listez au moins un appareil.");
        return etatRapportPvAutonome(*e);
    }
    const auto e = entreeRapportPvChamp(etudes.pvChamp().instantaneRapport().saisie, dateDuJour());
    if (!e) throw ErreurSimple("RAPPORT_IMPOSSIBLE", "Pas de rapport sans conception du champ : la puissance du module doit être positive.");
    return etatRapportPvChamp(*e);
}

// Le nom d'où vient celui du PDF : le nom du site pour le mini-réseau (même
// vide), celui de l'étude ou « installation-autonome » pour l'installation
// autonome, toujours « dimensionnement-pv » pour le champ.
std::string nomFichierRapport(ModuleRapport module, const Instantane& i, EtudesTenues& etudes) {
    switch (module) {
    case ModuleRapport::pvAutonome: return nomFichierRapportPvAutonome(etudes.pvAutonome().saisie());
    case ModuleRapport::pvChamp: return std::string(nomFichierRapportPvChamp);
    default: return i.surface ? i.surface->site.nom : "etude";
    }
}

// Un membre qu'exige l'opération demandée (la table n'a contrôlé que sa
// forme, pas sa présence).
const std::string& exige(const std::optional<std::string>& valeur, const char* nom) {
    if (!valeur)
        throw ErreurEntree("ARGUMENTS_INVALIDES", std::string("Argument manquant : args.") + nom + ".",
                           nlohmann::json{{"chemin", std::string("args.") + nom}});
    return *valeur;
}

const Traducteur& textesEtudes() {
    static const Traducteur t(catalogueFr(), "etudes");
    return t;
}

// Les octets d'une image choisie ; absente ou illisible, un refus qui la nomme.
std::vector<std::uint8_t> lireImage(const std::filesystem::path& chemin) {
    std::optional<std::string> contenu;
    try {
        contenu = lireFichierTexte(chemin);
    } catch (const std::system_error&) {
        // Un dossier, un fichier sans droit de lecture : pour la personne,
        // le même fichier illisible qu'un fichier disparu.
    }
    if (!contenu) throw ErreurDonnees("FICHIER_ILLISIBLE", "Fichier illisible : « " + chemin.string() + " ».");
    return {contenu->begin(), contenu->end()};
}

}  // namespace

ojson AtelierRapport::ouvrir(ModuleRapport m) {
    ojson p;
    if (m != ModuleRapport::minireseau) {
        auto neuf = rapportPvNeuf(m, etudes_);
        p = editer(m, etudes_, [&](const EtatRapport&) { return neuf; });
    } else if (!etudes_.minireseau().lireMemoireMinireseau().etatRapport) {
        p = projection(etatRapportInitial(), m, etudes_);
    } else {
        p = editer(m, etudes_, [](const EtatRapport& e) { return migrerEtatRapport(e).value_or(e); });
    }
    // Rien ne se compile ici : le premier aperçu part de la vue, une fois
    // passé le délai qui suit l'ouverture. Le compilateur en veille, lui, se
    // lance dès maintenant et charge ses polices pendant ce délai.
    compilateur_.preparerApercu();
    return p;
}

ojson AtelierRapport::etat(ModuleRapport m) { return projection(etatTenu(m, etudes_), m, etudes_); }

ojson AtelierRapport::operation(ModuleRapport m, const OperationRapport& op) {
    const auto& nom = op.nom;
    if (nom == "basculer") return editer(m, etudes_, [&](const EtatRapport& e) { return basculerBrique(e, exige(op.id, "id")); });
    if (nom == "deplacer")
        return editer(m, etudes_, [&](const EtatRapport& e) { return deplacerBrique(e, exige(op.id, "id"), op.pas); });
    if (nom == "reordonner") return editer(m, etudes_, [&](const EtatRapport& e) { return reordonnerBriques(e, op.ids); });
    if (nom == "deposer")
        return editer(m, etudes_,
                      [&](const EtatRapport& e) { return deposerBrique(e, exige(op.id, "id"), exige(op.cible, "cible")); });
    if (nom == "renommer")
        return editer(m, etudes_,
                      [&](const EtatRapport& e) { return renommerBrique(e, exige(op.id, "id"), exige(op.titre, "titre")); });
    if (nom == "figer")
        return editer(m, etudes_, [&](const EtatRapport& e) {
            return figerBrique(e, exige(op.id, "id"), exige(op.contenu, "contenu"), exige(op.mode, "mode"));
        });
    if (nom == "editerSection") {
        // Le texte figé est celui que la section écrit maintenant.
        const auto i = instantane(m, etudes_);
        const auto& id = exige(op.id, "id");
        return editer(m, etudes_, [&](const EtatRapport& e) {
            for (const auto& b : e.briques)
                if (b.id == id && b.cle && estSectionConnue(*b.cle))
                    return figerBrique(e, id, i.surface && i.range ? typstSection(*b.cle, *i.surface, *i.range) : "", "typst");
            return e;
        });
    }
    if (nom == "regenerer") return editer(m, etudes_, [&](const EtatRapport& e) { return regenererBrique(e, exige(op.id, "id")); });
    if (nom == "supprimer")
        return editer(m, etudes_, [&](const EtatRapport& e) { return supprimerBlocLibre(e, exige(op.id, "id")); });
    if (nom == "miseEnPage") return editer(m, etudes_, [&](const EtatRapport& e) { return modifierMiseEnPage(e, op.miseEnPage); });
    if (nom == "passerAvance")
        return editer(m, etudes_, [&](const EtatRapport& e) {
            ChangementsMiseEnPage c;
            c.preambuleTypst = std::optional<std::string>(preambuleGenere(e.miseEnPage));
            return modifierMiseEnPage(e, c);
        });
    if (nom != "ajouterBloc") throw ErreurInterne("opération de rapport inconnue : " + nom);
    std::string nouvelle;
    auto p = editer(m, etudes_, [&](const EtatRapport& e) {
        nouvelle = prochainIdLibre(e);
        return ajouterBlocLibre(e, op.titre.value_or(textesEtudes()("atelier.bloc_defaut")), op.apres);
    });
    p["nouvelle"] = nouvelle;
    return p;
}

ojson AtelierRapport::section(ModuleRapport m, const std::string& cle) {
    if (!estSectionConnue(cle)) throw ErreurEntree("ARGUMENTS_INVALIDES", "Section inconnue : « " + cle + " ».");
    const auto i = instantane(m, etudes_);
    if (!i.surface || !i.range) return ojson{{"typ", nullptr}};
    return ojson{{"typ", typstSection(cle, *i.surface, *i.range)}};
}

ojson AtelierRapport::apercu(ModuleRapport m, int largeurPx) {
    const auto i = instantane(m, etudes_);
    auto rapport = rapportDe(i);
    ResultatApercu r;
    try {
        auto pretes = compilateur_.controleImages().preparer(rapport.typ, i.etat.images);
        rapport.typ = std::move(pretes.typ);
        r = compilateur_.compilerApercuPrepare(rapport, pretes, largeurPx);
    } catch (const ErreurDomaine& e) {
        return ojson{{"erreur", e.what()}};
    } catch (const std::exception& e) {
        // La vue préfixe elle-même « Aperçu impossible : ».
        return ojson{{"erreur", std::string(e.what())}};
    }
    if (r.remplacee) return ojson{{"remplacee", true}};
    if (r.erreur) return ojson{{"erreur", *r.erreur}};
    ojson pages = ojson::array();
    for (const auto& p : r.publiees) pages.push_back({{"id", p.id}, {"empreinte", p.empreinte}});
    return ojson{{"pages", std::move(pages)}};
}

ojson AtelierRapport::exporter(ModuleRapport m) {
    const auto i = instantane(m, etudes_);
    try {
        auto rapport = rapportDe(i);
        const auto slug = slugRapport(nomFichierRapport(m, i, etudes_));
        if (!dialogues_) throw ErreurSimple("DIALOGUE_INDISPONIBLE", "Aucun dialogue de fichiers n'est disponible.");
        auto pdf = dialogues_->demander(
            {NatureDialogue::Enregistrer, textesEtudes()("atelier.exporter"), slug + "-rapport.pdf", {{"PDF", {"pdf"}}}});
        if (!pdf) return ojson{{"annule", true}};
        *pdf = completerExtension(*pdf, {{"PDF", {"pdf"}}});
        auto pretes = compilateur_.controleImages().preparer(rapport.typ, i.etat.images);
        rapport.typ = std::move(pretes.typ);
        compilateur_.exporterRapportPdf(rapport, pretes.images, slug, *pdf);
        journal_.ajouter(NiveauJournal::succes, "Rapport",
                         textesEtudes()("parcours.rapport_exporte", {{"chemin", pdf->string()}}), pdf->string());
        return ojson{{"chemin", pdf->string()}};
    } catch (const std::exception& e) {
        journal_.ajouter(NiveauJournal::erreur, "Rapport", textesEtudes()("parcours.rapport_echec"), e.what());
        throw;
    }
}

ojson AtelierRapport::insererImage(ModuleRapport m, const std::optional<std::string>& apres) {
    try {
        if (!dialogues_) throw ErreurSimple("DIALOGUE_INDISPONIBLE", "Aucun dialogue de fichiers n'est disponible.");
        const auto chemin = dialogues_->demander({NatureDialogue::Ouvrir, textesEtudes()("atelier.inserer_image"), "",
                                                  {{"Image", {"png", "jpg", "jpeg", "gif", "svg", "webp"}}}});
        if (!chemin) return ojson{{"annule", true}};
        const auto nomFichier = chemin->filename().string();
        // Trop lourde, elle n'est pas même lue.
        std::error_code ec;
        if (const auto taille = std::filesystem::file_size(*chemin, ec); !ec && taille > octetsImageMax)
            throw ErreurSimple("IMAGE_ILLISIBLE", motifImageTropLourde(nomFichier) + " L'image n'est pas insérée.");
        const auto octets = lireImage(*chemin);
        // Refusée ici, une image qui ne se dessinerait pas n'entre pas dans
        // l'état : elle ne bloquera aucun aperçu ni aucun export.
        auto& controle = compilateur_.controleImages();
        if (auto motif = controle.motif(nomFichier, octets))
            throw ErreurSimple("IMAGE_ILLISIBLE", *motif + " L'image n'est pas insérée.");
        // Les images que le rapport montre déjà (celles de ses blocs actifs) et
        // celle-ci tiennent ensemble sous la borne du rapport.
        const auto i = instantane(m, etudes_);
        if (auto motif = motifRapportTropLourd(nomFichier, pixelsImage(nomFichier, octets),
                                               controle.pixelsCites(rapportDe(i).typ, i.etat.images)))
            throw ErreurSimple("RAPPORT_TROP_LOURD", *motif + " L'image n'est pas insérée.");
        const auto point = nomFichier.rfind('.');
        const auto extension = point == std::string::npos ? std::string() : nomFichier.substr(point + 1);
        const auto base64 = octetsVersBase64(octets);
        std::string nouvelle;
        auto p = editer(m, etudes_, [&](const EtatRapport& e) {
            nouvelle = prochainIdLibre(e);
            return rapports::insererImage(e, nomImageSuivant(e, extension), base64, apres);
        });
        p["nouvelle"] = nouvelle;
        return p;
    } catch (const std::exception& e) {
        journal_.ajouter(NiveauJournal::erreur, "Rapport", textesEtudes()("atelier.image_echec"), e.what());
        throw;
    }
}

}  // namespace merivo::rapports
