// Registre des champs, complétude, porte de calcul, JSON canonique, empreinte
// de l'entrée et fraîcheur d'un résultat.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "commun/erreurs.h"
#include "etudes/analyse_ressource.h"
#include "etudes/canonique.h"
#include "etudes/entrees_etude.h"
#include "etudes/registre.h"
#include "fixture_etude.h"

using namespace merivo;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

ojson motifs(const PorteCalcul& p) {
    ojson r = ojson::array();
    for (const auto& m : p.motifs) {
        ojson maillons = ojson::array();
        for (auto x : m.maillons) maillons.push_back(x);
        r.push_back({m.code, maillons});
    }
    return r;
}

EtatCompletude etape(const EtudeMinireseau& e, std::string_view nom) { return completudeEtape(nom, vueRegistre(e)); }

const std::shared_ptr<const std::string>& texteVillage() {
    static const auto t = essais::texteRessourcePoint(essais::enregistrementVingtCinqAns());
    return t;
}

// Le texte du village avec un calage donné.
std::shared_ptr<const std::string> texteCale(CalageSaisonnier calage) {
    auto f = lireFichierRessource(*texteVillage());
    f.ressource.calage = std::move(calage);
    return std::make_shared<const std::string>(ecrireFichierRessource(f));
}

}  // namespace

TEST(Registre, EtudeNeuveSansSite) {
    const auto e = normaliser(etudeMinireseauParDefaut());
    EXPECT_EQ(registreChamps().size(), 45u);
    EXPECT_EQ(etape(e, "charge"), EtatCompletude::vide);
    EXPECT_EQ(etape(e, "groupe"), EtatCompletude::sansObjet);
    EXPECT_EQ(etape(e, "resultats"), EtatCompletude::complet);
    EXPECT_EQ(motifs(porteCalcul(e)), ojson::parse(R"([["champs_a_remplir",["charge"]],["ressource_non_resolue",[]]])"));
    EXPECT_FALSE(porteCalcul(e).peut);
    EXPECT_THROW(completudeOnglet("site", "plan", vueRegistre(e)), ErreurInterne);
    try {
        completudeOnglet("site", "plan", vueRegistre(e));
    } catch (const std::exception& x) {
        EXPECT_STREQ(x.what(), "onglet non declare a l'etape site : plan");
    }
}

TEST(Registre, ChampsBloquantsParLaSonde) {
    std::vector<std::string> libres;
    for (const auto& c : registreChamps())
        if (!champBloquant(c.cle)) libres.emplace_back(c.cle);
    EXPECT_EQ(libres, (std::vector<std::string>{"site.nom", "site.latitudeDeg", "site.longitudeDeg", "ressource.editionId",
                                                "ressource.serieClimatologie", "ressource.serieSol"}));
}

TEST(Registre, EtatsDesOngletsEtDesEtapes) {
    using V = EtatValeur;
    using C = EtatCompletude;
    EXPECT_EQ(etatOnglet({}), C::complet);
    EXPECT_EQ(etatOnglet({V::sansObjet, V::sansObjet}), C::sansObjet);
    EXPECT_EQ(etatOnglet({V::vide, V::sansObjet}), C::vide);
    EXPECT_EQ(etatOnglet({V::vide, V::rempli}), C::partiel);
    EXPECT_EQ(etatOnglet({V::rempli, V::sansObjet}), C::complet);
    EXPECT_EQ(etatEtape({C::complet, C::vide}), C::vide);  // pas « partiel »
    EXPECT_EQ(etatEtape({C::complet, C::partiel, C::sansObjet}), C::partiel);
    EXPECT_EQ(etatEtape({C::sansObjet}), C::sansObjet);
    EXPECT_EQ(etatValeur(ojson("  ")), V::vide);
    // Un nom fait d'espaces insécables est vide, comme la vue et l'enregistrement le voient.
    EXPECT_EQ(etatValeur(ojson("\u00a0\u202f\u3000")), V::vide);
    EXPECT_EQ(etatValeur(ojson::array()), V::vide);
    EXPECT_EQ(etatValeur(ojson(0)), V::rempli);
    EXPECT_EQ(etatValeur(ojson(false)), V::rempli);
    EXPECT_EQ(etatValeur(std::nullopt), V::sansObjet);
}

