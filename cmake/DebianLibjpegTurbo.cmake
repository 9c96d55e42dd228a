# libjpeg-turbo compiled from Debian's source package (the version pinned in
# cmake/debian-sources.txt, fetched and checked by scripts/debian-source),
# for the builds that need the library compiled their own way: the Windows
# programs (Debian has no Windows build of it) and the fuzz targets (which
# need the coverage and sanitizer instrumentation inside the decoder too).
#
#   nubrel_debian_libjpeg_turbo(<imported target> [SIMD] [COMPILE_OPTIONS <option>...])
#
# builds, while the project is configured, the static libjpeg (the libjpeg 6b
# interface, as Debian's libjpeg62-turbo) with this build's compiler,
# toolchain and build type, and makes <imported target> with its headers.
# Only the library is built: no TurboJPEG, no tools, no DLL. With SIMD its
# SIMD code is assembled by NASM, as in Debian's own build; without it the C
# code paths stand in (the compiler neither instruments nor checks
# assembly). The library and its headers land in
# NUBREL_LIBJPEG_TURBO_PREFIX (lib/, include/), set for the caller, where
# find_package(JPEG) finds them too. A later configure with the same
# version and options finds the library built and goes on.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ConfigureTimeProject.cmake)

function(nubrel_debian_libjpeg_turbo target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SIMD" "" "COMPILE_OPTIONS")
  set(base ${CMAKE_BINARY_DIR}/_deps/libjpeg-turbo)
  set(source ${base}-src)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/debian-sources.txt ${PROJECT_SOURCE_DIR}/scripts/debian-source)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/debian-source libjpeg-turbo ${source}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
  if(failed)
    string(STRIP "${why}" why)
    message(FATAL_ERROR "Cannot fetch libjpeg-turbo: ${why}")
  endif()
  file(READ ${source}/.debian-source version)
  string(STRIP "${version}" version)

  list(JOIN arg_COMPILE_OPTIONS " " flags)
  set(args
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
      "-DCMAKE_C_FLAGS=${flags}"
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON
      -DCMAKE_INSTALL_PREFIX=${base} -DCMAKE_INSTALL_LIBDIR=lib
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON
      -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DWITH_FUZZ=OFF)
  if(arg_SIMD)
    find_program(NUBREL_NASM nasm)
    if(NOT NUBREL_NASM)
      message(FATAL_ERROR "libjpeg-turbo's SIMD code needs nasm: apt-get install nasm")
    endif()
    list(APPEND args -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=${NUBREL_NASM})
  else()
    list(APPEND args -DWITH_SIMD=OFF)
  endif()
  nubrel_configure_time_project(libjpeg-turbo ${source} ${base}-build "${version}"
                                TARGET jpeg-static ARGS ${args})

  # The library and the headers a program includes: jpeglib.h and those it
  # includes, one of them (jconfig.h) written by the configure step.
  # A build without debugging information gets a library without any: NASM
  # writes each source's absolute path into its object, which would reach
  # the program's symbol table and tie its bytes to the build's folder.
  set(library ${CMAKE_STATIC_LIBRARY_PREFIX}jpeg${CMAKE_STATIC_LIBRARY_SUFFIX})
  set(built ${base}-build/${library})
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$" AND CMAKE_STRIP)
    if(NOT EXISTS ${base}/lib/${library} OR ${built} IS_NEWER_THAN ${base}/lib/${library})
      file(MAKE_DIRECTORY ${base}/lib)
      execute_process(COMMAND ${CMAKE_STRIP} --strip-debug -o ${base}/lib/${library} ${built}
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "Cannot strip the debugging symbols from ${built}")
      endif()
    endif()
  else()
    file(COPY ${built} DESTINATION ${base}/lib)
  endif()
  file(COPY ${source}/jpeglib.h ${source}/jmorecfg.h ${source}/jerror.h ${base}-build/jconfig.h
       DESTINATION ${base}/include)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${base}/lib/${library}
                        INTERFACE_INCLUDE_DIRECTORIES ${base}/include)
  set(NUBREL_LIBJPEG_TURBO_PREFIX ${base} PARENT_SCOPE)
endfunction()
