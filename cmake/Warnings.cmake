# Strict warnings for our own code only, so third-party headers never break the build.
add_library(korva_warnings INTERFACE)
target_compile_options(korva_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast
  -Woverloaded-virtual -Wimplicit-fallthrough
  $<$<BOOL:${KORVA_WARNINGS_AS_ERRORS}>:-Werror>)