TEST(Registre, PorteDUneEtudeResolue) {
    auto e = essais::etudeVillage(texteVillage());
    EXPECT_TRUE(porteCalcul(e).peut) << motifs(porteCalcul(e)).dump();
    // Un pas nul : l'axe n'a pas de valeur, seule la simulation est refusée.
    auto pasNul = e;
    pasNul.grille.champ.pas = 0;
    EXPECT_EQ(motifs(porteCalcul(pasNul)), ojson::parse(R"([["valeur_refusee",["simulation"]]])"));
    // Un groupe ajouté sans puissance : à remplir, sans verdict.
    auto groupe = e;
    groupe.groupe = GroupeMinireseau{};
    EXPECT_EQ(motifs(porteCalcul(groupe)), ojson::parse(R"([["champs_a_remplir",["groupe"]]])"));
    for (const auto& v : verdictsChamps(groupe, vueRegistre(groupe)))
        if (v.etape == "groupe") EXPECT_FALSE(v.faute);
    // Un facultatif effacé est sans objet ; une borne nulle est à remplir.
    auto efface = e;
    efface.cible.lpspPuissance.reset();
    efface.stockage.puissanceChargeMaxKw.reset();
    efface.selection.margeCransRecommandation.reset();
    EXPECT_TRUE(porteCalcul(efface).peut);
    auto borne = e;
    borne.grille.stockage.max.reset();
    EXPECT_EQ(motifs(porteCalcul(borne)), ojson::parse(R"([["champs_a_remplir",["simulation"]]])"));
    // Un refus du moteur devient un verdict : ses mots, en virgules décimales.
    auto rendement = e;
    rendement.stockage.etaCharge = 1.2;
    const auto verdicts = verdictsChamps(rendement, vueRegistre(rendement));
    const auto it = std::find_if(verdicts.begin(), verdicts.end(), [](auto& v) { return v.cle == "stockage"; });
    ASSERT_TRUE(it != verdicts.end() && it->faute);
    EXPECT_EQ(*it->faute, "rendements hors bornes : charge 1,2, décharge 0,95");
}

TEST(Registre, RessourceEtSerieSol) {
    // Brut : la série sol est sans objet. Calé sans série sol : vide mais
    // n'empêche pas le calcul.
    auto brut = essais::etudeVillage(texteVillage());
    const auto vueBrut = vueRegistre(brut);
    EXPECT_EQ(completudeOnglet("ressource", "selection", vueBrut), EtatCompletude::vide);
    CalageSaisonnier calage;
    for (int m = 1; m <= 12; ++m) calage.saisons.push_back({"m" + std::to_string(m), {double(m)}, 0.01});
    auto cale = essais::etudeVillage(texteCale(calage));
    cale.ressource.editionId = "e";
    cale.ressource.serieClimatologie = "s";
    EXPECT_EQ(modeEffectif(cale), "cale");
    EXPECT_EQ(completudeOnglet("ressource", "selection", vueRegistre(cale)), EtatCompletude::partiel);
    EXPECT_TRUE(porteCalcul(cale).peut) << motifs(porteCalcul(cale)).dump();
    // Un calage sans saison : vide, et la ressource n'est pas résolue.
    auto vide = essais::etudeVillage(texteCale({}));
    EXPECT_EQ(motifs(porteCalcul(vide)), ojson::parse(R"([["ressource_non_resolue",[]]])"));
}

