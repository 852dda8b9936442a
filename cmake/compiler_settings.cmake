# Compiler launcher, warnings and sanitizers shared by every target of the project.

find_program(TALVORA_CCACHE ccache)
if(TALVORA_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${TALVORA_CCACHE}")
endif()

add_library(talvora_warnings INTERFACE)
target_compile_options(talvora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  $<$<BOOL:${TALVORA_WERROR}>:-Werror>)

if(TALVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TALVORA_SANITIZE_THREAD)
  if(TALVORA_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(TALVORA_BUILD_FUZZERS)
  # Coverage instrumentation everywhere; only the fuzz programs link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
