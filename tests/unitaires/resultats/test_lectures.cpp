// Lectures d'un résultat partagées par les vues et le rapport : formats,
// dates du relevé, années complètes, qualification, carte, marge, échelles,
// textes des avertissements.
#include <gtest/gtest.h>

#include <cmath>

#include "resultats/lectures.h"

using namespace merivo;

namespace {

// Sets just the three fields that the choice of the worst year is tested on; the others keep their
// defaults.
BilanAnneeReleve annee(int a, int heures, double lpsp) {
    BilanAnneeReleve b;
    b.annee = a;
    b.heures = heures;
    b.lpsp = lpsp;
    return b;
}

// The parameters default to an empty object, for warnings whose text needs none. A call passing
// {{"key", value}} also yields an object, since nlohmann reads a list of string-keyed pairs that
// way.
Avertissement avertissement(std::string code, nlohmann::ordered_json p = nlohmann::ordered_json::object()) {
    return {std::move(code), "attention", std::nullopt, std::move(p)};
}

}  // namespace

TEST(LecturesResultat, FormatsDeDefaillanceEtDeCout) {
    struct Cas {
        double valeur;
        const char* attendu;
    };
    // Small non-zero rates get a second decimal: 0.0004 reads 0,04 instead of a misleading 0,0.
    // Zero itself and rates from 0.001 in this table keep one decimal. The no-break space is part
    // of the expected text.
    for (const Cas& c : {Cas{0.0004, "0,04\u00a0%"}, Cas{0.0213, "2,1\u00a0%"}, Cas{0, "0,0\u00a0%"}, Cas{0.001, "0,1\u00a0%"}})
        EXPECT_EQ(formaterLpsp(c.valeur), c.attendu) << c.valeur;
    // Decimals are chosen before rounding: 99.9996 is below 100, so it keeps three and reads
    // 100,000, whereas 100 itself has none. Thousands are grouped with a no-break space.
    for (const Cas& c : {Cas{0.2461, "0,246\u00a0GNF/kWh"}, Cas{1520, "1\u00a0520\u00a0GNF/kWh"}, Cas{100, "100\u00a0GNF/kWh"},
                         Cas{99.9996, "100,000\u00a0GNF/kWh"}})
        EXPECT_EQ(formaterCoutKwh(c.valeur, "GNF"), c.attendu) << c.valeur;
}

TEST(LecturesResultat, DatesDuReleve) {
    // The fourth value, the hour, doesn't appear in the text.
    EXPECT_EQ(texteDateReleve({2009, 3, 14, 18}), "14 mars 2009");
    EXPECT_EQ(texteDateReleve({std::nullopt, 12, 1, 0}), "1 décembre");
    // Month 13 has no name, so its number is printed in place instead of indexing past the table
    // of names.
    EXPECT_EQ(texteDateReleve({2009, 13, 2, 0}), "2 13 2009");
    struct Cas {
        const char* texte;
        const char* attendu;
    };
    // Only a strict YYYY-MM with a month from 01 to 12 is translated. The other inputs come back
    // unchanged, including a missing zero, a letter in the year and a full date.
    for (const Cas& c : {Cas{"2001-03", "mars 2001"}, Cas{"2025-12", "décembre 2025"}, Cas{"2001-13", "2001-13"},
                         Cas{"2001-00", "2001-00"}, Cas{"2001-3", "2001-3"}, Cas{"20a1-03", "20a1-03"}, Cas{"", ""},
                         Cas{"2001-03-01", "2001-03-01"}})
        EXPECT_EQ(texteMoisAnnee(c.texte), c.attendu) << c.texte;
}

TEST(LecturesResultat, PireAnneeParmiLesAnneesCompletes) {
    Releve r;
    // Une année complète et une partielle plus défaillante : pas de pire année.
    r.parAnnee = {annee(2001, 8760, 0.01), annee(2002, 4000, 0.3)};
    // 8760 hours count as complete, as do the 8784 of a leap year further down; 4000 and 100
    // don't.
    EXPECT_EQ(anneesCompletes(r).size(), 1u);
    // With a single complete year there is nothing to compare it with, and the partial year's 0.3
    // must not win by default.
    EXPECT_EQ(pireAnnee(r), nullptr);
    // Deux années complètes sans manque : aucune n'est « défavorable ».
    r.parAnnee = {annee(2001, 8760, 0), annee(2002, 8784, 0)};
    EXPECT_EQ(pireAnnee(r), nullptr);
    // Égalité : la première l'emporte.
    r.parAnnee = {annee(2001, 8760, 0.01), annee(2002, 8784, 0.03), annee(2003, 8760, 0.03), annee(2004, 100, 0.5)};
    // Stops the test here if the pointer is null, before the next line dereferences it.
    ASSERT_NE(pireAnnee(r), nullptr);
    // 2002 and 2003 tie at 0.03, and 2004 is left out with its 100 hours despite its 0.5.
    EXPECT_EQ(pireAnnee(r)->annee, 2002);
}

