#include <gtest/gtest.h>

#include <cmath>

#include "commandes/services.h"
#include "commandes/table.h"
#include "commun/erreurs.h"
#include "essai/dossier_essai.h"
#include "caches_essai.h"
#include "ressource/capsule.h"
#include "ressource/fichier_ressource.h"
#include "ressource/transposition.h"

namespace merivo {
namespace {

using merivo::essais::capsulesEssai;
using merivo::essais::seriesEssai;


const BaseSousPrefectures& base() { return baseSousPrefectures(); }

const SousPrefecture& boffa() {
    const auto* sp = trouverSousPrefecture("GN00100101");
    EXPECT_NE(sp, nullptr);
    return *sp;
}

// Lecture partagée par les essais : la série de la maille "10;-15" et les
// deux capsules relues.
struct Capsules {
    SerieHorairePartagee serie = seriesEssai().chargerSerieHoraire("10;-15");
    std::string texteBrut = synthetiserCapsule(base(), boffa(), false, serie);
    std::string texteCale = synthetiserCapsule(base(), boffa(), true, serie);
    FichierRessource brut = lireFichierRessource(texteBrut);
    FichierRessource cale = lireFichierRessource(texteCale);
};

const Capsules& capsules() {
    static const Capsules c;
    return c;
}

TEST(Capsule, BrutRelueAvecSesIdentifiants) {
    const auto& f = capsules().brut;
    const auto& r = f.ressource;
    EXPECT_FALSE(r.calage);
    EXPECT_FALSE(r.calageNul);
    EXPECT_EQ(r.climatologieHep, std::vector<double>(boffa().ghiBrut.begin(), boffa().ghiBrut.end()));
    for (const auto* e : {&r.enregistrementType, &r.enregistrementContraignant}) {
        EXPECT_EQ(e->sequence->taille(), 219144u);
        EXPECT_EQ(e->periode, (Periode{"2001-01", "2025-12"}));
    }
    // La même série, une seule fois en mémoire après relecture.
    EXPECT_EQ(r.enregistrementType.sequence, r.enregistrementContraignant.sequence);
    EXPECT_EQ(*r.enregistrementType.sequence, *capsules().serie);
    EXPECT_EQ(r.domaineValidite, (Periode{"2001-01", "2025-12"}));
    EXPECT_FALSE(f.corrections.thermique);
    EXPECT_FALSE(f.corrections.salissure);
    EXPECT_FALSE(r.selectionContraignante);
    ASSERT_TRUE(r.temperaturesConception);
    EXPECT_EQ(r.temperaturesConception->froidC, 17);
    EXPECT_EQ(r.temperaturesConception->chaudC, 40.3);

    const auto& m = f.metadonnees;
    EXPECT_EQ(m["identite"]["nom"], "Boffa Centre");
    EXPECT_EQ(m["identite"]["latitudeDeg"], 10.1941);
    EXPECT_EQ(m["identite"]["longitudeDeg"], -14.1287);
    EXPECT_EQ(m["edition"]["id"], "base-sous-prefectures:calage-guinee-v3:2026-09-12");
    EXPECT_EQ(m["edition"]["revisionSource"], "gin_boffa:" + base().mailles.at("10;-15").empreinte);
    EXPECT_EQ(m["provenance"]["climatologieAuPoint"]["code"], "GN00100101_ghi_normale_1991_2020");
    EXPECT_EQ(m["provenance"]["climatologieAuPoint"]["periode"], "1991-01/2020-12");
    for (const char* cle : {"climatologieSource", "sequenceType", "sequenceContraignant"}) {
        EXPECT_EQ(m["provenance"][cle]["code"], "gin_boffa_ghi_nasa_power_2001_2025");
        EXPECT_EQ(m["provenance"][cle]["periode"], "2001-01/2025-12");
    }
    for (const auto& [cle, p] : m["provenance"].items()) EXPECT_EQ(p["confiance"], "brut") << cle;
    EXPECT_NEAR(r.hepAnnuelleReconstituee, 5.4531, 5e-5);
    // Le texte se relit et se réécrit à l'identique.
    EXPECT_EQ(ecrireFichierRessource(f), capsules().texteBrut);
}

TEST(Capsule, CaleeAvecDouzeSaisonsEtSaTransposition) {
    const auto& f = capsules().cale;
    const auto& r = f.ressource;
    ASSERT_TRUE(r.calage);
    ASSERT_EQ(r.calage->saisons.size(), 12u);
    for (std::size_t m = 0; m < 12; ++m) {
        EXPECT_EQ(r.calage->saisons[m].nom, nomsMois[m]);
        EXPECT_EQ(r.calage->saisons[m].mois, std::vector<double>{double(m + 1)});
    }
    EXPECT_EQ(f.metadonnees["provenance"]["climatologieAuPoint"]["confiance"], "calage-guinee-v3");
    EXPECT_EQ(f.metadonnees["provenance"]["sequenceType"]["confiance"], "brut");
    EXPECT_NEAR(r.hepAnnuelleReconstituee, 5.4041, 5e-5);

    const auto t = transposerRessource(r);
    for (std::size_t m = 0; m < 12; ++m) EXPECT_NEAR(t.climatologieCaleeHep[m], boffa().ghiCale[m], 1e-12) << m;
    EXPECT_EQ(r.hepAnnuelleReconstituee, hepAnnuelle(t.climatologieCaleeHep));
    EXPECT_NEAR(t.facteursParMois[0], 0.9778, 5e-4);
    EXPECT_NEAR(t.facteursParMois[6], 1.0118, 5e-4);
    EXPECT_EQ(t.type.ghiSite.size(), 219144u);
    // Transposée, chaque mois calendaire de la série a pour moyenne la
    // climatologie calée.
    SerieHoraire transposee = *capsules().serie;
    transposee.ghi = t.type.ghiSite;
    const auto moyennes = climatologieDeSerie(transposee);
    for (std::size_t m = 0; m < 12; ++m) EXPECT_NEAR(moyennes[m], boffa().ghiCale[m], 1e-9) << m;
}

TEST(Capsule, ClimatologieSourceDeLaMaille) {
    const auto& source = capsules().brut.ressource.climatologieSourceHep;
    ASSERT_EQ(source.size(), 12u);
    EXPECT_NEAR(source[0], 5.5658, 5e-5);
    EXPECT_NEAR(source[7], 4.1812, 5e-5);
    EXPECT_EQ(source, climatologieDeSerie(*capsules().serie));
}

TEST(Capsule, MailleAbsenteEtCalageDeLaBase) {
    auto sp = boffa();
    sp.maille = "6;-8";
    try {
        synthetiserCapsule(base(), sp, false, capsules().serie);
        FAIL();
    } catch (const ErreurDonnees& e) {
        // Une sous-préfecture dont la maille manque : base endommagée.
        EXPECT_STREQ(e.what(), "maille 6;-8 absente de la base");
    }
    const auto c = calageDeSousPrefecture(sp);
    EXPECT_EQ(c.saisons[0].biais, sp.ghiBrut[0] / sp.ghiCale[0] - 1);
}

TEST(Capsule, VerdictDeSousPrefecture) {
    const auto v = construireVerdictSousPrefecture(base(), boffa());
    EXPECT_EQ(v["localiteNom"], "Boffa Centre");
    EXPECT_EQ(v["celluleLatMin"], 10);
    EXPECT_EQ(v["celluleLonMin"], -15);
    EXPECT_EQ(v["couvert"], true);
    EXPECT_EQ(v["memeCellule"], true);
    EXPECT_EQ(v["distanceKm"], 0);
    EXPECT_EQ(v["stationCalageCode"], "nigeria-bauchi");
    EXPECT_EQ(v["ancreCalage"], "nigeria-bauchi");
    EXPECT_EQ(v["ancreLibelle"], "Bauchi");
    EXPECT_EQ(v["ancrePays"], "Nigéria");
    EXPECT_EQ(v["versionCalage"], "calage-guinee-v3");
    EXPECT_EQ(v["residuGhiP80Pct"], 2.98);
    EXPECT_EQ(v["residuDniP80Pct"], 6.09);
    EXPECT_EQ(v["ancreDni"], "guineabissau-gabu");
    EXPECT_TRUE(v["distanceStationKm"].is_null());
    EXPECT_TRUE(v["reserves"].is_null());
    EXPECT_FALSE(v.contains("localiteCode"));
    ASSERT_EQ(v["saisons"].size(), 12u);
    EXPECT_EQ(v["saisons"][7]["nom"], "août");

    auto sp = boffa();
    sp.donneursGhi = {"pas-une-station"};
    const auto w = construireVerdictSousPrefecture(base(), sp);
    EXPECT_TRUE(w["ancreLibelle"].is_null());
    EXPECT_TRUE(w["ancrePays"].is_null());

    // Le même enregistrement à chaque appel.
    EXPECT_EQ(capsulesEssai().verdictSousPrefecture("GN00100101"), capsulesEssai().verdictSousPrefecture("GN00100101"));
}

TEST(Capsule, CacheRendPoigneeResumeEtTexteRegenere) {
    auto& cache = capsulesEssai();
    const auto c = cache.capsuleSousPrefecture("GN00100101", true);
    EXPECT_EQ(c.poignee, "base-sous-prefectures:calage-guinee-v3:2026-09-12|GN00100101|cale");
    const auto& r = c.resume;
    EXPECT_EQ(r["heures"]["type"], 219144);
    EXPECT_EQ(r["heures"]["contraignant"], 219144);
    EXPECT_EQ(r["saisons"].size(), 12u);
    EXPECT_EQ(r["periodes"]["type"]["debut"], "2001-01");
    EXPECT_EQ(r["moyennesMoisHeure"]["moyennes"].size(), 12u);
    EXPECT_EQ(r["moyennesMoisHeure"]["moyennes"][0].size(), 24u);
    EXPECT_EQ(r["moyennesMoisHeure"]["moyennes"][0][0], 0);  // nuit à 0 h UTC
    EXPECT_GT(r["moyennesMoisHeure"]["maximum"].get<double>(), 500);
    EXPECT_NEAR(r["hepAnnuelleReconstituee"].get<double>(), 5.4041, 5e-5);

    const auto texte = cache.texte(c.poignee);
    EXPECT_EQ(*texte, capsules().texteCale);
    EXPECT_EQ(cache.texte(c.poignee), texte);  // gardé parmi les derniers
    EXPECT_EQ(cache.fichier(c.poignee), capsules().cale);
    // Le plus ancien texte sort ; il est régénéré à l'identique.
    cache.texte(cache.capsuleSousPrefecture("GN00100101", false).poignee);
    cache.texte(cache.capsuleSousPrefecture("GN00800607", false).poignee);
    const auto regenere = cache.texte(c.poignee);
    EXPECT_NE(regenere, texte);
    EXPECT_EQ(*regenere, *texte);

    EXPECT_THROW(cache.texte("base-sous-prefectures:autre:2020-01-01|GN00100101|cale"), ErreurEntree);
    EXPECT_THROW(cache.capsuleSousPrefecture("GN99999999", true), ErreurEntree);
}

TEST(Capsule, CommandesDuPont) {
    TableCommandes table;
    essai::DossierEssai dossier;
    Services services(dossier.chemin());
    enregistrerToutesLesCommandes(table, services);
    const ContexteAppel contexte{"main", origineApplication};
    const auto reponse = table.appeler(
        R"({"commande":"ressource.capsuleSousPrefecture","args":{"pcode":"GN00100101","mode":"brut"}})", contexte,
        services);
    ASSERT_TRUE(reponse.contains("ok")) << reponse.dump();
    EXPECT_EQ(reponse["ok"]["poignee"], "base-sous-prefectures:calage-guinee-v3:2026-09-12|GN00100101|brut");
    EXPECT_EQ(reponse["ok"]["resume"]["saisons"].size(), 0u);
    const auto refus =
        table.appeler(R"({"commande":"ressource.capsuleSousPrefecture","args":{"mode":"cale"}})", contexte, services);
    EXPECT_EQ(refus["erreur"]["code"], "ARGUMENTS_INVALIDES");
    EXPECT_EQ(refus["erreur"]["chemin"], "args.pcode");
    const auto inconnue = table.appeler(
        R"({"commande":"ressource.capsuleSousPrefecture","args":{"pcode":"GN99999999","mode":"cale"}})", contexte,
        services);
    EXPECT_EQ(inconnue["erreur"]["message"], "sous-préfecture absente");
    const auto verdict = table.appeler(
        R"({"commande":"ressource.verdictSousPrefecture","args":{"pcode":"GN00100101"}})", contexte, services);
    EXPECT_EQ(verdict["ok"]["stationCalageCode"], "nigeria-bauchi");
}

}  // namespace
}  // namespace merivo
