/*
 * Turns a study into the indented JSON text of its file and back, and names that file from the
 * study's site name. Writing first reads the document back through the reader used for files, then
 * streams it piece by piece to an output function. Reading parses the text into a tree that leaves
 * out the bulky hourly series, checks it member by member and builds the typed study. For a
 * mini-grid it tries the fast parser first and falls back to the filtered one. What the checks
 * reject on either way surfaces as an ErreurEtude carrying the path of the faulty member.
 */
#include "etudes/fichiers_etude.h"

#include <sodium.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

#include "commun/erreur_fichier.h"
#include "commun/erreurs.h"
#include "commun/fichiers.h"
#include "commun/lecteur_json.h"
#include "commun/utf8.h"
#include "commun/uuid.h"
#include "etudes/analyse_ressource.h"
#include "texte/nombre_js.h"

namespace merivo {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

// --- Noms et chemins --------------------------------------------------------

std::string_view suffixeEtude(ModuleEtude module) {
    // A module absent from the PV table falls through to the mini-grid suffix, so a new PV module
    // has to be added to that table before its files get a suffix of their own.
    for (const auto& s : suffixesEtudePv)
        if (s.module == module) return s.suffixe;
    return suffixeEtudeMinireseau;
}

// The first suffix that matches wins, in the order of modulesEtude. If one suffix ever ended with
// another, the longer one would have to come first there.
std::optional<ModuleEtude> moduleDeNomFichier(std::string_view nom) {
    for (auto m : modulesEtude) {
        const auto s = suffixeEtude(m);
        // Un nom fait du seul suffixe n'a pas d'étude devant lui.
        if (nom.size() > s.size() && nom.ends_with(s)) return m;
    }
    return std::nullopt;
}

// The longest suffix of all modules is subtracted, not the one of the module at hand, so a given
// name is cut at the same place whatever kind of study it belongs to. The room kept for the
// temporary name lets the file be written beside its target under a longer name.
std::size_t longueurMaxSlug() {
    std::size_t suffixe = 0;
    for (auto m : modulesEtude) suffixe = std::max(suffixe, suffixeEtude(m).size());
    return longueurMaxNomFichier - surplusMaxNomTemporaire - suffixe;
}

namespace {

// Coupe un slug trop long. Un tiret précédent sert de coupe s'il garde au
// moins la moitié de la place : « kindia-centre-ele » se lit moins bien que
// « kindia-centre », mais un long premier mot ne se réduit pas à trois
// lettres pour autant.
void couperSlug(std::string& slug) {
    const auto max = longueurMaxSlug();
    if (slug.size() <= max) return;
    auto coupe = max;
    // When the first dropped character is a dash, the cut already falls between two words and
    // stands. Otherwise look for the last dash before it. With a maximum of 10, "kindia-centre"
    // has its dash at 6, which is at least 5, and becomes "kindia"; "ab-cdefghijkl" has it at 2
    // and is cut flat to "ab-cdefghi".
    if (slug[max] != '-') {
        const auto tiret = slug.rfind('-', max - 1);
        if (tiret != std::string::npos && tiret >= max / 2) coupe = tiret;
    }
    // A flat cut can leave a dash at the end, hence the trimming that follows; the result may be
    // shorter than the maximum but not longer.
    slug.resize(coupe);
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
}

}  // namespace

// May return an empty string when the text yields no usable letter. Use slugFichierEtude where a
// file name is needed, since it has a fallback for that case.
std::string slugEtude(std::string_view texte) {
    auto slug = lettresLatines(texte, '-');
    couperSlug(slug);
    return slug;
}

// Falls back to "etude-" and the first 4 bytes of the SHA-256 of the name, that is 8 hexadecimal
// digits, when the slug is empty. The same name therefore finds the same file again, and two such
// names get different files barring a collision. The hash covers the bytes as given, so callers
// trim the name first.
std::string slugFichierEtude(std::string_view nom) {
    auto slug = slugEtude(nom);
    if (!slug.empty()) return slug;
    // sodium_init returns 1 when the library is already initialised, so calling it each time is
    // fine; a negative value is the failure.
    if (sodium_init() < 0) throw ErreurInterne("libsodium n'a pas pu s'initialiser.");
    std::array<unsigned char, crypto_hash_sha256_BYTES> h{};
    crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(nom.data()), nom.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string r = "etude-";
    for (std::size_t i = 0; i < 4; ++i) {
        r += hex[h[i] >> 4];
        r += hex[h[i] & 0xF];
    }
    return r;
}

std::string nomEtudeRogne(std::string_view nom) { return std::string(rognerJs(nom)); }

// The separator follows the folder's own style: a backslash as soon as the folder contains one, a
// slash otherwise. It is not doubled when the folder already ends with it. An empty folder gives
// "/" followed by the name.
std::string joindreChemin(std::string_view dossier, std::string_view nom) {
    const char separateur = dossier.find('\\') != std::string_view::npos ? '\\' : '/';
    std::string r(dossier);
    if (r.empty() || r.back() != separateur) r += separateur;
    r += nom;
    return r;
}

namespace {

[[noreturn]] void dossierNonConfigure() {
    throw ErreurEtude("DOSSIER_NON_CONFIGURE", "Aucun dossier d'etudes configure.");
}

[[noreturn]] void sansNom() { throw ErreurEtude("FICHIER_INVALIDE", "Une etude sans nom ne s'ecrit pas."); }

}  // namespace

// The name is trimmed before the slug is made, exactly as ecrireTexteEtudeMinireseau does for the
// slug stored in the file, so the file name and the stored identity agree. Surrounding blanks do
// not lead to another file.
std::string cheminEtudeMinireseau(const std::optional<std::string>& dossier, std::string_view nom) {
    if (!dossier) dossierNonConfigure();
    return joindreChemin(*dossier, slugFichierEtude(nomEtudeRogne(nom)) + std::string(suffixeEtudeMinireseau));
}

std::string cheminEtudePv(const std::optional<std::string>& dossier, ModuleEtude module, std::string_view nom) {
    if (!dossier) dossierNonConfigure();
    return joindreChemin(*dossier, slugFichierEtude(nomEtudeRogne(nom)) + std::string(suffixeEtude(module)));
}

// Formats an instant as UTC with milliseconds, in the shape 2024-03-05T07:08:09.042Z. The fixed
// width of each field makes such texts sort in time order for four-digit years.
std::string instantIso(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(instant.time_since_epoch()).count();
    // Rounds towards minus infinity, because plain division would round a time before 1970 towards
    // zero and leave negative milliseconds. With ms = -1, (-1 - 999) / 1000 gives -1 second and
    // the remainder is 999, hence 23:59:59.999 on the last day of 1969.
    const auto secondes = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const auto reste = static_cast<int>(ms - static_cast<long long>(secondes) * 1000);
    std::tm tm{};
    // gmtime_r fills the local tm, whereas gmtime shares one static buffer between threads.
    gmtime_r(&secondes, &tm);
    const auto chiffres = [](int n, std::size_t largeur) {
        auto t = std::to_string(n);
        return std::string(t.size() < largeur ? largeur - t.size() : 0, '0') + t;
    };
    return chiffres(tm.tm_year + 1900, 4) + "-" + chiffres(tm.tm_mon + 1, 2) + "-" + chiffres(tm.tm_mday, 2) + "T" +
           chiffres(tm.tm_hour, 2) + ":" + chiffres(tm.tm_min, 2) + ":" + chiffres(tm.tm_sec, 2) + "." +
           chiffres(reste, 3) + "Z";
}

// --- Écriture ---------------------------------------------------------------

namespace {

// JSON indenté de deux espaces, écrit au fil de l'eau dans un tampon vidé par
// morceaux de 64 Kio. Les nombres s'écrivent comme String(x) ; un nombre non
// fini lève : il ne se relirait pas.
class EcrivainIndente {
public:
    // Keeps a reference to the output function, which must outlive the writer. The 256 spare bytes
    // leave room for small additions past the threshold before the buffer has to grow. No
    // destructor flushes: the caller ends with vider(), or the tail of the text is lost.
    explicit EcrivainIndente(const SortieTexte& sortie) : sortie_(sortie) { tampon_.reserve(taille_ + 256); }
    EcrivainIndente(const EcrivainIndente&) = delete;

