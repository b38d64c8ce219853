# The include fence refuses a climbing include however it is written, and passes a tree without one.
#   cmake -DKORVA_SOURCE_DIR=<checkout> -DWORK=<scratch folder> -P tests/include_fence_test.cmake
file(REMOVE_RECURSE "${WORK}")
set(cases
  "src/install/up.cpp|#include \"../host/config.hpp\""
  "src/logs/through.cpp|#include \"logs/../bridge/json_text.hpp\""
  "tests/install/angle.hpp|#  include <../src/host/config.hpp>"
  "tools/devgame/absolute.cpp|#include \"/work/src/host/config.hpp\"")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 line)
  set(tree "${WORK}/${name}")
  file(WRITE "${tree}/${name}" "#include <vector>\n#include \"install/manifest.hpp\"\n${line}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DKORVA_SOURCE_DIR=${tree}" -P "${KORVA_SOURCE_DIR}/cmake/include_fence.cmake"
    RESULT_VARIABLE result ERROR_VARIABLE output)
  string(REPLACE "\n" " " flat "${output}")
  if(result EQUAL 0 OR NOT flat MATCHES "${name}")
    message(FATAL_ERROR "the fence let ${name} through (${line}): ${output}")
  endif()
endforeach()
file(WRITE "${WORK}/clean/src/install/fine.cpp" "#include <vector>\n#include \"install/manifest.hpp\"\n// see ../docs\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DKORVA_SOURCE_DIR=${WORK}/clean" -P "${KORVA_SOURCE_DIR}/cmake/include_fence.cmake"
  RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fence refused a tree without climbing includes: ${output}")
endif()
