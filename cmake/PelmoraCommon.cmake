# Flags every target of ours shares: warnings, sanitizers.
add_library(pelmora_common_cfg INTERFACE)
target_compile_options(pelmora_common_cfg INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(PELMORA_WERROR)
  target_compile_options(pelmora_common_cfg INTERFACE -Werror)
  # GCC 12 reports false positives of these two inside std::regex and string
  # concatenation at -O1 and above; keep them as warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(pelmora_common_cfg INTERFACE
      -Wno-error=maybe-uninitialized -Wno-error=restrict -Wno-error=array-bounds
      -Wno-error=stringop-overflow -Wno-error=format-truncation)
  endif()
endif()
if(PELMORA_SANITIZE)
  target_compile_options(pelmora_common_cfg INTERFACE
    -fsanitize=${PELMORA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pelmora_common_cfg INTERFACE -fsanitize=${PELMORA_SANITIZE})
endif()

find_program(PELMORA_CCACHE ccache)
if(PELMORA_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PELMORA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${PELMORA_CCACHE})
endif()