    void debutObjet() { ouvrir('{'); }
    void finObjet() { fermer('}'); }
    void debutListe() { ouvrir('['); }
    void finListe() { fermer(']'); }

    // Writes the comma, the new line and the name, then raises apresCle_ so that the next value
    // stays on the same line. Each call must be followed by exactly one value, object or list.
    void cle(std::string_view nom) {
        avantElement();
        chaine(nom);
        brut(": ");
        apresCle_ = true;
    }
    void texte(std::string_view t) {
        avantValeur();
        chaine(t);
    }
    void nombre(double x) {
        // The test comes before anything is written for this value. JSON has no notation for
        // infinity or NaN.
        if (!std::isfinite(x)) throw ErreurEtude("FICHIER_INVALIDE", "Une valeur non finie ne s'ecrit pas dans un fichier d'etude.");
        avantValeur();
        brut(texteNombreJs(x));
    }
    void entier(std::int64_t n) {
        avantValeur();
        brut(std::to_string(n));
    }
    void booleen(bool b) {
        avantValeur();
        brut(b ? "true" : "false");
    }
    void nul() {
        avantValeur();
        brut("null");
    }
    // Walks the tree recursively in the insertion order that ordered_json keeps, so the file shows
    // members in document order. Integers also go through double to share one number format; they
    // stay exact up to 2^53.
    void valeur(const ojson& v) {
        switch (v.type()) {
            case ojson::value_t::object:
                debutObjet();
                for (auto it = v.begin(); it != v.end(); ++it) {
                    cle(it.key());
                    valeur(*it);
                }
                finObjet();
                return;
            case ojson::value_t::array:
                debutListe();
                for (const auto& e : v) valeur(e);
                finListe();
                return;
            case ojson::value_t::string: texte(v.get_ref<const std::string&>()); return;
            case ojson::value_t::boolean: booleen(v.get<bool>()); return;
            case ojson::value_t::number_integer:
            case ojson::value_t::number_unsigned:
            case ojson::value_t::number_float: nombre(v.get<double>()); return;
            default: nul(); return;
        }
    }
    // Takes any iterable of numbers and picks the format from the element type at compile time:
    // floating values go through nombre() and its finiteness test, integers are printed directly.
    // Each element takes its own line.
    template <class C>
    void nombres(const C& valeurs) {
        debutListe();
        for (const auto x : valeurs) {
            if constexpr (std::is_floating_point_v<std::decay_t<decltype(x)>>)
                nombre(static_cast<double>(x));
            else
                entier(static_cast<std::int64_t>(x));
        }
        finListe();
    }
    // Hands over what is pending and empties the buffer. The output function must consume the text
    // during the call, since the same buffer is refilled straight afterwards.
    void vider() {
        if (!tampon_.empty()) sortie_(tampon_);
        tampon_.clear();
    }

private:
    void brut(std::string_view t) {
        tampon_ += t;
        if (tampon_.size() >= taille_) vider();
    }
    // Indents by two spaces per container still open, so comptes_ has to be up to date before the
    // call.
    void ligne() {
        tampon_ += '\n';
        tampon_.append(2 * comptes_.size(), ' ');
    }
    // Separates siblings: a comma before every element but the first, then a new line. The root
    // value has no enclosing container and gets neither.
    void avantElement() {
        if (comptes_.empty()) return;
        if (comptes_.back()++ > 0) tampon_ += ',';
        ligne();
    }
    // A value that follows a key was already placed by cle(), so the flag is just lowered. Any
    // other value is a list element or the root and needs its own separator.
    void avantValeur() {
        if (apresCle_) {
            apresCle_ = false;
            return;
        }
        avantElement();
    }
    // The container is first placed as a value of its parent, then its own counter starts at zero.
    // Reversing the two would count it as its own first element.
    void ouvrir(char c) {
        avantValeur();
        tampon_ += c;
        comptes_.push_back(0);
    }
    // The counter is removed before the line break so that the closing sign aligns with the
    // parent's level. An empty container stays on one line, as {} or [].
    void fermer(char c) {
        const bool vide = comptes_.back() == 0;
        comptes_.pop_back();
        if (!vide) ligne();
        tampon_ += c;
        if (tampon_.size() >= taille_) vider();
    }
    // Échappement de JSON.stringify : guillemet, barre oblique inverse et
    // caractères de contrôle ; le reste de l'UTF-8 tel quel.
    void chaine(std::string_view t) {
        tampon_ += '"';
        static constexpr char hex[] = "0123456789abcdef";
        // debut marks the start of the run of plain characters not yet copied. For a"b, the quote
        // at index 1 copies a, writes the escaped quote and moves debut to 2; the loop after this
        // one then copies b.
        std::size_t debut = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const auto c = static_cast<unsigned char>(t[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            tampon_.append(t.data() + debut, i - debut);
            debut = i + 1;
            switch (c) {
                case '"': tampon_ += "\\\""; break;
                case '\\': tampon_ += "\\\\"; break;
                case '\b': tampon_ += "\\b"; break;
                case '\f': tampon_ += "\\f"; break;
                case '\n': tampon_ += "\\n"; break;
                case '\r': tampon_ += "\\r"; break;
                case '\t': tampon_ += "\\t"; break;
                default:
                    tampon_ += "\\u00";
                    tampon_ += hex[c >> 4];
                    tampon_ += hex[c & 0xF];
            }
            if (tampon_.size() >= taille_) vider();
        }
        // Le texte de ressource (8 Mo) passe par morceaux, sans copie entière.
        while (debut < t.size()) {
            const auto n = std::min(t.size() - debut, taille_);
            tampon_.append(t.data() + debut, n);
            debut += n;
            if (tampon_.size() >= taille_) vider();
        }
        tampon_ += '"';
    }

    static constexpr std::size_t taille_ = 1 << 16;
    const SortieTexte& sortie_;
    std::string tampon_;
    // One entry per open container, holding the number of elements already written in it. Its size
    // gives the indentation depth.
    std::vector<std::size_t> comptes_;
    bool apresCle_ = false;
};

void ecrireIdentite(EcrivainIndente& e, const IdentiteEtude& identite) {
    e.cle("identite");
    e.debutObjet();
    e.cle("nom");
    e.texte(identite.nom);
    e.cle("slug");
    e.texte(identite.slug);
    e.finObjet();
}

void ecrirePeriode(EcrivainIndente& e, const Periode& p) {
    e.debutObjet();
    e.cle("debut");
    e.texte(p.debut);
    e.cle("fin");
    e.texte(p.fin);
    e.finObjet();
}

// A record without its sequence is written as null as a whole, period included, so the reader
// meets either null or the complete form.
void ecrireEnregistrement(EcrivainIndente& e, const EnregistrementHoraire& r) {
    if (!r.sequence) {
        e.nul();
        return;
    }
    e.debutObjet();
    e.cle("periode");
    ecrirePeriode(e, r.periode);
    e.cle("sequence");
    e.debutObjet();
    e.cle("mois");
    e.nombres(r.sequence->mois);
    e.cle("heures");
    e.nombres(r.sequence->heures);
    e.cle("ghi");
    e.nombres(r.sequence->ghi);
    e.finObjet();
    e.finObjet();
}

// `contenu` se dérive du texte de ressource quand il sert le site de
// l'étude ; sinon les quatre membres sont null et les corrections vides.
void ecrireContenu(EcrivainIndente& e, const FichierRessource* f) {
    e.debutObjet();
    if (!f) {
        for (const char* cle : {"climatologie", "calage", "enregistrementType", "enregistrementContraignant"}) {
            e.cle(cle);
            e.nul();
        }
        e.cle("corrections");
        e.debutObjet();
        e.finObjet();
        e.finObjet();
        return;
    }
    const auto& r = f->ressource;
    e.cle("climatologie");
    e.nombres(r.climatologieHep);
    e.cle("calage");
    if (r.calage) {
        e.debutObjet();
        e.cle("saisons");
        e.debutListe();
        for (const auto& s : r.calage->saisons) {
            e.debutObjet();
            e.cle("nom");
            e.texte(s.nom);
            e.cle("mois");
            e.nombres(s.mois);
            e.cle("biais");
            e.nombre(s.biais);
            e.finObjet();
        }
        e.finListe();
        e.finObjet();
    } else {
        e.nul();
    }
    e.cle("enregistrementType");
    ecrireEnregistrement(e, r.enregistrementType);
    e.cle("enregistrementContraignant");
    ecrireEnregistrement(e, r.enregistrementContraignant);
    e.cle("corrections");
    e.debutObjet();
    // A correction that is missing is left out rather than written as null, unlike the four
    // members above. The pairs hold pointers, so the factor tables are not copied.
    for (const auto& [cle, c] : {std::pair{"thermique", &f->corrections.thermique}, std::pair{"salissure", &f->corrections.salissure}}) {
        if (!*c) continue;
        e.cle(cle);
        e.debutObjet();
        e.cle("facteurs");
        e.nombres((*c)->facteurs);
        e.finObjet();
    }
    e.finObjet();
    e.finObjet();
}

// Turns a refusal of the reader into a study error. The path of the faulty member goes both into
// the message and into the details, where the caller can read it without parsing text.
[[noreturn]] void refusEcriture(const JsonNonConforme& x) {
    throw ErreurEtude("FICHIER_INVALIDE",
                      "L'etude ne s'ecrit pas : valeur invalide en " + x.chemin() + " (" + x.attendu() + ").",
                      json{{"chemin", x.chemin()}});
}

// Ce qui est écrit doit se relire : un nombre non fini que le document
// tiendrait deviendrait null dans son JSON, refusé à la relecture.
ojson saisieControlee(const EtudeMinireseau& etude) {
    auto saisie = versJson(etude);
    try {
        (void)etudeMinireseauDepuisJson(json(saisie), "surface");
    } catch (const JsonNonConforme& x) {
        refusEcriture(x);
    }
    return saisie;
}

// Returns a reference into the given study, valid as long as that study is neither destroyed nor
// moved from.
const std::string& nomSitePv(const SaisiePv& s) {
    return std::visit([](const auto& x) -> const std::string& { return x.site.nom; }, s);
}

ModuleEtude moduleDeSaisie(const SaisiePv& s) {
    return std::holds_alternative<pv::SaisiePvAutonome>(s) ? ModuleEtude::pvAutonome : ModuleEtude::pvChamp;
}

}  // namespace

FichierEtudeMinireseau envelopperEtudeMinireseau(EtudeMinireseau etude, std::string slug, std::string modifieLe,
                                                 std::optional<ojson> rapport) {
    FichierEtudeMinireseau f;
    // The name is copied here and the mode worked out below before the study is moved into
    // f.surface; reading either from etude after that move would find it emptied.
    f.identite = {nomEtudeRogne(etude.site.nom), std::move(slug)};
    f.modifieLe = std::move(modifieLe);
    // Le mode du texte écrit à côté, même quand il n'est encore que gardé
    // (étude rouverte que le serveur n'a pas resservie).
    const auto* ressource = fichierDuSite(etude);
    // "cale" needs both a resource file that serves the site and a calibration inside it. A study
    // without a resource, or whose resource does not serve its site, is marked "brut".
    f.mode = ressource && ressource->ressource.calage ? "cale" : "brut";
    f.avecRessource = etude.fichierTavik.present();
    f.surface = std::move(etude);
    f.rapport = std::move(rapport);
    return f;
}

FichierEtudePv envelopperEtudePv(SaisiePv saisie, std::string slug, std::string modifieLe) {
    FichierEtudePv f;
    // The name has to be read before saisie is moved at the end of the function, since nomSitePv
    // returns a reference into it.
    f.identite = {nomEtudeRogne(nomSitePv(saisie)), std::move(slug)};
    f.modifieLe = std::move(modifieLe);
    f.module = moduleDeSaisie(saisie);
    f.saisie = std::move(saisie);
    return f;
}

// Does every check before creating the writer, so a missing name, an invalid document or an
// invalid report throws before a single byte is sent out. Only then is the text streamed.
void ecrireTexteEtudeMinireseau(const SortieTexte& sortie, const EtudeMinireseau& etude,
                                const std::optional<ojson>& rapport, std::string_view modifieLe) {
    const auto nom = nomEtudeRogne(etude.site.nom);
    if (nom.empty()) sansNom();
    const auto saisie = saisieControlee(etude);
    std::optional<ojson> rapportControle;
    if (rapport) {
        try {
            // The report goes through the same reader as on opening, so what is written is its
            // normalised form: default layout and empty image list filled in, unknown members
            // dropped.
            rapportControle = etatRapportDepuisJson(json(*rapport));
        } catch (const JsonNonConforme& x) {
            refusEcriture(x);
        }
    }
    const auto f = envelopperEtudeMinireseau(etude, slugFichierEtude(nom), std::string(modifieLe), std::move(rapportControle));
    EcrivainIndente e(sortie);
    e.debutObjet();
    e.cle("formatVersion");
    e.texte(formatEtudeMinireseau);
    ecrireIdentite(e, f.identite);
    e.cle("modifieLe");
    e.texte(f.modifieLe);
    e.cle("surface");
    e.debutObjet();
    for (auto it = saisie.begin(); it != saisie.end(); ++it) {
        e.cle(it.key());
        e.valeur(*it);
        // These members are not part of the document's own JSON, so they are inserted by hand
        // right after "ressource". The reader requires "contenu" and "fichierTavik"; it takes a
        // missing "mode" as "brut".
        if (it.key() != "ressource") continue;
        // Ce que la ressource remplit suit ses identifiants, à sa place dans
        // le document.
        e.cle("contenu");
        ecrireContenu(e, fichierDuSite(f.surface));
        e.cle("mode");
        e.texte(f.mode);
        e.cle("fichierTavik");
        if (const auto texte = f.surface.fichierTavik.texte())
            e.texte(*texte);
        else
            e.nul();
    }
    e.finObjet();
    if (f.rapport) {
        e.cle("rapport");
        e.valeur(*f.rapport);
    }
    e.finObjet();
    // Sends the last partial block, which would otherwise stay in the buffer.
    e.vider();
}

// Follows the same order as the mini-grid version: name, read-back of the document, then output.
// There is no resource text or report here, so the document is written as it stands.
void ecrireTexteEtudePv(const SortieTexte& sortie, const SaisiePv& saisie, std::string_view modifieLe) {
    const auto nom = nomEtudeRogne(nomSitePv(saisie));
    if (nom.empty()) sansNom();
    const auto document = std::visit([](const auto& x) { return pv::versJson(x); }, saisie);
    try {
        if (std::holds_alternative<pv::SaisiePvAutonome>(saisie))
            (void)pv::saisiePvAutonomeDepuisJson(json(document));
        else
            (void)pv::saisiePvChampDepuisJson(json(document));
    } catch (const JsonNonConforme& x) {
        refusEcriture(x);
    }
    const auto f = envelopperEtudePv(saisie, slugFichierEtude(nom), std::string(modifieLe));
    EcrivainIndente e(sortie);
    e.debutObjet();
    e.cle("formatVersion");
    e.texte(formatEtudePv);
    ecrireIdentite(e, f.identite);
    e.cle("modifieLe");
    e.texte(f.modifieLe);
    e.cle("module");
    e.texte(idModule(f.module));
    e.cle("saisie");
    e.valeur(document);
    e.finObjet();
    e.vider();
}

// The text goes to the disk as it is produced, so the whole file does not have to sit in memory
// beside the study.
void ecrireFichierEtudeMinireseau(const std::filesystem::path& chemin, const EtudeMinireseau& etude,
                                  const std::optional<ojson>& rapport, std::string_view modifieLe) {
    ecrireFichierAtomiqueParFlux(chemin, [&](const auto& ecrire) { ecrireTexteEtudeMinireseau(ecrire, etude, rapport, modifieLe); });
}

void ecrireFichierEtudePv(const std::filesystem::path& chemin, const SaisiePv& saisie, std::string_view modifieLe) {
    ecrireFichierAtomiqueParFlux(chemin, [&](const auto& ecrire) { ecrireTexteEtudePv(ecrire, saisie, modifieLe); });
}

std::string ecrireEtudeMinireseau(const std::optional<std::string>& dossier, const EtudeMinireseau& etude,
                                  const std::optional<ojson>& rapport) {
    if (!dossier) dossierNonConfigure();
    // The name must be tested here, because the path builder would accept an empty one and give it
    // a hashed "etude-" file name. The path depends on the folder and the name alone, so a renamed
    // study is written to another file.
    if (nomEtudeRogne(etude.site.nom).empty()) sansNom();
    const auto chemin = cheminEtudeMinireseau(dossier, etude.site.nom);
    ecrireFichierEtudeMinireseau(chemin, etude, rapport, instantIso(std::chrono::system_clock::now()));
    return chemin;
}

// The missing folder is caught by cheminEtudePv, so an unnamed study is reported first here,
// whereas the mini-grid version reports the folder first.
std::string ecrireEtudePv(const std::optional<std::string>& dossier, const SaisiePv& saisie) {
    if (nomEtudeRogne(nomSitePv(saisie)).empty()) sansNom();
    const auto chemin = cheminEtudePv(dossier, moduleDeSaisie(saisie), nomSitePv(saisie));
    ecrireFichierEtudePv(chemin, saisie, instantIso(std::chrono::system_clock::now()));
    return chemin;
}

// --- Lecture ----------------------------------------------------------------

namespace {

enum class Genre { objet, liste };

// Analyse du texte en arbre, sauf les séquences horaires de `contenu`, dont
// chaque valeur est contrôlée puis jetée (1,3 million de nombres qui
// pèseraient plus de 20 Mo en arbre), et, pour la liste du dossier, le texte
// de ressource, remplacé par un texte vide une fois son type vu.
class FiltreAnalyse {
public:
    explicit FiltreAnalyse(bool garderRessource) : garderRessource_(garderRessource) {}

