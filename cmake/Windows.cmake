# What a Windows build adds: every program in the build folder beside the compiler's runtime DLLs.
#
# The C++ runtime is linked dynamically: a static libstdc++ in C++23 mode fails to link with GCC 12
# ("multiple definition of std::type_info::operator==", fixed in later releases), so libstdc++,
# libgcc and winpthreads ship as DLLs next to the programs, as a Windows installer would place them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "the compiler's runtime ${dll} was not found")
  endif()
  file(COPY "${dll_path}" DESTINATION ${PROJECT_BINARY_DIR})
endforeach()

# Windows 10 APIs for every part of the build (the tests' HTTP server needs them too).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The libraries of the dependency prefix are static archives; their headers must not ask for DLL imports.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
add_compile_definitions(SODIUM_STATIC LIBARCHIVE_STATIC CURL_STATICLIB)

# Before a build-machine path, makes it the path the Windows programs see. Built on Linux, they run
# under Wine, whose drive Z: is the build machine's root; on Windows the path stays as it is.
if(CMAKE_HOST_UNIX)
  set(KORVA_RUNTIME_ROOT "Z:")
endif()

# libarchive installs its DLL's import library under the usual name; take the static archive.
find_library(LibArchive_LIBRARY NAMES archive_static REQUIRED)
