// Aperçus du partage : ce que l'utilisateur lit de la fiche qui part, écrit
// par le cœur. Une petite fiche par module, avec les pièges qui ont déjà
// trompé l'écran : point au sud-ouest, contrôle au-delà de 100, ratio sous 1,
// clé inconnue, pointe à égalité, membre null.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "partage/apercus.h"

namespace {

using merivo::resultats::Definitions;
using merivo::resultats::Ligne;
using merivo::resultats::Rubrique;
using ojson = nlohmann::ordered_json;

const std::string nbsp = "\u00a0";

struct Attendue {
    std::string libelle, valeur, note;
};

struct CasApercu {
    const char* nom;
    const char* module;
    const char* fiche;
    std::vector<std::string> titres;
    std::vector<Attendue> lignes;       // chacune doit paraître, dans une rubrique quelconque
    std::vector<std::string> absents;   // libellés qui ne doivent pas paraître
    std::string paragrapheResultats;    // vide : les résultats sont une table
};

const Attendue* trouver(const std::vector<Rubrique>& rubriques, const Attendue& a) {
    static Attendue trouvee;
    for (const auto& r : rubriques)
        for (const auto& b : r.blocs)
            if (const auto* d = std::get_if<Definitions>(&b))
                for (const auto& l : d->lignes)
                    if (l.libelle == a.libelle && l.valeur == a.valeur) {
                        trouvee = {l.libelle, l.valeur, l.note};
                        return &trouvee;
                    }
    return nullptr;
}

bool libellePresent(const std::vector<Rubrique>& rubriques, const std::string& libelle) {
    for (const auto& r : rubriques)
        for (const auto& b : r.blocs)
            if (const auto* d = std::get_if<Definitions>(&b))
                for (const auto& l : d->lignes)
                    if (l.libelle == libelle) return true;
    return false;
}

const std::vector<CasApercu>& cas() {
    static const std::vector<CasApercu> c{
        {"installation autonome",
         "pv-autonome",
         R"({"logiciel":{"version":"1.1.0","enregistre_le":"2027-02-28"},
             "lieu":{"point":{"latitude_deg":9.8,"longitude_deg":-9.7}},
             "panneaux":{"inclinaison_deg":10,"orientation_deg":0,"module_wc":550},
             "ressource":null,
             "appareils":[{"nom":"Lampe","puissance_w":10,"heures_par_jour":5,"quantite":4,"moment":"soir"},
                          {"nom":"","puissance_w":60,"heures_par_jour":2.5,"quantite":1,"moment":"jour_nuit"}],
             "systeme":{"jours_autonomie":2,"batterie":"plomb"},
             "prix":{"monnaie":"GNF","kwc_installe":9000000,"kwh_batterie":null,"onduleur_par_kw":1,"kwh_evite":1},
             "resultats":null})",
         {"Lieu", "Panneaux", "Ressource", "Appareils", "Système", "Prix saisis", "Résultats", "Logiciel"},
         {{"Point arrondi", "9,8° N, 9,7° O", "à 0,1°, une dizaine de kilomètres"},
          {"Lampe", "10 W × 5,0 h × 4", "Soirée"},
          {"-", "60 W × 2,5 h × 1", "Jour et nuit"},
          {"Données", "aucune ressource lue", ""},
          {"Batterie", "Plomb", ""},
          {"kWc installé", "9" + nbsp + "000" + nbsp + "000 GNF", ""},
          // Un prix absent de la fiche ne se lit pas comme 0.
          {"kWh de batterie", "-", ""},
          {"Enregistrée le", "28/02/2027", ""}},
         {},
         "Le dimensionnement n'a pas abouti : aucun résultat ne part."},
        {"installation autonome dimensionnée",
         "pv-autonome",
         R"({"logiciel":{"version":"1.1.0","enregistre_le":"2027-13-01"},"lieu":null,"ressource":{"mode":"cale","version_base":null},
             "appareils":[],"prix":{"monnaie":"USD"},
             "resultats":{"puissance_champ_kwc":1.65,"nombre_modules":3,"capacite_batterie_kwh":4.8,"puissance_onduleur_kw":1.2,
                          "productible_annuel_kwh":2500.4,"taux_autonomie":0.994,"mois_defavorable":8,
                          "cout_installation":null,"economies_annuelles":null,"temps_retour_ans":null,"energie_non_servie":0.0123}})",
         {"Lieu", "Panneaux", "Ressource", "Appareils", "Système", "Prix saisis", "Résultats", "Logiciel"},
         {{"aucun site posé", "", ""},
          {"Données", "calées", ""},
          {"aucun appareil", "", ""},
          {"Champ", "1,65 kWc", ""},
          {"Onduleur", "1,20 kW", ""},
          {"Productible annuel", "2" + nbsp + "500 kWh/an", ""},
          {"Taux d'autonomie", "99" + nbsp + "%", ""},
          {"Mois défavorable", "août", ""},
          {"Énergie non servie", "1,2" + nbsp + "%", "simulation heure par heure"},
          // Une date qui n'existe pas ne devient pas une autre date.
          {"Enregistrée le", "-", ""}},
         {"Base", "Coût d'installation", "Économies annuelles", "Temps de retour"},
         ""},
        {"champ PV",
         "pv-champ",
         R"({"logiciel":{"version":"1.1.0","enregistre_le":"2027-02-28"},
             "lieu":{"sous_prefecture":"GN00100101"},
             "ressource":{"mode":"cale","version_base":"tavik-gin-20260912"},
             "plan":{"inclinaison_deg":12,"orientation_deg":0},
             "conditions":{"kwc_cible":50,"t_min_c":15,"t_max_c":40,"hse_moyenne":null},
             "module":{"puissance_crete_w":550,"voc_v":49.9,"isc_a":14,"vmp_v":41.8,"imp_a":13.16,
                       "beta_voc_pct_par_c":-0.25,"beta_vmp_pct_par_c":-0.3,"gamma_pmax_pct_par_c":null,"noct_c":45,"fusible_max_a":null},
             "onduleur":{"puissance_ac_nom_w":50000,"tension_dc_max_v":1100,"mppt_min_v":200,"mppt_max_v":1000,
                         "courant_mppt_max_a":32,"nombre_mppt":4,"puissance_dc_max_w":75250},
             "pertes":[{"cle":"salissure","fraction":0.02},{"cle":"poussiere_rouge","fraction":0.015}],
             "cablage":{"longueur_string_m":30,"longueur_principal_dc_m":20,"longueur_ac_m":50,"chute_max_dc_pct":1.5,"chute_max_ac_pct":1,
                        "materiau":"aluminium","tension_ac_v":400,"triphase":true,"facteur_deratage":0.8,
                        "longueur_module_m":2.278,"largeur_module_m":1.134},
             "resultats":{"modules_par_string":18,"modules_par_string_min":14,"modules_par_string_max":20,"fenetre_valide":true,
                          "nombre_strings":5,"strings_par_mppt":1,"nombre_onduleurs":1,"nombre_modules":90,
                          "puissance_dc_kwc":49.5,"ratio_dc_ac":0.5775,"t_cellule_max_c":70,
                          "verifications":[{"cle":"tension_froid","valeur":1065.49,"limite":1000,"respecte":false,"marge":-65},
                                           {"cle":"ratio_dc_ac","valeur":0.5775,"limite":1.3,"respecte":true,"marge":0.5}],
                          "pr_reel":0.8123,"productible_annuel_kwh":80123.4,"productible_specifique_kwh_kwc":1618.6,
                          "cables":[{"cle":"string_dc","section_mm2":6,"contrainte":"chute"},{"cle":"ac","section_mm2":35,"contrainte":"ampacite"}],
                          "protections":[{"cle":"fusible_string","quantite":10,"calibre":"20 A gPV","conforme":true},
                                         {"cle":"parafoudre_ac","quantite":1,"calibre":"Type 2","conforme":null}]}})",
         {"Lieu", "Ressource", "Plan des panneaux", "Cible", "Fiche du module", "Fiche de l'onduleur", "Pertes",
          "Longueurs et seuils", "Réseau", "Résultats", "Logiciel"},
         {{"Sous-préfecture", "Boffa Centre", "GN00100101"},
          {"Base", "tavik-gin-20260912", ""},
          {"Puissance cible", "50,0 kWc", ""},
          {"NOCT", "45 °C", ""},
          // Les fiches d'onduleur sont en watts, l'aperçu en kilowatts.
          {"Puissance AC", "50,0 kW", ""},
          {"Puissance DC max", "75,3 kW", ""},
          {"MPPT min – MPPT max", "200 à 1" + nbsp + "000 V", ""},
          {"Salissure", "2,0" + nbsp + "%", ""},
          {"poussiere_rouge", "1,5" + nbsp + "%", ""},
          {"Conducteur", "Aluminium", ""},
          {"Dimensions module", "2,28 × 1,13 m", ""},
          {"Modules par string", "18", "14 à 20 modules"},
          {"Ratio DC/AC", "0,58", ""},
          // Au-delà de 100, un contrôle se lit sans décimale ; en dessous, avec celles qui le gardent lisible.
          {"Tension à froid ≤ DC max onduleur", "1" + nbsp + "065 / 1" + nbsp + "000", "non conforme"},
          {"Ratio DC/AC ≤ max", "0,58 / 1,3", "conforme"},
          {"Production annuelle", "80" + nbsp + "123 kWh/an", ""},
          {"Productible spécifique", "1" + nbsp + "619 kWh/kWc", ""},
          {"Câble de string", "6,0 mm²", "chute de tension"},
          {"Câble AC", "35,0 mm²", "ampacité"},
          {"Fusible de string", "10 × 20 A gPV", "conforme"}},
         {"Coeff. Pmax γ", "Fusible série max", "Ensoleillement au plan"},
         ""},
        {"mini-réseau",
         "minireseau",
         R"({"logiciel":{"version":"1.1.0","enregistre_le":"2027-02-28"},"lieu":null,"ressource":null,
             "champ":{"pr":0.8,"convention_pr":"tout_compris","inclinaison_deg":10,"degradation_annuelle":0.005,"plan_actif":true,"orientation_deg":180,"albedo":0.2},
             "charge":{"postes":[{"nom":"Moulin","energie_jour_kwh":12,
                                  "profil_24":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,3,3,1,1,1]}],
                       "facteurs_mensuels":[1,1.1],"croissance_annuelle":[1,1.02,1.04]},
             "stockage":{"eta_charge":0.95,"eta_decharge":0.95,"profondeur_decharge":0.8,"vieillissement_annuel":0.02,
                         "puissance_charge_max_kw":null,"puissance_decharge_max_kw":null},
             "groupe":null,
             "dimensionnement":{"horizon_annees":3,"cible_lpsp":0.05,"cible_lpsp_puissance":null,
                                "grille_champ":{"min":40,"max":150,"pas":10},"grille_stockage":{"min":null,"max":1000,"pas":100}},
             "prix":{"monnaie":"GNF","cout_par_kwc":900,"cout_par_kwh_utile":350,"taux_actualisation":null,"opex_annuel":null,
                     "capex_complement":null,"annee_remplacement_stockage":8},
             "resultats":null})",
         {"Lieu", "Ressource", "Champ photovoltaïque", "Charge", "Stockage", "Groupe électrogène", "Dimensionnement",
          "Prix et économie", "Résultats", "Logiciel"},
         {{"Ratio de performance", "80" + nbsp + "%", "tout compris"},
          {"Mise au plan", "oui, orientation 180°", ""},
          // Deux heures à égalité : la pointe est la plus tôt.
          {"Moulin", "12,0 kWh/j", "profil sur 24 h, pointe à 19 h"},
          {"Facteurs mensuels", "1,00 à 1,10", ""},
          {"Croissance", "×1,00 à ×1,04", "3 années"},
          {"aucun groupe", "", ""},
          {"Horizon", "3 ans", ""},
          {"Champ balayé", "40 à 150 kWc, pas 10", ""},
          {"Stockage balayé", "-", ""},
          {"Remplacement du stockage", "année 8", ""}},
         {"Taux d'actualisation", "Charge maximale"},
         "Aucun calcul à jour : aucun résultat ne part. Lancez le calcul avant d'enregistrer pour partager la configuration retenue."},
        {"mini-réseau calculé",
         "minireseau",
         R"({"logiciel":{"version":"1.1.0","enregistre_le":"2027-02-28"},"lieu":{"sous_prefecture":"GN99999999"},"ressource":null,
             "champ":{"convention_pr":"hors_corrections","plan_actif":false},
             "charge":{"postes":[],"facteurs_mensuels":[],"croissance_annuelle":[1]},
             "groupe":{"puissance_kw":null,"charge_minimale":0.3,"disponibilite":0.9,"prix_litre_carburant":12000},
             "dimensionnement":{"horizon_annees":1},
             "prix":{"monnaie":"GNF"},
             "resultats":{"champ_kwc":60,"stockage_kwh":240,"demande_kwh_an":90000,"lpsp_vecu":0.01,"lpsp_hors_groupe":0.2,"part_groupe":0.15,
                          "non_servie_energie_kwh_an":700.4,"non_servie_puissance_kwh_an":200.3,"heures_groupe_an":812,"demarrages_groupe_an":1.4,
                          "carburant_litres_an":4000,"cout_carburant_an":null,"co2_kg_an":10600,"lcoe_par_kwh":3100,
                          "part_capex":0.5,"part_opex":0.1,"part_carburant":0.3,"part_remplacement":0.1}})",
         {"Lieu", "Ressource", "Champ photovoltaïque", "Charge", "Stockage", "Groupe électrogène", "Dimensionnement",
          "Prix et économie", "Résultats", "Logiciel"},
         {// Un code que la base ne connaît pas se montre tel quel.
          {"Sous-préfecture", "GN99999999", "GN99999999"},
          {"Ratio de performance", "-", "hors corrections"},
          {"Mise au plan", "non, à l'horizontale", ""},
          {"aucun poste", "", ""},
          {"Facteurs mensuels", "-", ""},
          {"Croissance", "×1,00 à ×1,00", "1 année"},
          {"Puissance", "-", ""},
          {"Prix du litre", "12" + nbsp + "000 GNF", ""},
          {"Horizon", "1 an", ""},
          {"Champ", "60,0 kWc", ""},
          // Énergie et puissance manquantes réunies.
          {"Énergie non servie", "901 kWh/an", ""},
          {"Marche du groupe", "812 h/an", "1 démarrage par an"},
          {"Carburant", "4" + nbsp + "000 L/an", ""},
          {"Coût actualisé du kWh", "3" + nbsp + "100 GNF/kWh",
           "investissement 50" + nbsp + "%, exploitation 10" + nbsp + "%, carburant 30" + nbsp + "%, remplacement 10" + nbsp + "%"}},
         {"Consommation à mi-charge"},
         ""},
    };
    return c;
}

