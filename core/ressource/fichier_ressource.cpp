#include "ressource/fichier_ressource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "commun/erreurs.h"
#include "commun/json_borne.h"
#include "texte/nombre_js.h"

namespace merivo {

namespace {

// ---------------------------------------------------------------- écriture

void ecrireChaineJson(const std::string& s, std::string& sortie) {
    static constexpr char hex[] = "0123456789abcdef";
    sortie += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': sortie += "\\\""; break;
            case '\\': sortie += "\\\\"; break;
            case '\b': sortie += "\\b"; break;
            case '\f': sortie += "\\f"; break;
            case '\n': sortie += "\\n"; break;
            case '\r': sortie += "\\r"; break;
            case '\t': sortie += "\\t"; break;
            default:
                if (c < 0x20) {
                    sortie += "\\u00";
                    sortie += hex[c >> 4];
                    sortie += hex[c & 0xF];
                } else {
                    sortie += static_cast<char>(c);
                }
        }
    }
    sortie += '"';
}

void ecrireValeurJson(const ojson& v, int niveau, std::string& sortie) {
    const auto retrait = [&](int n) { sortie.append(static_cast<std::size_t>(2 * n), ' '); };
    switch (v.type()) {
        case ojson::value_t::object: {
            if (v.empty()) {
                sortie += "{}";
                return;
            }
            sortie += "{\n";
            bool premier = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!premier) sortie += ",\n";
                premier = false;
                retrait(niveau + 1);
                ecrireChaineJson(it.key(), sortie);
                sortie += ": ";
                ecrireValeurJson(it.value(), niveau + 1, sortie);
            }
            sortie += '\n';
            retrait(niveau);
            sortie += '}';
            return;
        }
        case ojson::value_t::array: {
            if (v.empty()) {
                sortie += "[]";
                return;
            }
            sortie += "[\n";
            bool premier = true;
            for (const auto& e : v) {
                if (!premier) sortie += ",\n";
                premier = false;
                retrait(niveau + 1);
                ecrireValeurJson(e, niveau + 1, sortie);
            }
            sortie += '\n';
            retrait(niveau);
            sortie += ']';
            return;
        }
        case ojson::value_t::string: ecrireChaineJson(v.get_ref<const std::string&>(), sortie); return;
        case ojson::value_t::boolean: sortie += v.get<bool>() ? "true" : "false"; return;
        case ojson::value_t::number_integer:
        case ojson::value_t::number_unsigned:
        case ojson::value_t::number_float: {
            // Un entier lu d'un texte est un nombre flottant pour le format :
            // au-delà de 2^53 il s'écrit comme le flottant qu'il devient.
            const double x = v.get<double>();
            sortie += std::isfinite(x) ? texteNombreJs(x) : "null";
            return;
        }
        default: sortie += "null"; return;
    }
}

// Pas une surcharge de versJson : un vector<double> a deux écritures (celle-ci,
// valeurs telles quelles, pour le fichier ; jsonMensuel, non-fini → null, pour
// la vue) et un même nom en choisirait une en silence.
ojson jsonNombres(const std::vector<double>& valeurs) {
    auto r = ojson::array();
    for (double x : valeurs) r.push_back(x);
    return r;
}

ojson versJson(const CorrectionMensuelle& c) { return ojson{{"facteurs", jsonNombres(c.facteurs)}}; }

void ajouterEntier(std::int32_t n, std::string& sortie) {
    char tampon[16];
    auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, n);
    sortie.append(tampon, fin);
}

void ecrireSequence(std::string_view nom, const SerieHorairePartagee& serie, std::string& sortie) {
    if (!serie) return;
    const auto& s = *serie;
    for (std::size_t i = 0; i < s.ghi.size(); ++i) {
        sortie += '\n';
        sortie += nom;
        sortie += ',';
        ajouterEntier(s.mois[i], sortie);
        sortie += ',';
        ajouterEntier(s.heures[i], sortie);
        sortie += ',';
        sortie += texteNombreJs(s.ghi[i]);
    }
}

// ----------------------------------------------------------------- lecture

[[noreturn]] void refuser(const char* code, const std::string& message) { throw ErreurMinireseau(code, message); }

// String(v) du langage d'origine, pour citer la valeur d'un membre.
std::string texteValeur(const ojson& v) {
    switch (v.type()) {
        case ojson::value_t::string: return v.get<std::string>();
        case ojson::value_t::null: return "null";
        case ojson::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case ojson::value_t::object: return "[object Object]";
        case ojson::value_t::array: {
            std::string r;
            bool premier = true;
            for (const auto& e : v) {
                if (!premier) r += ',';
                premier = false;
                if (!e.is_null()) r += texteValeur(e);
            }
            return r;
        }
        default: return texteNombreJs(v.get<double>());
    }
}

