/*
 * Tests the command table, which takes a JSON request as text and answers with an "ok" or an
 * "erreur" member. A request passes the checks on its syntax, command name, window, origin and
 * arguments before a handler runs, and the tests count handler runs to prove that a refusal comes
 * first. The fixture adds a few small commands to the real ones to provoke each kind of failure.
 * Two larger tests keep the real argument schemas but swap the handlers for counters, then compare
 * the names they tried with the registered ones, so the lists of cases must grow with the program.
 */
#include <gtest/gtest.h>

#include <set>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "essai/dossier_essai.h"
#include "etudes/session_minireseau.h"
#include "etudes/session_pv.h"
#include "minireseau/dimensionnement.h"

namespace {

using merivo::ContexteAppel;
using merivo::ojson;
using merivo::Schema;

// The order of the members matters: dossier comes before services, which is built from its path,
// and so it is also destroyed after it. The handlers registered here capture the fixture itself,
// which is why the table lives inside it.
class TableTest : public ::testing::Test {
protected:
    TableTest() : services(dossier.chemin()) {
        merivo::enregistrerToutesLesCommandes(table, services);
        // The return type is spelled out because a body that only throws would otherwise be
        // deduced as void.
        table.enregistrer("essai.echoue", merivo::sansArguments(), [](const ojson&, merivo::Services&) -> ojson {
            throw merivo::ErreurEtude("FICHIER_INVALIDE", "Fichier d'étude invalide.");
        });
        // Leaves a trace of each run. The first call answers 1, so a test can read the count from
        // the reply or from the member.
        table.enregistrer("essai.compte", merivo::sansArguments(), [this](const ojson&, merivo::Services&) {
            ++executions;
            return ojson(executions);
        });
        // Reading index 3 of an empty array makes the JSON library throw its own exception, which
        // is not one of the domain errors.
        table.enregistrer("essai.faute", merivo::sansArguments(), [](const ojson&, merivo::Services&) -> ojson {
            return ojson::array().at(3);
        });
        // The message carries decimal points and a separating comma, so that the conversion of the
        // one can be told from the other.
        table.enregistrer("essai.refusMoteur", merivo::sansArguments(), [](const ojson&, merivo::Services&) -> ojson {
            throw merivo::ErreurMinireseau("HYPOTHESES_INVALIDES", "rendements hors bornes : charge 1.2, décharge 0.96");
        });
    }
    // By default the call comes from the main window and the application's own origin, the pair
    // that is accepted; a refusal test passes another context.
    ojson appeler(const std::string& requete, ContexteAppel ctx = {"main", merivo::origineApplication}) {
        return table.appeler(requete, ctx, services);
    }
    essai::DossierEssai dossier;
    merivo::Services services;
    merivo::TableCommandes table;
    int executions = 0;
};

TEST_F(TableTest, AllerRetour) {
    EXPECT_EQ(appeler(R"({"commande":"application.echo","args":{"x":[1,2]}})"), ojson::parse(R"({"ok":{"x":[1,2]}})"));
    auto id = appeler(R"({"commande":"application.identite"})");
    // Version and name are literals here and must be edited when the program's own change, unlike
    // the two versions below, which are read from a default-built result.
    EXPECT_EQ(id["ok"]["version"], "1.1.0");
    EXPECT_EQ(id["ok"]["nom"], "Merivo-3");
    // « À propos » montre les versions que les résultats et les rapports portent.
    EXPECT_EQ(id["ok"]["versionMoteur"], merivo::ResultatDimensionnement{}.engineVersion);
    EXPECT_EQ(id["ok"]["versionMethode"], merivo::ResultatDimensionnement{}.versionMethode);
    // Des arguments null valent un objet vide.
    EXPECT_EQ(appeler(R"({"commande":"essai.compte","args":null})"), ojson::parse(R"({"ok":1})"));
}

TEST_F(TableTest, RefusSansExecution) {
    // 200,000 brackets opened and then closed: valid JSON by its syntax, so only its depth can get
    // it refused. The string has to outlive the table of cases, which keeps a bare pointer to its
    // characters.
    const std::string profonde =
        R"({"commande":"essai.compte","args":{"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}}";
    // Each row breaks one thing and leaves the rest valid, so the expected code points to the
    // check that stopped it. ctx holds the window name, then the origin.
    struct Cas {
        const char* requete;
        ContexteAppel ctx;
        const char* code;
    } cas[] = {
        {R"({"commande":"essai.inexistante"})", {"main", merivo::origineApplication}, "COMMANDE_INCONNUE"},
        {R"({"commande":"sql.execute"})", {"main", merivo::origineApplication}, "COMMANDE_INCONNUE"},
        {R"({"commande":"essai.compte"})", {"autre", merivo::origineApplication}, "COMMANDE_NON_AUTORISEE"},
        {R"({"commande":"essai.compte"})", {"main", "https://exemple.org"}, "ORIGINE_REFUSEE"},
        {R"({"commande":"essai.compte"})", {"main", "file://"}, "ORIGINE_REFUSEE"},
        {"pas du json", {"main", merivo::origineApplication}, "REQUETE_MALFORMEE"},
        {R"({"commande":42})", {"main", merivo::origineApplication}, "REQUETE_MALFORMEE"},
        // Une imbrication profonde ferait déborder la pile à la lecture.
        {profonde.c_str(), {"main", merivo::origineApplication}, "REQUETE_MALFORMEE"},
        {R"({"commande":"essai.compte","args":{"x":1}})", {"main", merivo::origineApplication}, "ARGUMENTS_INVALIDES"},
        {R"({"commande":"essai.compte","args":[]})", {"main", merivo::origineApplication}, "ARGUMENTS_INVALIDES"},
    };
    for (auto& k : cas) {
        auto r = appeler(k.requete, k.ctx);
        // Stops here if the call succeeded, because the lines below read members that only a
        // refusal has.
        ASSERT_TRUE(r.contains("erreur")) << k.requete;
        EXPECT_EQ(r["erreur"]["code"], k.code) << k.requete;
        EXPECT_FALSE(r["erreur"]["message"].get<std::string>().empty());
    }
    // Most rows name essai.compte, whose handler would have raised this counter had any check come
    // too late.
    EXPECT_EQ(executions, 0);
}

