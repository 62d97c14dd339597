#include "commun/json_borne.h"

namespace merivo {

bool imbricationJsonBornee(std::string_view texte, int profondeurMax) {
    int profondeur = 0;
    bool dansChaine = false;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        if (dansChaine) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                dansChaine = false;
        } else if (c == '"') {
            dansChaine = true;
        } else if (c == '{' || c == '[') {
            if (++profondeur > profondeurMax) return false;
        } else if (c == '}' || c == ']') {
            --profondeur;
        }
    }
    return true;
}

}  // namespace merivo