    // Called by the nlohmann parser. A container's start event bears its own depth d and its
    // members come at d + 1, with the root at 0; hence cles_[1] is a key of the root, and
    // genres_[d] tells what kind of container holds the elements at depth d.
    bool operator()(int profondeur, json::parse_event_t evenement, json& valeur) {
        const auto d = static_cast<std::size_t>(profondeur);
        switch (evenement) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                // Un objet ou une liste parmi les valeurs d'une séquence.
                if (dansSequence(d)) sequenceFautive = true;
                poser(d + 1, evenement == json::parse_event_t::object_start ? Genre::objet : Genre::liste);
                return true;
            case json::parse_event_t::key:
                if (cles_.size() <= d) cles_.resize(d + 1);
                cles_[d] = valeur.get<std::string>();
                return true;
            case json::parse_event_t::value:
                if (dansSequence(d)) {
                    if (!valeur.is_number()) sequenceFautive = true;
                    // Returning false drops the value from the tree, so the series stays present
                    // as an empty list. A wrong type just raises the flag: parsing goes on, and
                    // the caller must look at sequenceFautive afterwards.
                    return false;
                }
                // Only a string is replaced. Null stays null, which is how a study without a
                // resource is told apart later, and a number or an object is left in place to be
                // refused by the checks.
                if (!garderRessource_ && d == 2 && chemin(d, {"surface", "fichierTavik"}) && valeur.is_string())
                    valeur = std::string();
                return true;
            default: return true;
        }
    }