// Membre d'un objet, ou nullptr quand il manque (ou que le parent n'est pas
// un objet).
const ojson* membre(const ojson* parent, std::string_view nom) {
    if (!parent || !parent->is_object()) return nullptr;
    auto it = parent->find(nom);
    return it == parent->end() ? nullptr : &*it;
}

void exigerChampEnTete(const ojson& entete, std::string_view chemin) {
    const ojson* courant = &entete;
    std::size_t debut = 0;
    while (courant) {
        const auto point = chemin.find('.', debut);
        courant = membre(courant, chemin.substr(debut, point == std::string_view::npos ? point : point - debut));
        if (point == std::string_view::npos) break;
        debut = point + 1;
    }
    if (!courant || courant->is_null())
        refuser("FICHIER_CHAMP_MANQUANT", "champ obligatoire absent de l'en-tête : " + std::string(chemin));
}

double nombreOuNaN(const ojson* v) {
    return v && v->is_number() ? v->get<double>() : std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> nombresOuNaN(const ojson* v) {
    std::vector<double> r;
    if (v && v->is_array()) {
        r.reserve(v->size());
        for (const auto& e : *v) r.push_back(nombreOuNaN(&e));
    }
    return r;
}

std::string texteOuVide(const ojson* v) {
    if (!v || v->is_null()) return {};
    return texteValeur(*v);
}

Periode periodeDe(const ojson* v) { return {texteOuVide(membre(v, "debut")), texteOuVide(membre(v, "fin"))}; }

CalageSaisonnier calageDe(const ojson& v) {
    CalageSaisonnier c;
    const auto* saisons = membre(&v, "saisons");
    if (saisons && saisons->is_array())
        for (const auto& s : *saisons)
            c.saisons.push_back({texteOuVide(membre(&s, "nom")), nombresOuNaN(membre(&s, "mois")),
                                 nombreOuNaN(membre(&s, "biais"))});
    return c;
}

std::optional<CorrectionMensuelle> correctionDe(const ojson* bloc, std::string_view nom) {
    const auto* c = membre(bloc, nom);
    if (!c || c->is_null()) return std::nullopt;
    return CorrectionMensuelle{nombresOuNaN(membre(c, "facteurs"))};
}

// Profondeur d'imbrication de l'en-tête, comptée hors des chaînes, avant
// l'analyse : un texte hostile ne doit pas faire travailler l'analyseur.
bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Forme décimale : signe facultatif, chiffres, fraction et exposant
// facultatifs. Rend l'exposant décimal effectif (position du premier chiffre
// non nul) pour départager un dépassement d'une valeur trop petite.
bool formeDecimale(std::string_view s, long& ordreGrandeur) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t chiffresEntiers = 0, chiffresFraction = 0;
    long premierSignificatif = std::numeric_limits<long>::min();
    long position = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (s[i] != '0' && premierSignificatif == std::numeric_limits<long>::min()) premierSignificatif = position;
        ++i, ++chiffresEntiers, ++position;
    }
    const long entiers = static_cast<long>(chiffresEntiers);
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (s[i] != '0' && premierSignificatif == std::numeric_limits<long>::min()) premierSignificatif = position;
            ++i, ++chiffresFraction, ++position;
        }
    }
    if (chiffresEntiers + chiffresFraction == 0) return false;
    long exposant = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negatif = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negatif = s[i++] == '-';
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (exposant < 100000) exposant = exposant * 10 + (s[i] - '0');
            ++i;
        }
        if (negatif) exposant = -exposant;
    }
    if (i != s.size()) return false;
    ordreGrandeur = premierSignificatif == std::numeric_limits<long>::min()
                        ? 0
                        : entiers - premierSignificatif - 1 + exposant;
    return true;
}

