# Construit les cibles de fuzzing avec clang, libFuzzer et les sanitizers,
# dans un dossier à part (lancé par ctest : cmake -P construire_clang.cmake).
foreach(_v SOURCE BINAIRE CC CXX GENERATEUR)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "variable ${_v} manquante")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINAIRE} -G ${GENERATEUR} -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DMERIVO_LIBFUZZER=ON -DMERIVO_PROGRAMME=OFF
  RESULT_VARIABLE _r)
if(NOT _r EQUAL 0)
  message(FATAL_ERROR "configuration clang échouée (${_r})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINAIRE} --target merivo_fuzz -j4 RESULT_VARIABLE _r)
if(NOT _r EQUAL 0)
  message(FATAL_ERROR "construction clang échouée (${_r})")
endif()