TEST_F(TableTest, ErreurDeDomaineTypeeEtFauteInterne) {
    // A domain error crosses the table unchanged: its type, code and message all reach the caller.
    auto r = appeler(R"({"commande":"essai.echoue"})");
    EXPECT_EQ(r["erreur"]["type"], "ErreurEtude");
    EXPECT_EQ(r["erreur"]["code"], "FICHIER_INVALIDE");
    EXPECT_EQ(r["erreur"]["message"], "Fichier d'étude invalide.");
    // Un gestionnaire qui lit de travers n'accuse pas la vue : c'est une faute
    // interne, pas un argument invalide.
    r = appeler(R"({"commande":"essai.faute"})");
    EXPECT_EQ(r["erreur"]["type"], "ErreurInterne");
    EXPECT_EQ(r["erreur"]["code"], "FAUTE_INTERNE");
    // Un refus du moteur se lit dans ses mots, virgules décimales comprises,
    // à l'étape qui le montre : il n'écrit rien au
    // journal, dont les sources sont l'application, le partage, l'étude et
    // le rapport.
    r = appeler(R"({"commande":"essai.refusMoteur"})");
    EXPECT_EQ(r["erreur"]["code"], "HYPOTHESES_INVALIDES");
    // 1.2 becomes 1,2 and 0.96 becomes 0,96, while the comma after the first number stays as
    // punctuation.
    EXPECT_EQ(r["erreur"]["message"], "rendements hors bornes : charge 1,2, décharge 0,96");
    // Read once, after all three calls, so it also shows that neither the domain error nor the
    // internal fault above left an entry.
    EXPECT_TRUE(services.journal.lire().empty());
}

