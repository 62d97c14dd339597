#include "commun/lecteur_json.h"

namespace merivo {

void LecteurJson::refuser(const std::string& attendu) const { throw JsonNonConforme(chemin_, attendu); }

void LecteurJson::exigerObjet() const {
    if (!valeur_->is_object()) refuser("objet attendu");
}

LecteurJson LecteurJson::membre(std::string_view nom) const {
    exigerObjet();
    const auto it = valeur_->find(nom);
    if (it == valeur_->end()) throw JsonNonConforme(cheminMembre(chemin_, nom), "membre manquant");
    return LecteurJson(*it, cheminMembre(chemin_, nom));
}

bool LecteurJson::contient(std::string_view nom) const {
    exigerObjet();
    return valeur_->find(nom) != valeur_->end();
}

bool LecteurJson::present(std::string_view nom) const {
    exigerObjet();
    const auto it = valeur_->find(nom);
    return it != valeur_->end() && !it->is_null();
}

std::optional<LecteurJson> LecteurJson::facultatif(std::string_view nom) const {
    if (!present(nom)) return std::nullopt;
    return membre(nom);
}

std::size_t LecteurJson::taille() const {
    if (!valeur_->is_array()) refuser("liste attendue");
    return valeur_->size();
}

LecteurJson LecteurJson::element(std::size_t indice) const {
    if (indice >= taille()) throw JsonNonConforme(cheminElement(chemin_, indice), "élément manquant");
    return LecteurJson((*valeur_)[indice], cheminElement(chemin_, indice));
}

double LecteurJson::nombre() const {
    if (!valeur_->is_number()) refuser("nombre attendu");
    return valeur_->get<double>();
}

std::optional<double> LecteurJson::nombreOuNull() const {
    if (valeur_->is_null()) return std::nullopt;
    if (!valeur_->is_number()) refuser("nombre ou null attendu");
    return valeur_->get<double>();
}

std::string LecteurJson::texte() const {
    if (!valeur_->is_string()) refuser("texte attendu");
    return valeur_->get<std::string>();
}

bool LecteurJson::booleen() const {
    if (!valeur_->is_boolean()) refuser("booléen attendu");
    return valeur_->get<bool>();
}

std::string LecteurJson::parmi(std::initializer_list<const char*> valeurs) const {
    if (valeur_->is_string())
        for (const char* v : valeurs)
            if (valeur_->get_ref<const std::string&>() == v) return v;
    std::string liste;
    for (const char* v : valeurs) liste += (liste.empty() ? "\"" : ", \"") + std::string(v) + "\"";
    refuser("une valeur parmi " + liste + " attendue");
}

std::vector<double> LecteurJson::nombres() const {
    std::vector<double> r(taille());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = element(i).nombre();
    return r;
}

std::optional<double> LecteurJson::nombreFacultatif(std::string_view nom) const {
    const auto m = facultatif(nom);
    if (!m) return std::nullopt;
    return m->nombre();
}

}  // namespace merivo