    bool sequenceFautive = false;

private:
    void poser(std::size_t d, Genre g) {
        if (genres_.size() <= d) genres_.resize(d + 1);
        genres_[d] = g;
    }
    // Les membres d..1 sont des membres d'objets nommés comme `noms`.
    bool chemin(std::size_t d, std::initializer_list<std::string_view> noms) const {
        // The kind of each level matters as much as the key: list elements have no key, so cles_
        // may still hold one left by an earlier object at the same depth.
        if (d != noms.size() || cles_.size() <= d || genres_.size() <= d) return false;
        std::size_t i = 1;
        for (auto n : noms) {
            if (genres_[i] != Genre::objet || cles_[i] != n) return false;
            ++i;
        }
        return true;
    }
    // Un élément (profondeur d) d'une liste surface.contenu.<enregistrement>.sequence.<série>.
    bool dansSequence(std::size_t d) const {
        // The keys surface, contenu, record, sequence and series fill depths 1 to 5, so the
        // numbers themselves come at depth 6, directly inside a list. Anything deeper or shallower
        // is kept.
        if (d != 6 || genres_.size() <= 6 || cles_.size() < 6 || genres_[6] != Genre::liste) return false;
        for (std::size_t i = 1; i <= 5; ++i)
            if (genres_[i] != Genre::objet) return false;
        return cles_[1] == "surface" && cles_[2] == "contenu" &&
               (cles_[3] == "enregistrementType" || cles_[3] == "enregistrementContraignant") && cles_[4] == "sequence" &&
               (cles_[5] == "mois" || cles_[5] == "heures" || cles_[5] == "ghi");
    }