// Chaque commande du programme reçoit une forme d'arguments fausse : elle est
// refusée avec le chemin de l'argument fautif, et son gestionnaire ne tourne
// pas. Une commande ajoutée sans cas ici fait échouer l'essai.
TEST(TableCommandes, ChaqueCommandeRefuseUneFormeFausse) {
    // chemin is the path the refusal must report, starting from the "args" member of the request.
    struct Cas {
        const char* commande;
        ojson args;
        const char* chemin;
    };
    // The expected path depends on the kind of fault. Arguments that are not an object give "args"
    // alone, as for application.echo with an array. An unknown member gives its own path, such as
    // args.x. A required member left out gives the path it would have had: coffre.deverrouiller
    // with an empty object gives args.motDePasse. A command may have several rows, as
    // rapport.apercu does for a width too small (10), too large (100000) or written as text
    // ("380").
    const Cas cas[] = {
        {"application.identite", {{"x", 1}}, "args.x"},
        {"application.echo", ojson::array(), "args"},
        {"journal.lire", {{"depuis", 3}}, "args.depuis"},
        {"journal.ajouter", {{"niveau", "grave"}, {"source", "Application"}, {"message", "x"}}, "args.niveau"},
        {"journal.vider", ojson::array({1}), "args"},
        {"reference.base", {{"edition", "x"}}, "args.edition"},
        {"reference.rechercher", {{"requete", "a"}, {"n", -1}}, "args.n"},
        {"reference.geometrie", 12, "args"},
        {"ressource.capsuleSousPrefecture", {{"pcode", "GN00100101"}, {"mode", "calé"}}, "args.mode"},
        {"ressource.verdictSousPrefecture", {{"pcode", ""}}, "args.pcode"},
        {"preferences.lire", {{"cle", "autre"}}, "args.cle"},
        {"preferences.definir", {{"valeur", "dark"}}, "args.cle"},
        {"coffre.etat", {{"motDePasse", "x"}}, "args.motDePasse"},
        {"coffre.creer", {{"motDePasse", 12345678}}, "args.motDePasse"},
        {"coffre.deverrouiller", ojson::object(), "args.motDePasse"},
        {"coffre.verrouiller", {{"x", true}}, "args.x"},
        {"coffre.reinitialiser", {{"x", true}}, "args.x"},
        {"coffre.jetons", "x", "args"},
        {"coffre.jetons.edition", {{"x", 1}}, "args.x"},
        {"coffre.cleAcces.definir", {{"cle", "tavik_x"}}, "args.cle"},
        {"partage.etat", {{"x", 1}}, "args.x"},
        {"partage.lireAvis", ojson::array({1}), "args"},
        {"partage.apercu", {{"module", "autre"}}, "args.module"},
        {"partage.mettreEnFile", ojson::object(), "args.module"},
        {"coffre.jetonCalage.definir", {{"valeur", nullptr}}, "args.valeur"},
        {"connexion.configuration", {{"x", 1}}, "args.x"},
        {"connexion.sante", {{"x", 1}}, "args.x"},
        {"connexion.edition", {{"x", 1}}, "args.x"},
        {"connexion.identifiantEdition", {{"x", 1}}, "args.x"},
        {"connexion.catalogue", {{"x", 1}}, "args.x"},
        {"connexion.formatCle", {{"cle", ojson::array()}}, "args.cle"},
        {"connexion.rafraichir", {{"x", 1}}, "args.x"},
        {"connexion.paysCourant", {{"x", 1}}, "args.x"},
        {"ressource.modeCalage", {{"x", 1}}, "args.x"},
        {"ressource.capsulePoint", {{"latitudeDeg", 9.5}, {"longitudeDeg", "-13"}}, "args.longitudeDeg"},
        {"ressource.verdictPoint", {{"latitudeDeg", 9.5}}, "args.longitudeDeg"},
        {"ressource.domaineCouverture", {{"x", 1}}, "args.x"},
        {"ressource.reservesCalage", {{"x", 1}}, "args.x"},
        {"parcours.etat", {{"x", 1}}, "args.x"},
        {"parcours.modifier", {{"valeur", 1}}, "args.chemin"},
        {"parcours.intention", {{"nom", 3}}, "args.nom"},
        {"parcours.nouvelle", {{"x", 1}}, "args.x"},
        {"parcours.calculer", {{"x", 1}}, "args.x"},
        {"parcours.annuler", {{"x", 1}}, "args.x"},
        {"parcours.resultat", {{"x", 1}}, "args.x"},
        {"parcours.catalogue", {{"x", 1}}, "args.x"},
        {"parcours.resultats", {{"vue", "resume"}}, "args.vue"},
        {"pv.etat", {{"module", "minireseau"}}, "args.module"},
        {"pv.modifier", {{"module", "pv-champ"}, {"chemin", ""}}, "args.chemin"},
        {"pv.intention", {{"module", "pv-champ"}, {"nom", "choisirEtape"}, {"args", ojson::array()}}, "args.args"},
        {"pv.nouvelle", ojson::object(), "args.module"},
        {"pv.calculer", {{"module", 1}}, "args.module"},
        {"pv.annuler", {{"module", "pv-champ"}, {"x", 1}}, "args.x"},
        {"pv.resultat", ojson::object(), "args.module"},
        {"pv.vue", {{"module", "pv-champ"}, {"vue", "synthese"}}, "args.vue"},
        {"suivi.etat", {{"x", 1}}, "args.x"},
        {"rapport.ouvrir", {{"x", 1}}, "args.x"},
        {"rapport.etat", {{"x", 1}}, "args.x"},
        {"rapport.operation", {{"nom", "effacerTout"}}, "args.nom"},
        {"rapport.section", {{"cle", 3}}, "args.cle"},
        {"rapport.apercu", {{"x", 1}}, "args.x"},
        {"rapport.apercu", {{"largeurPx", 10}}, "args.largeurPx"},
        {"rapport.apercu", {{"largeurPx", 100000}}, "args.largeurPx"},
        {"rapport.apercu", {{"largeurPx", "380"}}, "args.largeurPx"},
        {"rapport.ouvrir", {{"module", "parcours"}}, "args.module"},
        {"rapport.exporter", {{"chemin", "/tmp/x.pdf"}}, "args.chemin"},
        {"rapport.insererImage", {{"chemin", "/etc/passwd"}}, "args.chemin"},
        {"etudes.dossier", {{"x", 1}}, "args.x"},
        {"etudes.changerDossier", {{"chemin", "/"}}, "args.chemin"},
        {"etudes.lister", {{"dossier", "/"}}, "args.dossier"},
        {"etudes.ouvrir", {{"chemin", ""}}, "args.chemin"},
        {"etudes.nouvelle", {{"module", "parcours"}}, "args.module"},
        {"etudes.enregistrer", {{"module", "minireseau"}, {"remplacer", "oui"}}, "args.remplacer"},
        {"etudes.afficherDossier", {{"chemin", "/"}}, "args.chemin"},
        {"figures.dessiner", {{"figure", {{"type", "climatologie"}, {"poignee", "p"}}}, {"largeur", "large"}}, "args.largeur"},
        {"ressource.carte", {{"pcode", "GN00100101"}, {"calee", "oui"}}, "args.calee"},
        {"ressource.inspecteur", ojson::object(), "args.poignee"},
        {"ressource.couverture", {{"latitudeDeg", "9,5"}, {"longitudeDeg", -13}}, "args.latitudeDeg"},
    };

    essai::DossierEssai dossier;
    merivo::Services services(dossier.chemin());
    // Kept intact as the reference for names and schemas; the calls themselves go to espion.
    merivo::TableCommandes programme;
    merivo::enregistrerToutesLesCommandes(programme, services);

    // La même table, chaque gestionnaire remplacé par un compteur : la forme
    // déclarée est celle du programme, seul le corps change.
    merivo::TableCommandes espion;
    // An entry appears only when a handler runs, so an empty map means that none did, and a
    // failure can be traced to a name.
    std::map<std::string, int> executions;
    for (const auto& nom : programme.noms()) {
        // A copy, so that replacing the handler does not touch the program's table. The pointer
        // can be followed without a test because the name comes from that same table.
        auto definition = *programme.definition(nom);
        // The name is captured by value because the handler is called after this loop has ended;
        // the counter map is captured by reference and must outlive espion's calls.
        definition.gestionnaire = [&executions, nom](const ojson&, merivo::Services&) {
            ++executions[nom];
            return ojson(nullptr);
        };
        espion.enregistrer(std::move(definition));
    }

    // A set, so a command with several rows counts once.
    std::set<std::string> eprouvees;
    for (const auto& k : cas) {
        eprouvees.insert(k.commande);
        // Catches a row whose command was renamed or removed; otherwise it would surface further
        // down as an unknown command and hide the cause.
        ASSERT_NE(programme.definition(k.commande), nullptr) << k.commande;
        // The request is turned into text and parsed again, so each case follows the whole path of
        // a call from the view. Window and origin are the accepted ones, which leaves the
        // arguments as the only reason to refuse.
        const auto r = espion.appeler(ojson{{"commande", k.commande}, {"args", k.args}}.dump(),
                                      {"main", merivo::origineApplication}, services);
        ASSERT_TRUE(r.contains("erreur")) << k.commande << " " << r;
        EXPECT_EQ(r["erreur"]["type"], "ErreurEntree") << k.commande;
        EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES") << k.commande;
        EXPECT_EQ(r["erreur"]["chemin"], k.chemin) << k.commande;
        const auto message = r["erreur"]["message"].get<std::string>();
        // The message must name both the command and the path, so that it is enough on its own to
        // find the fault.
        EXPECT_NE(message.find(k.commande), std::string::npos) << message;
        EXPECT_NE(message.find(k.chemin), std::string::npos) << message;
    }
    EXPECT_TRUE(executions.empty());
    // The other direction of the check above: each row names a real command, and here each real
    // command has a row. Together they keep the two lists equal.
    for (const auto& nom : programme.noms()) EXPECT_TRUE(eprouvees.count(nom)) << "commande sans cas : " << nom;
}

