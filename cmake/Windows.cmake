# What a Windows build adds: every program in the build folder, linked statically (the C++ runtime
# and winpthreads included), so a program copied anywhere, like the game installed from an archive,
# starts without DLLs beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
add_link_options(-static)

# Windows 10 APIs for every part of the build (the tests' HTTP server needs them too).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The libraries of the dependency prefix are static archives; their headers must not ask for DLL imports.
set(ZLIB_USE_STATIC_LIBS TRUE)
add_compile_definitions(SODIUM_STATIC LIBARCHIVE_STATIC CURL_STATICLIB)

# Before a build-machine path, makes it the path the Windows programs see. Built on Linux, they run
# under Wine, whose drive Z: is the build machine's root; on Windows the path stays as it is.
if(CMAKE_HOST_UNIX)
  set(KORVA_RUNTIME_ROOT "Z:")
endif()

# libarchive installs its DLL's import library under the usual name; take the static archive.
find_library(LibArchive_LIBRARY NAMES archive_static REQUIRED)
