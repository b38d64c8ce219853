# ASan and UBSan catch memory and undefined-behaviour faults that plain tests would miss.
add_library(korva_sanitizers INTERFACE)
if(KORVA_SANITIZE)
  target_compile_options(korva_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(korva_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
