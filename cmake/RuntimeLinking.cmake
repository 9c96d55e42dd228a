# How the program links its runtime on ELF systems. Included by the top
# CMakeLists.txt before the folders, so that its options hold for all of
# them; the program's target calls nubrel_runtime_linking(TARGET) and the
# faces' library nubrel_link_libjpeg(TARGET).
#   - Libraries nothing in the program calls are not linked (--as-needed):
#     each costs the loader its mapping and relocations at every start.
#   - NUBREL_STATIC_RUNTIME links libstdc++, libgcc and libjpeg into the
#     executable, so that the start maps none of these libraries and
#     resolves none of their symbols; only the parts the program uses come
#     along.
#   - NUBREL_STARTUP_ORDER lays the code that the start runs out together,
#     at the front of the executable's code, in the order app/startup.order
#     names it (lld's --symbol-ordering-file; bench/startup-order.sh writes
#     the file). The kernel maps an executable's pages in 64 KiB runs around
#     each one touched, so code the start runs, scattered among code it does
#     not, would bring in nearly all of it. The file only orders: a function
#     it does not name, or one gone from the code, changes nothing else.
#   - Code and data that nothing reaches are dropped (--gc-sections over the
#     sections the compiler gives each function and object, set in the top
#     CMakeLists.txt).
# Both options are on for the builds we ship ourselves and off for the
# Debian package (configured with CMAKE_INSTALL_BINDIR games, or by
# debhelper with build type None), which shares the system's libraries as
# Debian does and links with its default linker, and for sanitizer builds,
# whose runtimes expect the shared libraries.
if(WIN32)
  function(nubrel_runtime_linking target)
  endfunction()
  function(nubrel_link_libjpeg target)
    target_link_libraries(${target} PRIVATE JPEG::JPEG)
  endfunction()
  return()
endif()

set(nubrel_shipped_default ON)
if(CMAKE_INSTALL_BINDIR STREQUAL "games" OR CMAKE_BUILD_TYPE STREQUAL "None" OR NUBREL_SANITIZE)
  set(nubrel_shipped_default OFF)
endif()
option(NUBREL_STATIC_RUNTIME "Link libstdc++, libgcc and libjpeg into the program" ${nubrel_shipped_default})
option(NUBREL_STARTUP_ORDER "Lay the start-up's code out together (links with lld)" ${nubrel_shipped_default})

# nubrel_option_needs(OPTION FOUND WHAT PACKAGE), for an option that is on:
# where FOUND is false, the configuration stops, saying what the option
# needs and how to go on.
function(nubrel_option_needs option found what package)
  if(NOT found)
    message(FATAL_ERROR "${option} needs ${what}, which is not installed (Debian package ${package}); "
                        "install it, or configure with -D${option}=OFF")
  endif()
endfunction()

if(NUBREL_STATIC_RUNTIME)
  # Debian's libjpeg62-turbo-dev, the same library as the shared one.
  find_library(NUBREL_LIBJPEG_STATIC NAMES libjpeg.a)
  nubrel_option_needs(NUBREL_STATIC_RUNTIME "${NUBREL_LIBJPEG_STATIC}" libjpeg.a libjpeg62-turbo-dev)
endif()
if(NUBREL_STARTUP_ORDER)
  find_program(NUBREL_LLD NAMES ld.lld)
  nubrel_option_needs(NUBREL_STARTUP_ORDER "${NUBREL_LLD}" "lld (ld.lld)" lld)
endif()

function(nubrel_link_libjpeg target)
  if(NUBREL_STATIC_RUNTIME)
    target_include_directories(${target} PRIVATE ${JPEG_INCLUDE_DIRS})
    target_link_libraries(${target} PRIVATE ${NUBREL_LIBJPEG_STATIC})
  else()
    target_link_libraries(${target} PRIVATE JPEG::JPEG)
  endif()
endfunction()

function(nubrel_runtime_linking target)
  target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,--gc-sections)
  if(NUBREL_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(NUBREL_STARTUP_ORDER)
    set(order ${PROJECT_SOURCE_DIR}/app/startup.order)
    target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${order}
                        -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
endfunction()
