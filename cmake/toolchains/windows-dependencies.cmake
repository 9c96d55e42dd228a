# Included by the Windows presets once project() has set up the compilers
# (CMAKE_PROJECT_Nubrel_INCLUDE): compiles what Debian has no Windows build
# of, where find_package then finds it.
#   - libjpeg-turbo from Debian's own source package
#     (cmake/DebianLibjpegTurbo.cmake), with its SIMD code as Debian builds
#     it, so that the faces decode to the same pixels as with Linux's
#     libjpeg62-turbo;
#   - GoogleTest from the source tree of Debian's googletest package
#     (/usr/src/googletest), for the tests.
# Each is built once; a later configure finds it built and goes on.
if(NOT WIN32 OR NOT CMAKE_CROSSCOMPILING)
  return()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/DebianLibjpegTurbo.cmake)

nubrel_debian_libjpeg_turbo(nubrel_windows_libjpeg SIMD)
list(APPEND CMAKE_FIND_ROOT_PATH ${NUBREL_LIBJPEG_TURBO_PREFIX})

# GoogleTest, only where the tests are built.
if(NUBREL_TESTS OR NOT DEFINED NUBREL_TESTS)
  set(gtest_source /usr/src/googletest)
  if(NOT EXISTS ${gtest_source}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests need GoogleTest's sources in ${gtest_source}: apt-get install googletest")
  endif()
  file(STRINGS ${gtest_source}/CMakeLists.txt gtest_version REGEX "GOOGLETEST_VERSION [0-9.]+")
  set(gtest_prefix ${CMAKE_BINARY_DIR}/_deps/googletest)
  nubrel_configure_time_project(googletest ${gtest_source} ${gtest_prefix}-build "${gtest_version}"
    ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${gtest_prefix}
         -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=ON)
  list(APPEND CMAKE_FIND_ROOT_PATH ${gtest_prefix})
endif()

# The tests of the 64-bit build run here under Wine, in a prefix of this
# build tree's own; the 32-bit build's only where Wine can run 32-bit code.
find_program(NUBREL_WINE wine)
if(NUBREL_WINE AND (CMAKE_SIZEOF_VOID_P EQUAL 8 OR EXISTS /usr/lib/wine/wine))
  set(NUBREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${PROJECT_SOURCE_DIR}/tests/win32/wine-run ${NUBREL_WINEPREFIX})
endif()