TEST(Canonique, MembresTriesAbsentsOmis) {
    json a = json::object();
    a["b"] = 1;
    a["a"] = json::array({1, nullptr});
    EXPECT_EQ(jsonCanonique(a), R"({"a":[1,null],"b":1})");
    EXPECT_EQ(jsonCanonique(json{{"a", 1}, {"Z", 2}}), R"({"Z":2,"a":1})");
    EXPECT_EQ(jsonCanonique(json{{"x", 0.1}, {"y", 1e21}, {"z", std::nan("")}}), R"({"x":0.1,"y":1e+21,"z":null})");
}

TEST(Fraicheur, SeulesLesEntreesDuMoteurPeriment) {
    const auto etude = essais::etudeVillage(texteVillage());
    const auto empreinte = *empreinteFichierEtude(etude);
    auto frais = changerMonnaie(etude, "EUR");
    frais.site.nom = "Autre";
    frais.economie = EconomieMinireseau{0.08, 1000, std::nullopt, std::nullopt};
    frais.groupe->prixLitreCarburant = std::optional<double>{1.2};
    EXPECT_EQ(fraicheurResultat(empreinte, frais), FraicheurResultat::frais);
    auto poids = etude;
    poids.charge.postes[0].profil24[3] += 1;
    EXPECT_EQ(fraicheurResultat(empreinte, poids), FraicheurResultat::perime);
    auto sansTexte = etude;
    sansTexte.fichierTavik = {};
    EXPECT_EQ(fraicheurResultat(empreinte, sansTexte), FraicheurResultat::nonCertifie);
    // Un texte d'un autre site ne certifie rien.
    auto ailleurs = etude;
    ailleurs.site.latitudeDeg = 11;
    EXPECT_EQ(fraicheurResultat(empreinte, ailleurs), FraicheurResultat::nonCertifie);
}

// « Non certifié » dit que le fichier a été retiré : une étude qui tient son
// fichier mais ne s'assemble plus n'est que périmée.
TEST(Fraicheur, NonCertifieSeulementSansFichier) {
    const auto etude = essais::etudeVillage(texteVillage());
    const auto empreinte = *empreinteFichierEtude(etude);
    const std::vector<std::pair<std::string, std::function<void(EtudeMinireseau&)>>> cas{
        // La grille manuelle démesurée de la sonde : De 1, À 100 000, Pas 0,01.
        {"grille De 1 À 100 000 Pas 0,01", [](EtudeMinireseau& e) { e.grille.champ = {1, 100000, 0.01}; }},
        {"groupe sans puissance", [](EtudeMinireseau& e) { e.groupe->puissanceKw = std::nullopt; }},
        {"pas nul", [](EtudeMinireseau& e) { e.grille.stockage.pas = 0; }},
    };
    for (const auto& [quoi, changer] : cas) {
        auto e = etude;
        changer(e);
        EXPECT_EQ(fraicheurResultat(empreinte, e), FraicheurResultat::perime) << quoi;
        e.fichierTavik = {};
        EXPECT_EQ(fraicheurResultat(empreinte, e), FraicheurResultat::nonCertifie) << quoi;
    }
}

TEST(Fraicheur, EmpreinteDuBlocDeRessource) {
    // Seul le bloc de ressource compte : des métadonnées différentes donnent
    // la même empreinte, un éclairement changé une autre.
    const auto a = lireFichierRessource(*texteVillage());
    auto b = a;
    b.metadonnees["identite"]["nom"] = "Autre nom";
    EXPECT_EQ(empreinteRessource(a.ressource, a.corrections), empreinteRessource(b.ressource, b.corrections));
    auto serie = std::make_shared<SerieHoraire>(*a.ressource.enregistrementType.sequence);
    serie->ghi[5000] += 1;
    b.ressource.enregistrementType.sequence = serie;
    EXPECT_NE(empreinteRessource(a.ressource, a.corrections), empreinteRessource(b.ressource, b.corrections));
    // Même poignée, même analyse : le texte n'est pas relu.
    EXPECT_EQ(analyserTexte(texteVillage()).get(), analyserTexte(texteVillage()).get());
}
