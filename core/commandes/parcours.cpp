// Commandes de l'étude de mini-réseau tenue par le cœur : la vue lit des
// projections et envoie des intentions ; le protocole est décrit dans
// etudes/etudes.h.
#include "commandes/services.h"
#include "commandes/table.h"
#include "etudes/ecrans_minireseau.h"
#include "etudes/entrees_etude.h"
#include "etudes/session_minireseau.h"
#include "resultats/vues.h"

namespace merivo {

// Absente : le membre est retiré du document (absent n'est pas null).
std::optional<nlohmann::json> valeurModifiee(const ojson& args) {
    if (!args.contains("valeur")) return std::nullopt;
    return nlohmann::json(args["valeur"]);
}

nlohmann::json argumentsIntention(const ojson& args) {
    return args.contains("args") ? nlohmann::json(args["args"]) : nlohmann::json::object();
}

namespace {

ojson projectionVue(const ResultatRange* range, const EtudeMinireseau& etude, const std::string& vue) {
    const auto fraicheur = range ? fraicheurResultat(range->empreinte, etude) : FraicheurResultat::frais;
    return ojson(resultats::projectionResultats(range, etude, fraicheur, vue));
}

}  // namespace

nlohmann::json syntheseResultatPose(const ResultatRange& range, const EtudeMinireseau& etude) {
    return projectionVue(&range, etude, "synthese");
}

void enregistrerCommandesParcours(TableCommandes& table, Services&) {
    using namespace champs;
    auto& t = table;
    t.enregistrer("parcours.etat", sansArguments(), [](const ojson&, Services& s) { return s.etudes.minireseau().etat(); });
    t.enregistrer("parcours.modifier",
                  Schema::objetStrict({requis("chemin", Schema::texteNonVide()), facultatif("valeur", Schema::valeurLibre())}),
                  [](const ojson& args, Services& s) {
                      return s.etudes.minireseau().modifier(args["chemin"].get<std::string>(), valeurModifiee(args));
                  });
    // La forme de `args` est celle que l'intention nommée déclare.
    t.enregistrer("parcours.intention", formeIntentions(intentionsMinireseau(), {}), [](const ojson& args, Services& s) {
                      return s.etudes.minireseau().intention(args["nom"].get<std::string>(), argumentsIntention(args));
                  });
    t.enregistrer("parcours.nouvelle", sansArguments(), [](const ojson&, Services& s) { return s.etudes.minireseau().nouvelle(); });
    t.enregistrer("parcours.calculer", sansArguments(), [](const ojson&, Services& s) { return s.etudes.minireseau().calculer(); });
    t.enregistrer("parcours.annuler", sansArguments(), [](const ojson&, Services& s) { return s.etudes.minireseau().annuler(); });
    t.enregistrer("parcours.catalogue", sansArguments(), [](const ojson&, Services&) { return ojson(catalogueParcours()); });
    t.enregistrer("parcours.resultat", sansArguments(), [](const ojson&, Services& s) { return s.etudes.minireseau().resultat(); });
    // Les lignes d'une vue de résultats, déjà écrites (resultats/vues.h).
    t.enregistrer("parcours.resultats",
                  Schema::objetStrict({facultatif("vue", Schema::enumeration({"synthese", "mois", "defaillances", "batterie",
                                                                              "groupe", "arbitrage", "economie",
                                                                              "avertissements"}))}),
                  [](const ojson& args, Services& s) {
                      const std::string vue = args.value("vue", std::string("synthese"));
                      ojson r;
                      s.etudes.minireseau().lireResultat(
                          [&](const ResultatRange* range, const EtudeMinireseau& etude) { r = projectionVue(range, etude, vue); });
                      return r;
                  });
}

// Suivi des modifications : le fil d'Ariane (« non enregistrée ») et le
// compteur d'écran qui fait reconstruire une page.
void enregistrerCommandesSuivi(TableCommandes& table, Services&) {
    table.enregistrer("suivi.etat", sansArguments(), [](const ojson&, Services& s) { return s.etudes.etatSuivi(); });
}

}  // namespace merivo