TEST(ApercusPartage, RubriquesEtLignesDesTroisModules) {
    for (const auto& c : cas()) {
        SCOPED_TRACE(c.nom);
        const merivo::DemandePartage demande{c.module, std::string(c.module) + "@1", ojson::parse(c.fiche)};
        const auto rubriques = merivo::apercuPartage(demande);
        std::vector<std::string> titres;
        for (const auto& r : rubriques) titres.push_back(r.titre);
        EXPECT_EQ(titres, c.titres);
        for (const auto& a : c.lignes) {
            const auto* l = trouver(rubriques, a);
            ASSERT_NE(l, nullptr) << "ligne absente : " << a.libelle << " = " << a.valeur;
            EXPECT_EQ(l->note, a.note) << a.libelle;
        }
        for (const auto& libelle : c.absents) EXPECT_FALSE(libellePresent(rubriques, libelle)) << libelle;
        // Les résultats : une table, ou la phrase seule quand la fiche n'en porte pas.
        const auto& resultats = rubriques.at(rubriques.size() - 2);
        ASSERT_EQ(resultats.blocs.size(), 1u);
        if (c.paragrapheResultats.empty()) {
            EXPECT_TRUE(std::holds_alternative<Definitions>(resultats.blocs[0]));
        } else {
            const auto* p = std::get_if<Ligne>(&resultats.blocs[0]);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->texte, c.paragrapheResultats);
        }
    }
}

TEST(ApercusPartage, ModuleInconnuSansRubrique) {
    EXPECT_TRUE(merivo::apercuPartage({"autre", "autre@1", ojson::object()}).empty());
}

}  // namespace