TEST(LecturesResultat, TotauxDesDouzeMois) {
    Releve r;
    for (int m = 0; m < 12; ++m) {
        r.parMois[m].mois = m + 1;
        r.parMois[m].demandeKwh = 100;
        // The shortfall sits in June alone, so a total that read one fixed month or skipped some
        // would not give 12.
        r.parMois[m].nonServieKwh = m == 5 ? 12 : 0;
        r.parMois[m].ecretageKwh = 0.5;
    }
    const auto t = totauxReleve(r);
    // Twelve times 100 gives 1200, and twelve times 0.5 gives 6 for the curtailed energy.
    EXPECT_DOUBLE_EQ(t.demandeKwh, 1200);
    EXPECT_DOUBLE_EQ(t.nonServieKwh, 12);
    EXPECT_DOUBLE_EQ(t.ecretageKwh, 6);
}

TEST(LecturesResultat, QualificationParNiveauEtMaillonsLimitants) {
    QualificationDonnees q;
    // Listed out of level order on purpose, so that the sorted result below cannot come from the
    // input order.
    q.parMaillon = {{"ressource", "modele"}, {"calage", "transporte"}, {"charge", "declare"}, {"groupe", "sans_objet"},
                    {"champ", "declare"}, {"stockage", "absent"}, {"annee_liante", "mesure"}};
    q.globale = "declare";
    q.substitutions = {{"charge", "profil mesuré", "profil type"}, {"charge", "second", "ignoré"}};
    // The limiting links are those whose level equals the global one, here declare. stockage is
    // absent, yet it isn't returned.
    EXPECT_EQ(maillonsLimitants(q), (std::vector<std::string>{"charge", "champ"}));
    std::vector<std::string> ordre;
    for (const auto& m : maillonsParNiveau(q)) ordre.push_back(m.maillon);
    // The order runs absent, declare, transporte, modele, mesure, sans_objet. Equal levels keep
    // their input order, so charge stays ahead of champ.
    EXPECT_EQ(ordre, (std::vector<std::string>{"stockage", "charge", "champ", "calage", "ressource", "annee_liante", "groupe"}));
    // Position 1 is charge according to the order just checked. The element is copied, since the
    // returned list is a temporary.
    const auto charge = maillonsParNiveau(q)[1];
    ASSERT_TRUE(charge.substitution);
    // Two substitutions name charge; the first one is kept.
    EXPECT_EQ(charge.substitution->manquant, "profil mesuré");
    // A default-constructed result must be summarised without failing, and reads as having no
    // configuration.
    EXPECT_EQ(resumerResultat(ResultatDimensionnement{}).sansConfig, true);
}

TEST(LecturesResultat, CarteAdmissibleNeRetientJamaisUnNaN) {
    // The target is inclusive: 0.01, 0.05 and 0.0 pass, 0.2 and 0.051 don't. NaN counts in the
    // total of 6 but is never admissible, so a test written as "not above the target" would be
    // wrong, because comparisons with NaN are false.
    const auto c = carteAdmissible({{0.01, 0.05, 0.2}, {std::nan(""), 0.0, 0.051}}, 0.05);
    EXPECT_EQ(c.nombre, 3);
    EXPECT_EQ(c.total, 6);
    EXPECT_EQ(c.carte[1], (std::vector<bool>{false, true, false}));
}

TEST(LecturesResultat, MargeEnCransSurLesAxes) {
    const GrilleMoteur axes{{60, 70, 80, 90}, {100, 200, 300}};
    const OptimumGrille optimum{70, 100, 0.01, 0};
    EXPECT_FALSE(margeEnCrans(std::nullopt, optimum, axes));
    EXPECT_FALSE(margeEnCrans(TaillesConfiguration{70, 100}, std::nullopt, axes));
    // No margin is still a result: the optional is filled with zero steps, unlike the two empty
    // cases above where one side is missing.
    const auto nulle = margeEnCrans(TaillesConfiguration{70, 100}, optimum, axes);
    ASSERT_TRUE(nulle);
    EXPECT_TRUE(nulle->nulle());
    const auto m = margeEnCrans(TaillesConfiguration{90, 200}, optimum, axes);
    // Steps are positions on the axis, not kilowatts: 70 is at index 1 and 90 at index 3, hence 2,
    // while storage moves from 100 to 200, hence 1.
    EXPECT_EQ(m->champCrans, 2);
    EXPECT_EQ(m->stockageCrans, 1);
    EXPECT_FALSE(m->horsGrille);
    // Une taille hors des valeurs de l'axe n'a pas de position : ni « aucune » ni un faux compte.
    const auto hors = margeEnCrans(TaillesConfiguration{95, 200}, optimum, axes);
    EXPECT_TRUE(hors->horsGrille);
    // With 95 off the axis no step count is meaningful, so the margin must not pass for zero.
    EXPECT_FALSE(hors->nulle());
}