    bool garderRessource_;
    std::vector<std::string> cles_;
    std::vector<Genre> genres_;
};

[[noreturn]] void pasJson(std::string_view chemin) {
    throw ErreurEtude("FICHIER_INVALIDE", "Le fichier n'est pas un JSON valide : " + std::string(chemin));
}

[[noreturn]] void formatMinireseau(std::string_view chemin, const std::string& membre = {}) {
    throw ErreurEtude("FICHIER_INVALIDE", "Le fichier ne respecte pas le format d'etude v2 : " + std::string(chemin),
                      membre.empty() ? json::object() : json{{"membre", membre}});
}

[[noreturn]] void formatPv(std::string_view chemin, const std::string& membre = {}) {
    throw ErreurEtude("FICHIER_INVALIDE", "Le fichier n'est pas une etude PV lisible : " + std::string(chemin),
                      membre.empty() ? json::object() : json{{"membre", membre}});
}

// Consumes texte: on success the caller's string is left empty.
json analyser(std::string& texte, std::string_view chemin, FiltreAnalyse& filtre) {
    json valeur;
    try {
        // The parser copies its callback, so std::ref is needed for sequenceFautive to be set on
        // the caller's filter and not on a copy.
        valeur = json::parse(texte, std::ref(filtre));
    } catch (const json::exception&) {
        pasJson(chemin);
    }
    // Le texte n'est plus utile : ses 30 Mo sont rendus avant la suite.
    std::string().swap(texte);
    return valeur;
}

// Analyse rapide : simdjson valide tout le texte (syntaxe, UTF-8, nombres)
// bien plus vite que l'analyseur de nlohmann, puis son arbre est traduit en
// l'arbre que donnerait l'analyse filtrée ci-dessus : séquences horaires
// contrôlées et jetées, texte de ressource gardé ou vidé, doublons de clés
// résolus par la dernière, entiers positifs en non signés. Tout ce que
// simdjson refuse (BOM, entier au-delà de 64 bits, imbrication profonde…)
// repasse par l'analyse d'origine : elle seule décide d'un refus, dont le
// message reste donc le même.
class TraductionRapide {
public:
    explicit TraductionRapide(bool garderRessource) : garderRessource_(garderRessource) {}

    json traduire(const simdjson::dom::element& racine) { return valeur(racine, Lieu::racine); }
    bool sequenceFautive = false;

private:
    // Où l'on est sur le chemin surface.contenu.<enregistrement>.sequence.<série>,
    // chaque étape étant un membre d'objet ; ailleurs : Lieu::autre.
    enum class Lieu { racine, surface, contenu, enregistrement, sequence, serie, autre };

    // Moves one step along the tracked path. Any key off the path leads to Lieu::autre, which has
    // no way back, so a member named "mois" elsewhere in the document is translated normally.
    Lieu lieuMembre(Lieu parent, std::string_view cle) const {
        switch (parent) {
            case Lieu::racine: return cle == "surface" ? Lieu::surface : Lieu::autre;
            case Lieu::surface: return cle == "contenu" ? Lieu::contenu : Lieu::autre;
            case Lieu::contenu:
                return cle == "enregistrementType" || cle == "enregistrementContraignant" ? Lieu::enregistrement : Lieu::autre;
            case Lieu::enregistrement: return cle == "sequence" ? Lieu::sequence : Lieu::autre;
            case Lieu::sequence: return cle == "mois" || cle == "heures" || cle == "ghi" ? Lieu::serie : Lieu::autre;
            default: return Lieu::autre;
        }
    }

