# How the program links its runtime on ELF systems, as a function the
# program's target calls: nubrel_runtime_linking(TARGET).
#   - Libraries nothing in the program calls are not linked (--as-needed):
#     each costs the loader its mapping and relocations at every start.
#   - NUBREL_STATIC_CXX_RUNTIME links libstdc++ and libgcc into the
#     executable, so that the start maps neither library and resolves none
#     of their symbols; only the parts the program uses come along. It is on
#     for the builds we ship ourselves and off for the Debian package
#     (configured with CMAKE_INSTALL_BINDIR games, or by debhelper with build
#     type None), which shares the system's libstdc++ as Debian does, and
#     for sanitizer builds, whose runtimes expect the shared one.
#   - Code and data that nothing reaches are dropped (--gc-sections over the
#     sections the compiler gives each function and object, set in the top
#     CMakeLists.txt): every page of the executable the loader
#     maps is one the start may fault in, whether it runs or not.
if(WIN32)
  function(nubrel_runtime_linking target)
  endfunction()
  return()
endif()

set(nubrel_static_default ON)
if(CMAKE_INSTALL_BINDIR STREQUAL "games" OR CMAKE_BUILD_TYPE STREQUAL "None" OR NUBREL_SANITIZE)
  set(nubrel_static_default OFF)
endif()
option(NUBREL_STATIC_CXX_RUNTIME "Link libstdc++ and libgcc into the program" ${nubrel_static_default})

function(nubrel_runtime_linking target)
  target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,--gc-sections)
  if(NUBREL_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
