# Our own code builds warning-free; nubrel_warnings() applies that to a target.
function(nubrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # GCC 12 at -O3 warns of overlapping copies inside std::string's own
  # operator+ (a known false positive of that release), so -Wrestrict stays
  # off there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