double lireNombreDonnees(std::string_view cellule, std::string_view colonne) {
    std::size_t a = 0, b = cellule.size();
    while (a < b && estBlanc(cellule[a])) ++a;
    while (b > a && estBlanc(cellule[b - 1])) --b;
    const std::string_view s = cellule.substr(a, b - a);
    if (s.empty()) refuser("FICHIER_NOMBRE_INVALIDE", std::string(colonne) + " : nombre vide");
    const auto invalide = [&]() {
        refuser("FICHIER_NOMBRE_INVALIDE",
                std::string(colonne) + " : nombre invalide (" + std::string(cellule) + ")");
    };
    long ordre = 0;
    if (!formeDecimale(s, ordre)) invalide();
    const bool negatif = s[0] == '-';
    const std::string_view corps = s[0] == '+' || s[0] == '-' ? s.substr(1) : s;
    double valeur = 0;
    const auto [fin, ec] = std::from_chars(corps.data(), corps.data() + corps.size(), valeur);
    if (ec == std::errc::result_out_of_range) {
        // Trop petit : zéro, comme toute lecture décimale. Trop grand : une
        // valeur infinie n'a pas sa place dans un fichier, elle est refusée.
        if (ordre >= 0) invalide();
        valeur = 0;
    } else if (ec != std::errc() || fin != corps.data() + corps.size()) {
        invalide();
    }
    if (!std::isfinite(valeur)) invalide();
    return negatif ? -valeur : valeur;
}

