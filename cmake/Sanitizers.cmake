# ASan and UBSan catch memory and undefined-behaviour faults that plain tests would miss.
add_library(korva_sanitizers INTERFACE)
if(KORVA_SANITIZE)
  target_compile_options(korva_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(korva_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# ThreadSanitizer finds data races in the threaded code (the tsan preset); it cannot share a build with ASan.
option(KORVA_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(KORVA_SANITIZE_THREAD)
  if(KORVA_SANITIZE)
    message(FATAL_ERROR "KORVA_SANITIZE_THREAD and KORVA_SANITIZE exclude each other")
  endif()
  target_compile_options(korva_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(korva_sanitizers INTERFACE -fsanitize=thread)
endif()