TEST(LecturesResultat, EchellesDeChargeTrieesEtNommees) {
    // The two entries at 1.3 differ by their optimum, which makes it possible to see whether the
    // sort is stable.
    const auto tri = trierParEchelle({{0.7, std::nullopt}, {1.3, std::nullopt}, {1, std::nullopt}, {1.3, OptimumGrille{1, 2, 0, 0}}});
    std::vector<double> echelles;
    for (const auto& e : tri) echelles.push_back(e.echelle);
    EXPECT_EQ(echelles, (std::vector<double>{1.3, 1.3, 1, 0.7}));
    EXPECT_FALSE(tri[0].optimum);  // ordre gardé à égalité
    // 1.2 - 1 is slightly under 0.2 in binary, so the percentage has to be rounded, not truncated,
    // to read 20.
    EXPECT_EQ(texteEchelleCharge(1.2), "Charge +20\u00a0%");
    // The sign is the typographic minus U+2212; an ASCII hyphen would fail the comparison.
    EXPECT_EQ(texteEchelleCharge(0.9), "Charge \u221210\u00a0%");
    EXPECT_EQ(texteEchelleCharge(1), "Charge déclarée");
}

TEST(LecturesResultat, ClassesDeDureeDesCoupures) {
    // The classes follow on without gap or overlap in whole hours: 24 falls in the fifth, 25 in
    // the last.
    EXPECT_EQ(libellesClassesCoupure(),
              (std::array<std::string, 6>{"1\u00a0h", "2 à 3\u00a0h", "4 à 6\u00a0h", "7 à 12\u00a0h", "13 à 24\u00a0h", "Plus de 24\u00a0h"}));
}

TEST(LecturesResultat, TexteDeChaqueAvertissement) {
    struct Cas {
        Avertissement a;
        std::string attendu;
    };
    // Expected texts are fragments. Some cases also fix how parameters are read: champ_max becomes
    // the field at its upper bound, a scale of 1.3 becomes 30 %, month 14 stays a number, one
    // month takes the singular, and an unknown code is shown as it is.
    const Cas cas[] = {
        {avertissement("sans_config"), "Aucune configuration de la grille ne tient la cible."},
        {avertissement("butee", {{"axes", "champ_max,stockage_min"}}), "(champ, borne haute, stockage, borne basse)"},
        {avertissement("fraicheur_perime"), "Périmé. Une entrée a changé depuis le calcul ; relancez."},
        {avertissement("fraicheur_non_certifie"), "Non certifié. Le fichier a été retiré."},
        {avertissement("hors_domaine"), "Site hors du domaine calé. L'étude se fait en données brutes"},
        {avertissement("calage_incertain"), "Calage incertain sur ce site. Les stations"},
        {avertissement("maillon_absent", {{"maillon", "stockage"}}), "Donnée absente pour l'étape Stockage :"},
        {avertissement("substitution", {{"maillon", "charge"}, {"manquant", "a"}, {"remplace", "b"}}),
         "Charge : Faute de a, remplacé par b."},
        {avertissement("charge_ecartee", {{"echelle", 1.3}, {"lpsp", 0.0004}}),
         "de 30\u00a0%, la configuration retenue ne tient plus la cible : 0,04\u00a0% de défaillance."},
        {avertissement("mois_au_dela", {{"nombre", 1}, {"mois", "8"}}), "un mois dépasse la cible : août."},
        {avertissement("mois_au_dela", {{"nombre", 3}, {"mois", "7,8,14"}}), "3 mois dépassent la cible : juillet, août, 14."},
        {avertissement("carburant_refus", {{"motif", "pente négative"}}), "linéaire : pente négative. Les litres"},
        {avertissement("lcoe_absent"), "Taux d'actualisation à saisir à l'étape Coûts."},
        {avertissement("lcoe_refus", {{"motif", "taux"}}), "Saisies économiques refusées : taux."},
        {avertissement("carburant_non_compte"), "ce LCOE est une borne basse pour un hybride."},
        {avertissement("code_inconnu"), "code_inconnu"},
    };
    for (const auto& c : cas) {
        const auto texte = texteAvertissement(c.a);
        // A search, not an equality, so the wording around the fragment may change without
        // breaking the test.
        EXPECT_NE(texte.find(c.attendu), std::string::npos) << c.a.code << " : " << texte;
    }
}
