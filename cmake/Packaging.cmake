# The Debian package, made by CPack from what `cmake --install` puts in place.
# Debian keeps games in /usr/games, so the package is configured with that
# binary directory, by the package preset (CMakePresets.json):
#   cmake --preset package && cmake --build --preset package
#   (cd build/package && cpack -G DEB)
# scripts/check-package does that, runs lintian, installs the package, checks
# it and removes it again.
set(NUBREL_PACKAGE_MAINTAINER "The Nubrel developers <nubrel@nubrel.invalid>"
    CACHE STRING "Maintainer field of the Debian package: a name and an address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nubrel)
set(CPACK_PACKAGE_VENDOR "The Nubrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${NUBREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "roll a six-sided die")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The DEB generator installs under /usr. Directories CPack creates itself
# get 0755 whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_NAME nubrel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NUBREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended
# description under it. (A double quote in it would reach the control file
# mangled, so the caption is quoted the Russian way.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Nubrel opens one small window: a picture of the die above a button
captioned «Бросить кости» (throw the dice). Each press of the button, by
mouse or with Space or Enter, rolls the die and shows the face that came up.")
# The libraries come from dpkg-shlibdeps; the font is looked up at run time
# through fontconfig, and without one the program cannot draw its caption.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Once CPack has staged the files, strip the executables the way dh_strip
# does: the symbols, and the .comment and .note sections nobody reads. And
# say so when a DEB would put the game anywhere but /usr/games.
set(CPACK_NUBREL_STRIP "${CMAKE_STRIP}")
set(CPACK_NUBREL_BINDIR ${CMAKE_INSTALL_BINDIR})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/NubrelPackageFinish.cmake @ONLY CONTENT [==[
# Made by cmake/Packaging.cmake; CPack runs it on the staged files.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_NUBREL_BINDIR STREQUAL "games")
  message(WARNING "The package installs the program in "
                  "${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NUBREL_BINDIR}; Debian "
                  "keeps games in /usr/games (configure with cmake --preset package)")
endif()
if(NOT CPACK_NUBREL_STRIP)
  message(WARNING "No strip program was found; the executables stay unstripped")
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f IN LISTS staged)
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(
      COMMAND "${CPACK_NUBREL_STRIP}" --remove-section=.comment --remove-section=.note "${f}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Cannot strip ${f}")
    endif()
  endif()
endforeach()
]==])
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/NubrelPackageFinish.cmake)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/")

include(CPack)
