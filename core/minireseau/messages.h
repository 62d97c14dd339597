#pragma once
// Écriture des valeurs insérées dans les messages du moteur : plus courte
// écriture décimale relue à l'identique (NaN écrit « NaN »), facteurs à
// quatre décimales.
#include <string>

#include "texte/nombre_js.h"

namespace merivo {

inline std::string nombreJs(double x) { return texteNombreJs(x); }
inline std::string facteur4(double x) { return toFixedJs(x, 4); }

}  // namespace merivo
