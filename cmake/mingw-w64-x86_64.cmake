# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and std::mutex need): apt-get install g++-mingw-w64-x86-64-posix
# KORVA_WIN_DEPS names the prefix scripts/windows-deps.sh built (the libraries for Windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVA_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVA_MINGW_TRIPLE}-windres)

# Headers and libraries come from the Windows sysroot and the dependency prefix only; programs are
# the build machine's.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVA_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${KORVA_MINGW_TRIPLE})
if(KORVA_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KORVA_WIN_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${KORVA_WIN_DEPS})
  # pkg-config looks at the prefix's .pc files, never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${KORVA_WIN_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs built here run under Wine (Debian's wine64 keeps the program outside PATH).
find_program(KORVA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KORVA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVA_WINE64})
endif()
