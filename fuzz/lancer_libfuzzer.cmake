# Fait tourner une cible sous libFuzzer un temps borné, à partir du corpus
# commité. Les entrées nouvelles vont dans le dossier de travail, jamais dans
# le dépôt ; une entrée fautive y est gardée (crash-…, timeout-…, oom-…).
# Le corpus de travail est vidé à chaque passage : libFuzzer rejoue tout son
# corpus avant de compter son temps, et des milliers d'entrées gardées des
# passages précédents (une requête du pont coûte jusqu'à quelques secondes)
# feraient dépasser le délai du test. Les longues passes gardent le leur.
foreach(_v CIBLE CORPUS TRAVAIL SECONDES LONGUEUR_MAX)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "variable ${_v} manquante")
  endif()
endforeach()
file(REMOVE_RECURSE "${TRAVAIL}/corpus")
file(MAKE_DIRECTORY "${TRAVAIL}/corpus")
set(_options "")
if(DICTIONNAIRE)
  set(_options "-dict=${DICTIONNAIRE}")
endif()
execute_process(
  COMMAND ${CIBLE} -max_total_time=${SECONDES} -timeout=30 -rss_limit_mb=4096 -max_len=${LONGUEUR_MAX}
          -print_final_stats=1 -artifact_prefix=${TRAVAIL}/ ${_options} "${TRAVAIL}/corpus" "${CORPUS}"
  RESULT_VARIABLE _r
  ERROR_VARIABLE _sortie)
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" _executions "${_sortie}")
if(NOT _r EQUAL 0)
  message("${_sortie}")
  message(FATAL_ERROR "libFuzzer a trouvé une faute (code ${_r}) ; l'entrée est gardée dans ${TRAVAIL}")
endif()
message("${_executions}")
