# L'identité du produit vient d'un seul fichier, lu aussi par l'interface :
# la version affichée et celle du cœur ne peuvent pas diverger.
file(READ "${CMAKE_SOURCE_DIR}/config/identite.json" _identite)
string(JSON MERIVO_NOM_PRODUIT GET "${_identite}" nomProduit)
string(JSON MERIVO_VERSION GET "${_identite}" version)
string(JSON MERIVO_IDENTIFIANT GET "${_identite}" identifiant)
string(JSON MERIVO_DESCRIPTION GET "${_identite}" description)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/config/identite.json")
configure_file("${CMAKE_SOURCE_DIR}/config/identite.h.in" "${CMAKE_BINARY_DIR}/genere/config/identite.h" @ONLY)