// Chaque intention d'étude reçoit une forme d'arguments fausse par le pont :
// la table la refuse avec le chemin fautif avant que la commande, donc
// l'intention, ne tourne. Une intention ajoutée sans cas ici fait échouer
// l'essai.
TEST(TableCommandes, ChaqueIntentionRefuseUneFormeFausse) {
    // module picks the command to call and, for the PV ones, also travels as an argument; chemin
    // is again counted from the root of the request.
    struct Cas {
        const char* module;  // "minireseau" : parcours.intention
        const char* nom;
        ojson args;
        const char* chemin;
    };
    // A named empty object, because bare braces in a row would build a JSON null instead.
    const ojson sansArgs = ojson::object();
    // In "args.args.annees" the first args belongs to the command and the second to the intention
    // inside it. A fault in the name itself gives "args.nom", whether the name exists nowhere
    // ("inventee") or only for another module, as choisirMonnaie does for pv-champ. Nothing is
    // converted to make a value fit: "3" is not a number of years, 1.5 is not an index and 1 is
    // not a boolean.
    const Cas cas[] = {
        {"minireseau", "choisirMonnaie", {{"monnaie", "JPY"}}, "args.args.monnaie"},
        {"minireseau", "changerDuree", {{"annees", "3"}}, "args.args.annees"},
        {"minireseau", "fixerConfidentialite", sansArgs, "args.args.confidentielle"},
        {"minireseau", "choisirSousPrefecture", {{"pcode", 100101}}, "args.args.pcode"},
        {"minireseau", "poserPoint", {{"latitudeDeg", 9.5}}, "args.args.longitudeDeg"},
        {"minireseau", "ajouterPoste", {{"type", nullptr}}, "args.args.type"},
        {"minireseau", "retirerPoste", {{"indice", 1.5}}, "args.args.indice"},
        {"minireseau", "ajouterGroupe", {{"nombre", 2}}, "args.args.nombre"},
        {"minireseau", "retirerGroupe", ojson::array(), "args.args"},
        {"minireseau", "choisirFacteurEmission", {{"id", ojson::array()}}, "args.args.id"},
        {"minireseau", "saisirFacteurEmission", {{"valeur", "0,7"}}, "args.args.valeur"},
        {"minireseau", "modifierAxe", {{"axe", "groupe"}, {"min", 1}}, "args.args.axe"},
        {"minireseau", "modifierEconomie", {{"membre", "tauxActualisation"}, {"valeur", true}}, "args.args.valeur"},
        {"minireseau", "choisirEtape", {{"etape", "charge"}, {"suivante", true}}, "args.args.suivante"},
        {"minireseau", "inventee", sansArgs, "args.nom"},
        {"pv-autonome", "fixerConfidentialite", {{"confidentielle", "oui"}}, "args.args.confidentielle"},
        {"pv-autonome", "choisirEtape", sansArgs, "args.args.etape"},
        {"pv-autonome", "choisirSousPrefecture", {{"code", "GN00100101"}}, "args.args.code"},
        {"pv-autonome", "basculerCalage", {{"calee", 1}}, "args.args.calee"},
        {"pv-autonome", "poserPoint", {{"latitudeDeg", "9"}, {"longitudeDeg", -13}}, "args.args.latitudeDeg"},
        {"pv-autonome", "choisirMonnaie", {{"monnaie", "gnf"}}, "args.args.monnaie"},
        {"pv-champ", "fixerConfidentialite", {{"confidentielle", nullptr}}, "args.args.confidentielle"},
        {"pv-champ", "choisirEtape", {{"etape", 2}}, "args.args.etape"},
        {"pv-champ", "choisirSousPrefecture", ojson::array({"GN00100101"}), "args.args"},
        {"pv-champ", "basculerCalage", sansArgs, "args.args.calee"},
        {"pv-champ", "poserPoint", {{"longitudeDeg", -13}}, "args.args.latitudeDeg"},
        {"pv-champ", "modifierPerte", {{"cle", "salissure"}, {"pourcent", "1,5"}}, "args.args.pourcent"},
        // La monnaie n'est pas une intention du champ PV.
        {"pv-champ", "choisirMonnaie", {{"monnaie", "EUR"}}, "args.nom"},
    };

    essai::DossierEssai dossier;
    merivo::Services services(dossier.chemin());
    merivo::TableCommandes programme;
    merivo::enregistrerToutesLesCommandes(programme, services);
    merivo::TableCommandes espion;
    int executions = 0;
    // Only the two commands that carry intentions are needed, so espion holds nothing else.
    for (const char* nom : {"parcours.intention", "pv.intention"}) {
        auto definition = *programme.definition(nom);
        definition.gestionnaire = [&executions](const ojson&, merivo::Services&) {
            ++executions;
            return ojson(nullptr);
        };
        espion.enregistrer(std::move(definition));
    }

    // Sorted by module because the same intention name occurs in several of them, and a case for
    // one proves nothing about another.
    std::map<std::string, std::set<std::string>> eprouvees;
    for (const auto& k : cas) {
        // Converted to a string to compare the text; two char pointers would compare addresses.
        const bool minireseau = std::string(k.module) == "minireseau";
        const auto commande = minireseau ? "parcours.intention" : "pv.intention";
        // The row for modifierPerte, for example, becomes a call to pv.intention with nom
        // "modifierPerte", module "pv-champ" and an inner args whose pourcent is the text "1,5";
        // the refusal must then point to args.args.pourcent.
        ojson args{{"nom", k.nom}, {"args", k.args}};
        if (!minireseau) args["module"] = k.module;
        eprouvees[k.module].insert(k.nom);
        const auto r = espion.appeler(ojson{{"commande", commande}, {"args", args}}.dump(),
                                      {"main", merivo::origineApplication}, services);
        ASSERT_TRUE(r.contains("erreur")) << k.module << " " << k.nom << " " << r;
        EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES") << k.nom;
        EXPECT_EQ(r["erreur"]["chemin"], k.chemin) << k.module << " " << k.nom;
    }
    // Has to be read before the valid call below, which raises the same counter.
    EXPECT_EQ(executions, 0);

    // Une forme juste passe : l'espion tourne.
    const auto juste = espion.appeler(
        ojson{{"commande", "pv.intention"}, {"args", {{"module", "pv-autonome"}, {"nom", "choisirMonnaie"}, {"args", {{"monnaie", "EUR"}}}}}}
            .dump(),
        {"main", merivo::origineApplication}, services);
    // The counterpart of the refusals: without one accepted call, a table that refused everything
    // would pass all the checks above.
    EXPECT_TRUE(juste.contains("ok")) << juste;
    EXPECT_EQ(executions, 1);

    // Generic in its second parameter, so it takes any table that can be walked as name and value
    // pairs. A module without a single case gets an empty set from the map, and each of its
    // intentions is then reported.
    const auto couvertes = [&](const std::string& module, const auto& table) {
        for (const auto& [nom, _] : table) EXPECT_TRUE(eprouvees[module].count(nom)) << "intention sans cas : " << module << " " << nom;
    };
    couvertes("minireseau", merivo::intentionsMinireseau());
    couvertes("pv-autonome", merivo::SessionPvAutonome::intentions());
    // A new intention list needs its own line here, or its intentions could go untested without
    // any failure.
    couvertes("pv-champ", merivo::SessionPvChamp::intentions());
}