    json valeur(const simdjson::dom::element& e, Lieu lieu) {
        using simdjson::dom::element_type;
        switch (e.type()) {
            case element_type::OBJECT: {
                json o = json::object();
                // An object found where a series was expected is not tracked further: its members
                // are kept in the tree, and the later check on the lists deals with them.
                // FiltreAnalyse treats the case the same way.
                const bool suivi = lieu != Lieu::autre && lieu != Lieu::serie;
                // Copie locale : le résultat rendu par get_object() est un
                // temporaire, qu'une boucle sur sa valeur laisserait pendante.
                const simdjson::dom::object membres = e.get_object().value_unsafe();
                for (const auto& [cle, v] : membres) {
                    // The replacement applies to strings alone, as in FiltreAnalyse. Other types
                    // go through the normal translation, so null still means that there is no
                    // resource.
                    if (lieu == Lieu::surface && cle == "fichierTavik" && v.is_string()) {
                        o[std::string(cle)] = garderRessource_ ? std::string(v.get_string().value_unsafe()) : std::string();
                        continue;
                    }
                    o[std::string(cle)] = valeur(v, suivi ? lieuMembre(lieu, cle) : Lieu::autre);
                }
                return o;
            }
            case element_type::ARRAY: {
                json l = json::array();
                const simdjson::dom::array elements = e.get_array().value_unsafe();
                if (lieu == Lieu::serie) {
                    // Les valeurs d'une séquence sont contrôlées puis jetées.
                    for (const auto v : elements)
                        if (!v.is_number()) sequenceFautive = true;
                    return l;
                }
                for (const auto v : elements) l.push_back(valeur(v, Lieu::autre));
                return l;
            }
            case element_type::STRING: return std::string(e.get_string().value_unsafe());
            case element_type::INT64: {
                const auto n = e.get_int64().value_unsafe();
                // simdjson reports an integer as signed whenever it fits in 64 signed bits, while
                // nlohmann stores non-negative ones as unsigned. So 12 becomes unsigned and -3
                // stays signed, as the other parser would have it.
                return n >= 0 ? json(static_cast<std::uint64_t>(n)) : json(n);
            }
            case element_type::UINT64: return json(e.get_uint64().value_unsafe());
            case element_type::DOUBLE: return e.get_double().value_unsafe();
            case element_type::BOOL: return e.get_bool().value_unsafe();
            case element_type::NULL_VALUE: return nullptr;
        }
        return nullptr;
    }

