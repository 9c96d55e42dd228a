# Included by the Windows presets once project() has set up the compilers
# (CMAKE_PROJECT_Nubrel_INCLUDE): compiles what Debian has no Windows build
# of into a prefix in the build tree, where find_package then finds it.
#   - libjpeg-turbo from Debian's own source package at the version pinned in
#     cmake/debian-sources.txt (scripts/debian-source fetches it and checks
#     its signature), configured as Debian configures it (SIMD on, the
#     libjpeg 6b interface), so that the faces decode to the same pixels as
#     with Linux's libjpeg62-turbo;
#   - GoogleTest from the source tree of Debian's googletest package
#     (/usr/src/googletest), for the tests.
# Each is built once; a later configure finds its stamp and goes on.
if(NOT WIN32 OR NOT CMAKE_CROSSCOMPILING)
  return()
endif()

set(deps ${CMAKE_BINARY_DIR}/windows-deps)
set(NUBREL_WINDOWS_PREFIX ${deps}/prefix)
list(APPEND CMAKE_FIND_ROOT_PATH ${NUBREL_WINDOWS_PREFIX})

# nubrel_windows_dependency(NAME SOURCE_DIR STAMP_TEXT ARGS...): configures,
# builds and installs one CMake project with the same toolchain.
function(nubrel_windows_dependency name source stamp_text)
  set(stamp ${deps}/${name}.done)
  string(APPEND stamp_text " by ${CMAKE_CXX_COMPILER}")
  if(EXISTS ${stamp})
    file(READ ${stamp} done)
    if(done STREQUAL stamp_text)
      return()
    endif()
  endif()
  message(STATUS "Building ${name} for ${CMAKE_SYSTEM_PROCESSOR} Windows")
  set(build ${deps}/build-${name})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
            -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${NUBREL_WINDOWS_PREFIX}
            ${ARGN}
    OUTPUT_FILE ${deps}/${name}.log ERROR_FILE ${deps}/${name}.log
    RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target install
                    OUTPUT_FILE ${deps}/${name}-build.log ERROR_FILE ${deps}/${name}-build.log
                    RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "Cannot build ${name} for Windows; see ${deps}/${name}.log and ${deps}/${name}-build.log")
  endif()
  file(WRITE ${stamp} "${stamp_text}")
endfunction()

# libjpeg-turbo: the source package, then the library alone (no tools, no
# TurboJPEG, no DLL). NASM assembles its SIMD code, as in Debian's build.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian-sources.txt pinned REGEX "^libjpeg-turbo ")
string(REPLACE "libjpeg-turbo " "" jpeg_version "${pinned}")
set(jpeg_source ${deps}/libjpeg-turbo)
if(NOT EXISTS ${jpeg_source}/.debian-source)
  message(STATUS "Fetching the Debian source package libjpeg-turbo ${jpeg_version}")
endif()
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/debian-source libjpeg-turbo ${jpeg_source}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Cannot fetch libjpeg-turbo ${jpeg_version} for the Windows build (scripts/debian-source said why above)")
endif()
find_program(NUBREL_NASM nasm)
if(NOT NUBREL_NASM)
  message(FATAL_ERROR "libjpeg-turbo for Windows needs nasm: apt-get install nasm")
endif()
nubrel_windows_dependency(libjpeg-turbo ${jpeg_source} "libjpeg-turbo ${jpeg_version}"
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON
  -DCMAKE_ASM_NASM_COMPILER=${NUBREL_NASM})

# GoogleTest, only where the tests are built.
if(NUBREL_TESTS OR NOT DEFINED NUBREL_TESTS)
  set(gtest_source /usr/src/googletest)
  if(NOT EXISTS ${gtest_source}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests need GoogleTest's sources in ${gtest_source}: apt-get install googletest")
  endif()
  file(STRINGS ${gtest_source}/CMakeLists.txt gtest_version REGEX "GOOGLETEST_VERSION [0-9.]+")
  nubrel_windows_dependency(googletest ${gtest_source} "googletest ${gtest_version}"
    -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=ON)
endif()

# The tests of the 64-bit build run here under Wine, in a prefix of this
# build tree's own; the 32-bit build's only where Wine can run 32-bit code.
find_program(NUBREL_WINE wine)
if(NUBREL_WINE AND (CMAKE_SIZEOF_VOID_P EQUAL 8 OR EXISTS /usr/lib/wine/wine))
  set(NUBREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${PROJECT_SOURCE_DIR}/tests/win32/wine-run ${NUBREL_WINEPREFIX})
endif()
