# What both Windows toolchains share; each sets NUBREL_MINGW_TRIPLET first.
# Debian's mingw-w64 compilers in their posix threading variant (GoogleTest
# needs std::mutex, which GCC 12's win32 variant lacks); the compiler's
# runtime, winpthreads included, is linked statically, so that each
# executable is one file that runs on a bare Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${NUBREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NUBREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NUBREL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${NUBREL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${NUBREL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers of the target only; programs of the build machine.
# (windows-dependencies.cmake adds the prefix of what the build compiles
# itself.)
set(CMAKE_FIND_ROOT_PATH /usr/${NUBREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# A Windows package holds the program at its top (packaging/windows).
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Where the program goes in the packages")
