# The include fence: each folder of src/ sees only its own headers and those of the folders below it,
# through include roots. A quoted include that climbs with ".." (or names an absolute path) would
# reach past that, so it is refused wherever it is written.
#   cmake -DKORVA_SOURCE_DIR=<checkout> [-DKORVA_STAMP=<file>] -P cmake/include_fence.cmake
if(NOT KORVA_SOURCE_DIR)
  message(FATAL_ERROR "include fence: KORVA_SOURCE_DIR is not set")
endif()
file(GLOB_RECURSE sources
  "${KORVA_SOURCE_DIR}/src/*.cpp" "${KORVA_SOURCE_DIR}/src/*.hpp" "${KORVA_SOURCE_DIR}/src/*.h"
  "${KORVA_SOURCE_DIR}/tools/*.cpp" "${KORVA_SOURCE_DIR}/tools/*.hpp"
  "${KORVA_SOURCE_DIR}/tests/*.cpp" "${KORVA_SOURCE_DIR}/tests/*.hpp"
  "${KORVA_SOURCE_DIR}/bench/*.cpp" "${KORVA_SOURCE_DIR}/bench/*.hpp")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(target "${CMAKE_MATCH_1}")
      if(target MATCHES "(^|[/\\\\])\\.\\.([/\\\\]|$)" OR target MATCHES "^([/\\\\]|[A-Za-z]:)")
        file(RELATIVE_PATH name "${KORVA_SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        string(APPEND found "\n  ${name}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "include fence: these includes climb out of their folder; include through the "
    "folder's root instead (\"install/manifest.hpp\"), or move the piece down a layer:${found}")
endif()
if(KORVA_STAMP)
  file(TOUCH "${KORVA_STAMP}")
endif()