    bool garderRessource_;
};

// L'arbre filtré par l'analyse rapide ; rien quand elle ne tranche pas.
// Un seul analyseur, gardé d'une lecture à l'autre : ses tampons (de l'ordre
// du texte) ne sont alloués et leurs pages touchées qu'une fois, alors qu'un
// analyseur neuf passe vingt fois plus de temps en défauts de page qu'en
// analyse (350 ms contre 15 ms pour 30 Mo). Les lectures concurrentes (liste
// du dossier) se le passent : l'analyse et la traduction sont brèves.
std::optional<json> analyserRapide(const std::string& texte, bool garderRessource, bool& sequenceFautive) {
    static std::mutex verrou;
    static simdjson::dom::parser analyseur;
    // The lock must cover the translation as well as the parsing: racine points into the parser's
    // buffers, which the next parse overwrites. The returned tree owns its strings and can leave
    // the lock.
    std::lock_guard garde(verrou);
    simdjson::dom::element racine;
    // An empty result means undecided, not invalid. sequenceFautive is left untouched in that case
    // and the caller parses again with FiltreAnalyse.
    if (analyseur.parse(texte).get(racine) != simdjson::SUCCESS) return std::nullopt;
    TraductionRapide traduction(garderRessource);
    auto arbre = traduction.traduire(racine);
    sequenceFautive = traduction.sequenceFautive;
    return arbre;
}

// Refuses an empty string but does not trim, so a text made of blanks passes.
void texteMinimal(const LecteurJson& j, std::string_view nom) {
    if (j.texte(nom).empty()) j.membre(nom).refuser("texte non vide attendu");
}

IdentiteEtude lireIdentite(const LecteurJson& racine) {
    const auto id = racine.membre("identite");
    texteMinimal(id, "nom");
    texteMinimal(id, "slug");
    return {id.texte("nom"), id.texte("slug")};
}

void exigerTexteExact(const LecteurJson& j, std::string_view nom, std::string_view attendu) {
    if (j.texte(nom) != attendu) j.membre(nom).refuser("« " + std::string(attendu) + " » attendu");
}

ojson texteOuNul(const LecteurJson& j, std::string_view nom) {
    const auto m = j.membre(nom);
    return m.estNull() ? ojson(nullptr) : ojson(m.texte());
}

ojson nombreOuNul(const LecteurJson& j, std::string_view nom) {
    const auto v = j.nombreOuNull(nom);
    return v ? ojson(*v) : ojson(nullptr);
}

// Membre « ou null » avec null pour défaut quand il manque.
ojson texteOuNulDefaut(const LecteurJson& j, std::string_view nom) {
    return j.contient(nom) ? texteOuNul(j, nom) : ojson(nullptr);
}
ojson nombreOuNulDefaut(const LecteurJson& j, std::string_view nom) {
    return j.contient(nom) ? nombreOuNul(j, nom) : ojson(nullptr);
}

ojson saisonCalage(const LecteurJson& s) {
    return {{"nom", s.texte("nom")}, {"mois", s.nombres("mois")}, {"biais", s.nombre("biais")}};
}

// CouvertureSite, dans l'ordre de ses membres, défauts remplis.
ojson couvertureDepuisJson(const LecteurJson& c) {
    if (!c.valeur().is_object()) c.refuser("objet ou null attendu");
    ojson o;
    o["localiteNom"] = c.texte("localiteNom");
    o["distanceKm"] = c.nombre("distanceKm");
    o["celluleLatMin"] = c.nombre("celluleLatMin");
    o["celluleLonMin"] = c.nombre("celluleLonMin");
    o["memeCellule"] = c.booleen("memeCellule");
    if (c.contient("couvert") && !c.membre("couvert").estNull())
        o["couvert"] = c.booleen("couvert");
    else
        o["couvert"] = nullptr;
    o["stationCalageCode"] = c.texte("stationCalageCode");
    o["distanceStationKm"] = nombreOuNul(c, "distanceStationKm");
    o["ancreCalage"] = texteOuNul(c, "ancreCalage");
    o["ancreLibelle"] = texteOuNulDefaut(c, "ancreLibelle");
    o["ancrePays"] = texteOuNulDefaut(c, "ancrePays");
    o["versionCalage"] = texteOuNul(c, "versionCalage");
    for (const char* r : {"residuGhiMedianPct", "residuGhiP80Pct", "residuDniMedianPct", "residuDniP80Pct"})
        o[r] = nombreOuNul(c, r);
    o["dphiGhi"] = nombreOuNulDefaut(c, "dphiGhi");
    o["ancreDni"] = texteOuNulDefaut(c, "ancreDni");
    o["dphiDni"] = nombreOuNulDefaut(c, "dphiDni");
    ojson saisons = ojson::array();
    if (c.contient("saisons")) {
        const auto s = c.membre("saisons");
        for (std::size_t i = 0; i < s.taille(); ++i) saisons.push_back(saisonCalage(s.element(i)));
    }
    o["saisons"] = std::move(saisons);
    // Set to null first so that the member exists in every case; the block below replaces it when
    // the file holds reserves.
    o["reserves"] = nullptr;
    if (c.contient("reserves") && !c.membre("reserves").estNull()) {
        const auto r = c.membre("reserves");
        ojson items = ojson::array();
        const auto l = r.membre("items");
        for (std::size_t i = 0; i < l.taille(); ++i) {
            const auto it = l.element(i);
            items.push_back({{"cle", it.texte("cle")}, {"titre", it.texte("titre")}, {"texte", it.texte("texte")}});
        }
        o["reserves"] = {{"documentees", r.booleen("documentees")},
                         {"correctionGhi", texteOuNul(r, "correctionGhi")},
                         {"orlenneVersion", texteOuNul(r, "orlenneVersion")},
                         {"licence", texteOuNul(r, "licence")},
                         {"items", std::move(items)}};
    }
    return o;
}

void controlerCalage(const LecteurJson& c) {
    if (c.estNull()) return;
    const auto s = c.membre("saisons");
    // The season is built just for the checks that reading its members entails, then dropped.
    for (std::size_t i = 0; i < s.taille(); ++i) (void)saisonCalage(s.element(i));
}

// Series read from a file are already empty lists at this point. A tree handed to
// validerFichierEtudeMinireseau was not filtered, so there the full series go through nombres().
void controlerEnregistrement(const LecteurJson& r) {
    if (r.estNull()) return;
    const auto p = r.membre("periode");
    (void)p.texte("debut");
    (void)p.texte("fin");
    const auto s = r.membre("sequence");
    // Les valeurs ont été contrôlées pendant l'analyse ; restent les listes.
    for (const char* serie : {"mois", "heures", "ghi"}) (void)s.nombres(serie);
}

// `contenu` se contrôle puis se dérive à nouveau du texte de ressource.
void controlerContenu(const LecteurJson& c) {
    if (!c.valeur().is_object()) c.refuser("objet attendu");
    const auto clim = c.membre("climatologie");
    if (!clim.estNull()) (void)clim.nombres();
    controlerCalage(c.membre("calage"));
    controlerEnregistrement(c.membre("enregistrementType"));
    controlerEnregistrement(c.membre("enregistrementContraignant"));
}

// The section keys that a report may carry. A new section must be added here, otherwise a study
// whose report uses it is refused both on writing and on opening.
const std::vector<const char*>& clesBriques() {
    static const std::vector<const char*> cles = {"titre",     "synthese", "hypotheses", "site",          "ressource",
                                                  "charge",    "balayage", "mensuel",    "defaillances",  "batterie",
                                                  "groupe",    "arbitrage", "economie",  "avertissements", "donnees",
                                                  "cadre",     "fiche",    "bilan",      "sensibilite"};
    return cles;
}

}  // namespace

// Serves both reading and writing. It returns a normalised copy with members in a fixed order.
// "briques" is mandatory, while "miseEnPage" and "images" may be missing and then get their
// defaults. A layout that is present is read in full, without mixing in default values.
ojson etatRapportDepuisJson(const json& valeur, const std::string& chemin) {
    const LecteurJson j(valeur, chemin);
    if (!valeur.is_object()) j.refuser("objet attendu");
    ojson o;
    ojson briques = ojson::array();
    const auto b = j.membre("briques");
    for (std::size_t i = 0; i < b.taille(); ++i) {
        const auto x = b.element(i);
        ojson brique;
        brique["id"] = x.texte("id");
        brique["nature"] = x.parmi("nature", {"generee", "libre"});
        // The member must exist but may be null; when it holds a text, that text has to be one of
        // the known section keys.
        const auto cle = x.membre("cle");
        if (cle.estNull()) {
            brique["cle"] = nullptr;
        } else {
            const auto t = cle.texte();
            bool connue = false;
            for (const char* k : clesBriques()) connue = connue || t == k;
            if (!connue) cle.refuser("clé de section connue attendue");
            brique["cle"] = t;
        }
        brique["actif"] = x.booleen("actif");
        brique["source"] = x.parmi("source", {"auto", "figee"});
        brique["mode"] = x.parmi("mode", {"simple", "typst"});
        brique["titre"] = x.texte("titre");
        brique["contenu"] = x.texte("contenu");
        briques.push_back(std::move(brique));
    }
    o["briques"] = std::move(briques);
    if (j.contient("miseEnPage")) {
        const auto m = j.membre("miseEnPage");
        o["miseEnPage"] = {{"format", m.parmi("format", {"a4", "us-letter"})},
                           {"margeCm", m.nombre("margeCm")},
                           {"taillePt", m.nombre("taillePt")},
                           {"entete", m.texte("entete")},
                           {"pied", m.texte("pied")},
                           {"preambuleTypst", texteOuNul(m, "preambuleTypst")}};
    } else {
        o["miseEnPage"] = {{"format", "a4"}, {"margeCm", 2}, {"taillePt", 10}, {"entete", ""}, {"pied", ""}, {"preambuleTypst", nullptr}};
    }
    ojson images = ojson::array();
    if (j.contient("images")) {
        const auto l = j.membre("images");
        for (std::size_t i = 0; i < l.taille(); ++i) {
            const auto x = l.element(i);
            images.push_back({{"nom", x.texte("nom")}, {"base64", x.texte("base64")}});
        }
    }
    o["images"] = std::move(images);
    return o;
}

namespace {

// Contrôle complet d'une enveloppe de mini-réseau ; le texte de ressource est
// sorti de l'arbre sans copie.
FichierEtudeMinireseau depuisArbreMinireseau(json& valeur, bool garderRessource) {
    const LecteurJson racine(valeur, "");
    if (!valeur.is_object()) racine.refuser("objet attendu");
    exigerTexteExact(racine, "formatVersion", formatEtudeMinireseau);
    FichierEtudeMinireseau f;
    f.identite = lireIdentite(racine);
    f.modifieLe = racine.texte("modifieLe");
    const auto surface = racine.membre("surface");
    if (!surface.valeur().is_object()) surface.refuser("objet attendu");
    controlerContenu(surface.membre("contenu"));
    f.mode = surface.contient("mode") ? surface.parmi("mode", {"cale", "brut"}) : "brut";
    const auto tavik = surface.membre("fichierTavik");
    // Looks at null and not at the length: when the resource is not kept, the filter leaves an
    // empty text, and the study must still be listed as having one.
    f.avecRessource = !tavik.estNull();
    if (f.avecRessource) (void)tavik.texte();
    // Coverage is read apart and put back after f.surface is assigned, because that assignment
    // replaces the whole study and would wipe a value set earlier.
    std::optional<ojson> couverture;
    const auto ressource = surface.membre("ressource");
    if (ressource.valeur().is_object() && ressource.present("couverture"))
        couverture = couvertureDepuisJson(ressource.membre("couverture"));
    f.surface = etudeMinireseauDepuisJson(surface.valeur(), "surface");
    f.surface.ressource.couverture = std::move(couverture);
    if (racine.contient("rapport")) f.rapport = etatRapportDepuisJson(racine.membre("rapport").valeur());
    auto& texte = valeur["surface"]["fichierTavik"];
    // Moving the string into the shared pointer avoids a second copy of a text of several
    // megabytes. Without garderRessource the emptied text is not installed in the study.
    if (garderRessource && texte.is_string())
        f.surface.fichierTavik = fichierTavik(std::make_shared<const std::string>(std::move(texte.get_ref<std::string&>())));
    return f;
}

FichierEtudePv depuisArbrePv(const json& valeur) {
    const LecteurJson racine(valeur, "");
    if (!valeur.is_object()) racine.refuser("objet attendu");
    exigerTexteExact(racine, "formatVersion", formatEtudePv);
    FichierEtudePv f;
    f.identite = lireIdentite(racine);
    f.modifieLe = racine.texte("modifieLe");
    const auto module = racine.parmi("module", {"pv-autonome", "pv-champ"});
    // parmi has already limited the module to two values, so the other branch can only be
    // "pv-champ". The typed document is chosen from this member, not from the file name.
    if (module == "pv-autonome") {
        f.module = ModuleEtude::pvAutonome;
        f.saisie = pv::saisiePvAutonomeDepuisJson(racine.membre("saisie").valeur(), "saisie");
    } else {
        f.module = ModuleEtude::pvChamp;
        f.saisie = pv::saisiePvChampDepuisJson(racine.membre("saisie").valeur(), "saisie");
    }
    return f;
}

}  // namespace

// Takes the text by value so that it can be freed as soon as the tree exists. Both parsers yield
// the same filtered tree, and the checks that follow do not know which one ran.
FichierEtudeMinireseau lireTexteEtudeMinireseau(std::string texte, std::string_view chemin, OptionsLecture options) {
    bool sequenceFautive = false;
    std::optional<json> rapide;
    if (options.analyseRapide) rapide = analyserRapide(texte, options.garderRessource, sequenceFautive);
    json valeur;
    if (rapide) {
        // Swapping with an empty string really returns the memory, whereas clear() would keep the
        // capacity.
        std::string().swap(texte);
        valeur = std::move(*rapide);
    } else {
        FiltreAnalyse filtre(options.garderRessource);
        valeur = analyser(texte, chemin, filtre);
        sequenceFautive = filtre.sequenceFautive;
    }
    // Tested once the whole text has been parsed, so a syntax error is reported in preference to a
    // bad series. It comes before the tree checks, which can no longer see the discarded values.
    if (sequenceFautive) formatMinireseau(chemin, "surface.contenu");
    try {
        return depuisArbreMinireseau(valeur, options.garderRessource);
    } catch (const JsonNonConforme& x) {
        formatMinireseau(chemin, x.chemin());
    }
}

FichierEtudePv lireTexteEtudePv(std::string texte, std::string_view chemin) {
    // The filter is needed because analyser expects one. Its flag is not consulted, since the PV
    // checks read "saisie" and not the series of a mini-grid.
    FiltreAnalyse filtre(true);
    const auto valeur = analyser(texte, chemin, filtre);
    try {
        return depuisArbrePv(valeur);
    } catch (const JsonNonConforme& x) {
        formatPv(chemin, x.chemin());
    }
}

namespace {

std::string lireTexteDisque(const std::filesystem::path& chemin) {
    auto texte = lireFichierTexte(chemin);
    // lireFichierTexte reports an absent file by an empty optional; it becomes a file error here,
    // so callers get either the text or an exception that names the path.
    if (!texte) throw ErreurFichier(std::make_error_code(std::errc::no_such_file_or_directory), ActeFichier::Lire, chemin);
    return std::move(*texte);
}

}  // namespace

FichierEtudeMinireseau lireEtudeMinireseau(const std::filesystem::path& chemin, OptionsLecture options) {
    return lireTexteEtudeMinireseau(lireTexteDisque(chemin), chemin.string(), options);
}

FichierEtudePv lireEtudePv(const std::filesystem::path& chemin) { return lireTexteEtudePv(lireTexteDisque(chemin), chemin.string()); }

// Checks a tree already in memory, without going through the parsers. Any standard exception gives
// an empty result, so the reason for a refusal is lost; use lireTexteEtudeMinireseau when the
// faulty member has to be shown.
std::optional<FichierEtudeMinireseau> validerFichierEtudeMinireseau(const json& valeur) {
    try {
        // Copie : l'arbre de l'appelant garde son texte de ressource.
        json copie = valeur;
        return depuisArbreMinireseau(copie, true);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Needs no copy, unlike the mini-grid version, because depuisArbrePv reads the tree without moving
// anything out of it.
std::optional<FichierEtudePv> validerFichierEtudePv(const json& valeur) {
    try {
        return depuisArbrePv(valeur);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace merivo