// Les arguments contrôlés sont ceux que lit le gestionnaire : les membres que
// le schéma ne cite pas sont abandonnés, ceux qui valent null s'il manquent
// sont posés.
TEST(TableCommandes, LeGestionnaireLitLaValeurControlee) {
    using namespace merivo::champs;
    essai::DossierEssai dossier;
    merivo::Services services(dossier.chemin());
    merivo::TableCommandes table;
    // Receives what the handler was given, which the reply does not show, since the handler
    // answers null.
    ojson recu;
    // n is a whole number from 0 to 10 and must be present; t may be text or null, and becomes
    // null when left out.
    table.enregistrer("essai.lire",
                      Schema::objet({requis("n", Schema::entier(0, 10)), nullSiAbsent("t", Schema::texte().ouNull())}),
                      [&recu](const ojson& args, merivo::Services&) {
                          recu = args;
                          return ojson(nullptr);
                      });
    const merivo::ContexteAppel ctx{"main", merivo::origineApplication};
    // 4.0 passes as a whole number although it is written with a decimal part. The unknown member
    // "autre" is dropped without a refusal here, whereas the commands of the program tested above
    // refuse an extra member such as args.x.
    ASSERT_TRUE(table.appeler(R"({"commande":"essai.lire","args":{"n":4.0,"autre":[1]}})", ctx, services).contains("ok"));
    EXPECT_EQ(recu, ojson::parse(R"({"n":4.0,"t":null})"));
    // In turn: a fraction, a value above 10, one below 0, a number written as text, and a t that
    // is neither text nor null. The last one has a valid n, so only the optional member can cause
    // its refusal.
    for (const char* fautif : {R"({"n":4.5})", R"({"n":11})", R"({"n":-1})", R"({"n":"4"})", R"({"n":1,"t":2})"}) {
        const auto r = table.appeler(std::string(R"({"commande":"essai.lire","args":)") + fautif + "}", ctx, services);
        EXPECT_EQ(r["erreur"]["code"], "ARGUMENTS_INVALIDES") << fautif;
    }
}

}  // namespace
