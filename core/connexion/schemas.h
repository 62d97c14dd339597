#pragma once
// Schémas des réponses des serveurs Tavik : chaque corps est contrôlé avant
// usage, et les membres qu'un schéma ne cite pas sont abandonnés.
#include "commun/schema.h"

namespace merivo {

namespace schemas {
const Schema& enveloppeErreur();
const Schema& reponseEdition();
const Schema& reponseSante();
const Schema& reponseResolution();
const Schema& pageSeries();
const Schema& reponseCouverture();
const Schema& reponseCouvertureAncienne();
const Schema& reponseDomaine();
const Schema& reponseReserves();
}  // namespace schemas

}  // namespace merivo
