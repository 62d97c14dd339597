# merivo_embarquer(NOM nom SORTIE var COMPRESSION brotli|aucune DEPENDS ... DOSSIERS dossier prefixe ...)
# Produit un .cpp (table) et un .S (bloc) à ajouter aux sources d'une cible.
function(merivo_embarquer)
  cmake_parse_arguments(E "" "NOM;SORTIE;COMPRESSION" "DOSSIERS;DEPENDS" ${ARGN})
  set(_base "${CMAKE_BINARY_DIR}/genere/embarque/${E_NOM}")
  set(_fichiers)
  list(LENGTH E_DOSSIERS _n)
  math(EXPR _dernier "${_n} - 1")
  foreach(_i RANGE 0 ${_dernier} 2)
    list(GET E_DOSSIERS ${_i} _dossier)
    file(GLOB_RECURSE _f CONFIGURE_DEPENDS "${_dossier}/*")
    list(APPEND _fichiers ${_f})
  endforeach()
  add_custom_command(
    OUTPUT "${_base}.cpp" "${_base}.S" "${_base}.bloc"
    COMMAND embarquer ${E_NOM} "${_base}" ${E_COMPRESSION} ${E_DOSSIERS}
    DEPENDS embarquer ${_fichiers} ${E_DEPENDS}
    COMMENT "Incorporation de la table ${E_NOM}"
    VERBATIM)
  set_source_files_properties("${_base}.S" PROPERTIES OBJECT_DEPENDS "${_base}.bloc")
  set(${E_SORTIE} "${_base}.cpp" "${_base}.S" PARENT_SCOPE)
endfunction()
