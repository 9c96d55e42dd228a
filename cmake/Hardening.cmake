# Builds the program as Debian hardens its packages: position-independent
# executable, full RELRO, stack protector and _FORTIFY_SOURCE (on Windows:
# ASLR and DEP in place of PIE and RELRO).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong)
# Windows probes every page of a large stack frame itself (__chkstk), and
# GCC 12's clash protection breaks its SEH unwinding code on x86-64.
if(NOT WIN32)
  add_compile_options(-fstack-clash-protection)
endif()
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()
if(WIN32)
  # A PE has no RELRO; its equivalents are address-space randomisation (with
  # high-entropy addresses on 64-bit) and a non-executable data segment.
  # The stack protector's guard lives in libssp, which the driver links (here
  # statically) only when told at link time too.
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -fstack-protector-strong)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
else()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
