# Builds faces/tool on its own (as its README does, into the build tree), has
# it write the six faces into an empty directory, and fails unless each is
# byte for byte the stored faces/faceN.jpg.
# Inputs: SOURCE_DIR (the repository), WORK_DIR, GENERATOR, CXX_COMPILER.
foreach(var SOURCE_DIR WORK_DIR GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "face_tool.cmake needs -D${var}=...")
  endif()
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}")
  endif()
endfunction()

set(build ${WORK_DIR}/build)
set(out ${WORK_DIR}/faces)
run("configuring faces/tool" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/faces/tool -B ${build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run("building faces/tool" ${CMAKE_COMMAND} --build ${build})
file(REMOVE_RECURSE ${out})
file(MAKE_DIRECTORY ${out})
run("facetool writing the faces" ${build}/facetool ${out}/)

set(differ "")
foreach(i RANGE 1 6)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${out}/face${i}.jpg ${SOURCE_DIR}/faces/face${i}.jpg
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ face${i}.jpg)
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "facetool wrote other bytes than the stored ${differ} (its output is in ${out})")
endif()
file(REMOVE_RECURSE ${out})
message(STATUS "facetool wrote the six stored faces byte for byte")