// Mois et heures sont des entiers : une valeur fractionnaire ou démesurée ne
// peut pas être portée par la série et se refuse ici.
std::int32_t lireEntierDonnees(std::string_view cellule, std::string_view colonne) {
    const double v = lireNombreDonnees(cellule, colonne);
    if (v != std::trunc(v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        refuser("FICHIER_NOMBRE_INVALIDE", std::string(colonne) + " : nombre invalide (" + std::string(cellule) + ")");
    return static_cast<std::int32_t>(v);
}

// Prochaine ligne de `texte` à partir de `pos` (séparateur "\n" seul).
bool ligneSuivante(std::string_view texte, std::size_t& pos, std::string_view& ligne) {
    if (pos > texte.size()) return false;
    const auto fin = texte.find('\n', pos);
    if (fin == std::string_view::npos) {
        ligne = texte.substr(pos);
        pos = texte.size() + 1;
    } else {
        ligne = texte.substr(pos, fin - pos);
        pos = fin + 1;
    }
    return true;
}

// Le texte coupé au repère : l'en-tête JSON avant, le bloc de données après
// (vide quand le repère termine le texte).
struct Decoupage {
    std::string_view enTete;
    std::string_view donnees;
};

Decoupage decouper(std::string_view texte) {
    std::size_t pos = 0;
    std::string_view ligne;
    while (ligneSuivante(texte, pos, ligne)) {
        if (ligne != repereDonnees) continue;
        const auto debutRepere = static_cast<std::size_t>(ligne.data() - texte.data());
        return {texte.substr(0, debutRepere == 0 ? 0 : debutRepere - 1), texte.substr(std::min(pos, texte.size()))};
    }
    refuser("FICHIER_STRUCTURE_INVALIDE", "repère de données absent");
}

// En-tête : JSON borné en profondeur, version du format, membres
// obligatoires, puis la valeur annuelle, seul nombre de l'en-tête que le
// fichier réécrit exige à la relecture : illisible, elle s'écrirait null et
// le fichier se refuserait lui-même. Elle est donc refusée ici, comme tout
// nombre des lignes de données.
ojson lireEnTete(std::string_view texte) {
    if (!imbricationJsonBornee(texte, profondeurMaxEnTete))
        refuser("FICHIER_STRUCTURE_INVALIDE", "en-tête JSON imbriqué sur plus de " +
                                                  std::to_string(profondeurMaxEnTete) + " niveaux");
    ojson entete = ojson::parse(texte, nullptr, false);
    if (entete.is_discarded()) refuser("FICHIER_STRUCTURE_INVALIDE", "en-tête non JSON");

    const auto* version = membre(&entete, "formatVersion");
    if (!version || !version->is_string() || version->get_ref<const std::string&>() != formatRessource)
        refuser("FICHIER_VERSION_INCONNUE",
                "version de format non reconnue : " + (version ? texteValeur(*version) : std::string("undefined")));

    for (const char* chemin :
         {"metadonnees", "metadonnees.identite", "metadonnees.edition", "metadonnees.provenance",
          "metadonnees.provenance.climatologieAuPoint", "metadonnees.provenance.climatologieSource",
          "metadonnees.provenance.sequenceType", "metadonnees.provenance.sequenceContraignant", "ressource",
          "ressource.climatologieHep", "ressource.climatologieSourceHep", "ressource.enregistrementType",
          "ressource.enregistrementContraignant", "ressource.enregistrementType.periode",
          "ressource.enregistrementContraignant.periode", "ressource.hepAnnuelleReconstituee",
          "ressource.domaineValidite"})
        exigerChampEnTete(entete, chemin);

    const ojson& hep = *membre(membre(&entete, "ressource"), "hepAnnuelleReconstituee");
    if (!hep.is_number())
        refuser("FICHIER_NOMBRE_INVALIDE",
                "ressource.hepAnnuelleReconstituee : nombre invalide (" + texteValeur(hep) + ")");
    return entete;
}

struct DonneesHoraires {
    SerieHoraire type, contraignant;
};

// Bloc de données : la ligne des colonnes, puis une ligne par heure, en une
// passe.
DonneesHoraires lireDonnees(std::string_view texte) {
    std::size_t pos = 0;
    std::string_view ligne;
    if (!ligneSuivante(texte, pos, ligne) || ligne != enteteDonnees)
        refuser("FICHIER_STRUCTURE_INVALIDE", "colonnes du bloc de données inattendues");

    DonneesHoraires d;
    const std::size_t estimation = (pos < texte.size() ? texte.size() - pos : 0) / 36 + 16;
    for (auto* s : {&d.type, &d.contraignant}) {
        s->mois.reserve(estimation);
        s->heures.reserve(estimation);
        s->ghi.reserve(estimation);
    }
    while (ligneSuivante(texte, pos, ligne)) {
        if (ligne.empty()) continue;
        std::string_view parties[4];
        std::size_t n = 0, debut = 0;
        for (;;) {
            const auto virgule = ligne.find(',', debut);
            const auto partie = ligne.substr(debut, virgule == std::string_view::npos ? virgule : virgule - debut);
            if (n < 4) parties[n] = partie;
            ++n;
            if (virgule == std::string_view::npos) break;
            debut = virgule + 1;
        }
        if (n != 4) refuser("FICHIER_STRUCTURE_INVALIDE", "ligne de données à " + std::to_string(n) + " colonnes");
        SerieHoraire* cible = nullptr;
        if (parties[0] == "type")
            cible = &d.type;
        else if (parties[0] == "contraignant")
            cible = &d.contraignant;
        else
            refuser("FICHIER_STRUCTURE_INVALIDE", "enregistrement inconnu : " + std::string(parties[0]));
        cible->mois.push_back(lireEntierDonnees(parties[1], "mois"));
        cible->heures.push_back(lireEntierDonnees(parties[2], "heure"));
        cible->ghi.push_back(lireNombreDonnees(parties[3], "ghi_wm2"));
    }
    for (auto* s : {&d.type, &d.contraignant}) {
        s->mois.shrink_to_fit();
        s->heures.shrink_to_fit();
        s->ghi.shrink_to_fit();
    }
    return d;
}

// Le bloc « ressource » de l'en-tête et les séries lues.
RessourceFichier ressourceLue(const ojson* ressource, DonneesHoraires&& donnees) {
    RessourceFichier r;
    r.climatologieHep = nombresOuNaN(membre(ressource, "climatologieHep"));
    r.climatologieSourceHep = nombresOuNaN(membre(ressource, "climatologieSourceHep"));
    if (const auto* calage = membre(ressource, "calage")) {
        if (calage->is_null())
            r.calageNul = true;
        else
            r.calage = calageDe(*calage);
    }
    r.enregistrementType.periode = periodeDe(membre(membre(ressource, "enregistrementType"), "periode"));
    r.enregistrementContraignant.periode =
        periodeDe(membre(membre(ressource, "enregistrementContraignant"), "periode"));
    auto serieType = std::make_shared<const SerieHoraire>(std::move(donnees.type));
    r.enregistrementType.sequence = serieType;
    // Une capsule de sous-préfecture porte deux fois la même série : elle
    // n'est alors gardée qu'une fois en mémoire.
    if (donnees.contraignant == *serieType)
        r.enregistrementContraignant.sequence = serieType;
    else
        r.enregistrementContraignant.sequence = std::make_shared<const SerieHoraire>(std::move(donnees.contraignant));
    if (const auto* selection = membre(ressource, "selectionContraignante")) r.selectionContraignante = *selection;
    if (const auto* t = membre(ressource, "temperaturesConception"); t && !t->is_null())
        r.temperaturesConception = TemperaturesConceptionRessource{nombreOuNaN(membre(t, "froidC")),
                                                                   nombreOuNaN(membre(t, "chaudC")),
                                                                   periodeDe(membre(t, "fenetre"))};
    r.hepAnnuelleReconstituee = nombreOuNaN(membre(ressource, "hepAnnuelleReconstituee"));
    r.domaineValidite = periodeDe(membre(ressource, "domaineValidite"));
    return r;
}

// Chaque correction présente exige sa provenance ; contrôlé après les lignes
// de données.
void verifierProvenanceCorrections(const ojson& entete, const CorrectionsRessource& corrections) {
    if (corrections.thermique) exigerChampEnTete(entete, "metadonnees.provenance.thermique");
    if (corrections.salissure) exigerChampEnTete(entete, "metadonnees.provenance.salissure");
}

}  // namespace

std::string texteJsonIndente(const ojson& valeur) {
    std::string r;
    ecrireValeurJson(valeur, 0, r);
    return r;
}

ojson versJson(const Periode& p) { return ojson{{"debut", p.debut}, {"fin", p.fin}}; }

ojson versJson(const CalageSaisonnier& calage) {
    auto saisons = ojson::array();
    for (const auto& s : calage.saisons)
        saisons.push_back(ojson{{"nom", s.nom}, {"mois", jsonNombres(s.mois)}, {"biais", s.biais}});
    return ojson{{"saisons", std::move(saisons)}};
}

std::string ecrireFichierRessource(const FichierRessource& f) {
    const auto& r = f.ressource;
    ojson ressource = ojson::object();
    ressource["climatologieHep"] = jsonNombres(r.climatologieHep);
    ressource["climatologieSourceHep"] = jsonNombres(r.climatologieSourceHep);
    if (r.calage)
        ressource["calage"] = versJson(*r.calage);
    else if (r.calageNul)
        ressource["calage"] = nullptr;
    ressource["enregistrementType"] = ojson{{"periode", versJson(r.enregistrementType.periode)}};
    ressource["enregistrementContraignant"] =
        ojson{{"periode", versJson(r.enregistrementContraignant.periode)}};
    if (r.selectionContraignante) ressource["selectionContraignante"] = *r.selectionContraignante;
    if (r.temperaturesConception) {
        const auto& t = *r.temperaturesConception;
        ressource["temperaturesConception"] =
            ojson{{"froidC", t.froidC}, {"chaudC", t.chaudC}, {"fenetre", versJson(t.fenetre)}};
    }
    ressource["hepAnnuelleReconstituee"] = r.hepAnnuelleReconstituee;
    ressource["domaineValidite"] = versJson(r.domaineValidite);

    ojson corrections = ojson::object();
    if (f.corrections.thermique) corrections["thermique"] = versJson(*f.corrections.thermique);
    if (f.corrections.salissure) corrections["salissure"] = versJson(*f.corrections.salissure);

    ojson entete = ojson::object();
    entete["formatVersion"] = formatRessource;
    entete["metadonnees"] = f.metadonnees;
    entete["ressource"] = std::move(ressource);
    entete["corrections"] = std::move(corrections);

    std::string texte;
    const std::size_t heures = (r.enregistrementType.sequence ? r.enregistrementType.sequence->taille() : 0) +
                               (r.enregistrementContraignant.sequence ? r.enregistrementContraignant.sequence->taille() : 0);
    texte.reserve(4096 + heures * 24);
    ecrireValeurJson(entete, 0, texte);
    texte += '\n';
    texte += repereDonnees;
    texte += '\n';
    texte += enteteDonnees;
    ecrireSequence("type", r.enregistrementType.sequence, texte);
    ecrireSequence("contraignant", r.enregistrementContraignant.sequence, texte);
    return texte;
}

FichierRessource lireFichierRessource(std::string_view texte) {
    if (texte.size() > tailleMaxFichierRessource)
        refuser("FICHIER_TROP_VOLUMINEUX", "fichier de ressource trop volumineux : " + std::to_string(texte.size()) +
                                               " octets, au plus " + std::to_string(tailleMaxFichierRessource));
    const Decoupage d = decouper(texte);
    ojson entete = lireEnTete(d.enTete);
    DonneesHoraires donnees = lireDonnees(d.donnees);
    FichierRessource f;
    f.ressource = ressourceLue(membre(&entete, "ressource"), std::move(donnees));
    const auto* corrections = membre(&entete, "corrections");
    f.corrections.thermique = correctionDe(corrections, "thermique");
    f.corrections.salissure = correctionDe(corrections, "salissure");
    verifierProvenanceCorrections(entete, f.corrections);
    f.metadonnees = std::move(entete["metadonnees"]);
    return f;
}

}  // namespace merivo
