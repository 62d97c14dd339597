// Commandes de l'atelier de rapport (le service : rapports/atelier.h).
//
// Toutes prennent `module` ("minireseau" quand il manque, "pv-autonome",
// "pv-champ") :
//   rapport.ouvrir     {module?}                → projection (mini-réseau : état initial, ou le gardé rangé
//                                                  sous les sections actuelles ; PV : rapport neuf de l'étude)
//   rapport.etat       {module?}                → projection
//   rapport.operation  {module?, nom, id?, pas?, ids?, cible?, titre?, contenu?, mode?, apres?, miseEnPage?}
//                                               → projection (+ `nouvelle` : id du bloc ajouté)
//   rapport.section    {module?, cle}           → {typ} : texte actuel d'une section générée (null sans résultat frais)
//   rapport.apercu     {module?, largeurPx?}    → {pages: [{id, empreinte}…]} | {erreur} | {remplacee: true}
//                                                  (l'image PNG d'une page : merivo://app/apercu/<id>,
//                                                  largeurPx pixels de large, 720 par défaut)
//   rapport.exporter   {module?}                → {chemin} | {annule: true} ; échec : erreur + journal
//   rapport.insererImage {module?, apres?}      → projection + nouvelle | {annule: true} ; échec : erreur + journal
#include "commandes/services.h"
#include "commandes/table.h"
#include "rapports/trame_page.h"

namespace merivo {

namespace {

using rapports::ModuleRapport;

ModuleRapport moduleDe(const ojson& args) {
    if (!args.contains("module")) return ModuleRapport::minireseau;
    const auto m = args["module"].get<std::string>();
    return m == "pv-autonome" ? ModuleRapport::pvAutonome : m == "pv-champ" ? ModuleRapport::pvChamp : ModuleRapport::minireseau;
}

std::optional<std::string> texteFacultatif(const ojson& args, const char* nom) {
    if (!args.contains(nom) || !args[nom].is_string()) return std::nullopt;
    return args[nom].get<std::string>();
}

rapports::ChangementsMiseEnPage changementsDe(const ojson& m) {
    rapports::ChangementsMiseEnPage c;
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

rapports::OperationRapport operationDe(const ojson& a) {
    rapports::OperationRapport op;
    op.nom = a["nom"].get<std::string>();
    op.id = texteFacultatif(a, "id");
    op.cible = texteFacultatif(a, "cible");
    op.titre = texteFacultatif(a, "titre");
    op.contenu = texteFacultatif(a, "contenu");
    op.mode = texteFacultatif(a, "mode");
    op.apres = texteFacultatif(a, "apres");
    if (a.contains("pas")) op.pas = a["pas"].get<int>();
    if (a.contains("ids")) op.ids = a["ids"].get<std::vector<std::string>>();
    if (a.contains("miseEnPage")) op.miseEnPage = changementsDe(a["miseEnPage"]);
    return op;
}

}  // namespace

void enregistrerCommandesRapport(TableCommandes& table, Services&) {
    using namespace champs;
    const auto module = facultatif("module", Schema::enumeration({"minireseau", "pv-autonome", "pv-champ"}));
    const auto seul = Schema::objetStrict({module});
    table.enregistrer("rapport.ouvrir", seul, [](const ojson& a, Services& s) { return ojson(s.atelierRapport.ouvrir(moduleDe(a))); });
    table.enregistrer("rapport.etat", seul, [](const ojson& a, Services& s) { return ojson(s.atelierRapport.etat(moduleDe(a))); });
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
        [](const ojson& a, Services& s) { return ojson(s.atelierRapport.operation(moduleDe(a), operationDe(a))); });
    table.enregistrer("rapport.section", Schema::objetStrict({module, requis("cle", Schema::texteNonVide())}),
                      [](const ojson& a, Services& s) { return ojson(s.atelierRapport.section(moduleDe(a), a["cle"].get<std::string>())); });
    // La vue donne la largeur en pixels de sa colonne d'aperçu : une page
    // tramée plus large ne serait que réduite par le processus web, après
    // avoir coûté son tramage, son encodage et son transfert. Bornée : ni
    // image illisible, ni surface démesurée.
    table.enregistrer("rapport.apercu",
                      Schema::objetStrict({module, facultatif("largeurPx", Schema::entier(160, 2880))}),
                      [](const ojson& a, Services& s) {
                          const int largeur = a.contains("largeurPx") ? a["largeurPx"].get<int>() : rapports::largeurPageTrameePx;
                          return ojson(s.atelierRapport.apercu(moduleDe(a), largeur));
                      });
    table.enregistrer("rapport.exporter", seul, [](const ojson& a, Services& s) { return ojson(s.atelierRapport.exporter(moduleDe(a))); });
    table.enregistrer("rapport.insererImage", Schema::objetStrict({module, facultatif("apres", Schema::texte().ouNull())}),
                      [](const ojson& a, Services& s) {
                          return ojson(s.atelierRapport.insererImage(moduleDe(a), texteFacultatif(a, "apres")));
                      });
}

}  // namespace merivo
