# Builds another CMake project while this one is configured, so that
# find_package and imported targets see its files from the start:
#
#   nubrel_configure_time_project(<name> <source dir> <build dir> <stamp text>
#                                 [TARGET <target>] ARGS <cmake argument>...)
#
# configures <source dir> in <build dir> with this build's generator and
# toolchain and the ARGS, then builds TARGET (by default install). Its logs
# are <build dir>.log and <build dir>-build.log. It is built once: a stamp
# beside the build dir records the stamp text, the arguments and the
# compiler, and a later configure with the same ones goes on at once.
include_guard(GLOBAL)

function(nubrel_configure_time_project name source build stamp_text)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "TARGET" "ARGS")
  if(NOT arg_TARGET)
    set(arg_TARGET install)
  endif()
  set(args -G ${CMAKE_GENERATOR} ${arg_ARGS})
  if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
  endif()
  string(JOIN "\n" stamp_text "${name} ${stamp_text}" "by ${CMAKE_C_COMPILER}" ${args} "target ${arg_TARGET}")
  set(stamp ${build}.done)
  if(EXISTS ${stamp})
    file(READ ${stamp} done)
    if(done STREQUAL stamp_text)
      return()
    endif()
  endif()
  message(STATUS "Building ${name} for this build (${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR})")
  file(REMOVE_RECURSE ${build} ${stamp})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} ${args}
                  OUTPUT_FILE ${build}.log ERROR_FILE ${build}.log
                  RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${arg_TARGET}
                    OUTPUT_FILE ${build}-build.log ERROR_FILE ${build}-build.log
                    RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "Cannot build ${name}; see ${build}.log and ${build}-build.log")
  endif()
  file(WRITE ${stamp} "${stamp_text}")
endfunction()
