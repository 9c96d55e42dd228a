# Our own code builds warning-free; nubrel_warnings() applies that to a target.
function(nubrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()
