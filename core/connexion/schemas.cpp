#include "connexion/schemas.h"

namespace merivo {

namespace schemas {

namespace {
constexpr auto req = champs::requis;
constexpr auto opt = champs::facultatif;
constexpr auto defNull = champs::nullSiAbsent;
Schema T() { return Schema::texte(); }
Schema N() { return Schema::nombre(); }
Schema B() { return Schema::booleen(); }

Schema saisonCalage() { return Schema::objet({req("nom", T()), req("mois", Schema::liste(N())), req("biais", N())}); }
Schema point() { return Schema::objet({req("lat", N()), req("lon", N())}); }
Schema pixel() { return Schema::objet({req("lat", N()), req("lon", N()), req("resolution_deg", N())}); }
}  // namespace

const Schema& enveloppeErreur() {
    static const Schema s = Schema::objet(
        {req("erreur", Schema::objet({req("code", T()), req("message", T()), opt("details", Schema::objetLibre())}))});
    return s;
}

const Schema& reponseEdition() {
    static const Schema s = Schema::objet({req("edition_id", T()), req("date_publication", T()), req("revision_source", T())});
    return s;
}

const Schema& reponseSante() {
    static const Schema s = Schema::objet(
        {req("statut", T()), opt("edition", T().ouNull()), opt("version", T()), opt("environnement", T())});
    return s;
}

const Schema& reponseResolution() {
    static const Schema s = Schema::objet({
        req("point", Schema::objet({req("latitude_deg", N()), req("longitude_deg", N())})),
        req("grandeur", T()),
        req("cellule", Schema::objet({req("lat_min", N()), req("lat_max", N()), req("lon_min", N()), req("lon_max", N())})),
        req("localite", Schema::objet({req("code", T()), req("nom", T()), req("latitude_deg", N()), req("longitude_deg", N())})),
        req("distance_km", N()),
        req("meme_cellule", B()),
        req("serie_climatologie", T()),
    });
    return s;
}

const Schema& pageSeries() {
    static const Schema serie = Schema::objet({
        req("code", T()), req("libelle", T()), req("localite_code", T()), req("localite_nom", T()),
        req("grandeur_code", T()), req("grandeur_label", T()), req("grandeur_unit", T()), req("source_code", T()),
        req("source_label", T()), req("periode_debut", T()), req("periode_fin", T().ouNull()),
        req("methode_collecte", T().ouNull()), req("actif", B()),
    });
    static const Schema s =
        Schema::objet({req("items", Schema::liste(serie)), req("total", N()), req("limit", N()), req("offset", N())});
    return s;
}

const Schema& reponseCouverture() {
    static const Schema s = Schema::objet({
        req("point", point()),
        req("ancre", Schema::objet({req("code", T()), req("libelle", T()), req("pays", T()), req("dphi_deg", N()),
                                    req("serie_sol", T()),
                                    req("station", Schema::objet({req("reseau", T()), req("tier", T()),
                                                                  req("debut_mesure", T()), req("grandeurs", T())}))})),
        req("ghi", Schema::objet({req("ancre", T()), req("dphi_deg", N()), req("residu_median_pct", N()),
                                  req("residu_p80_pct", N()), req("saisons", Schema::liste(saisonCalage()))})),
        req("dni", Schema::objet({req("ancre", T()), req("dphi_deg", N()), req("residu_median_pct", N()),
                                  req("residu_p80_pct", N())})),
        req("couvert", B()),
        req("pixel_grille", pixel()),
        req("version_calage", T()),
    });
    return s;
}

const Schema& reponseCouvertureAncienne() {
    static const Schema s = Schema::objet({
        req("point", point()),
        req("ghi", Schema::objet({req("ancre", T()), req("dclim", N()), req("residu_median_pct", N()),
                                  req("residu_p80_pct", N()), req("saisons", Schema::liste(saisonCalage()))})),
        req("dni", Schema::objet({req("ancre", T()), req("dclim", N()), req("residu_median_pct", N()),
                                  req("residu_p80_pct", N())})),
        req("couvert", B()),
        req("pixel_grille", pixel()),
        req("version_calage", T()),
    });
    return s;
}

const Schema& reponseDomaine() {
    static const Schema cellule = Schema::objet({
        req("latMin", N()), req("lonMin", N()), req("ancre", T()), defNull("ancre_libelle", T().ouNull()),
        defNull("ancre_pays", T().ouNull()), req("residu_ghi_p80_pct", N()), req("residu_dni_p80_pct", N()),
    });
    static const Schema s = Schema::objet(
        {req("version_calage", T()), req("resolution_deg", N()), req("cellules", Schema::liste(cellule))});
    return s;
}

const Schema& reponseReserves() {
    static const Schema s = Schema::objet({
        req("version_calage", T()),
        req("documentees", B()),
        req("seuils", Schema::objet({req("ghi_p80_pct", N()), req("dni_p80_pct", N())})),
        req("reserves", Schema::liste(Schema::objet({req("cle", T()), req("titre", T()), req("texte", T())}))),
        opt("orlenne_version", T()), opt("orlenne_licence", T()), opt("orlenne_doi", T()),
        opt("calage_applique", T()), opt("correction_ghi", T()), opt("correction_dni_disponible", B()),
        opt("licence", T()),
    });
    return s;
}

}  // namespace schemas

}  // namespace merivo
