# How the fuzz build instruments code: libFuzzer's coverage with ASan and
# UBSan, every fault fatal. Included by faces/ (to link the instrumented
# libjpeg) and by fuzz/ itself, so each may come first.
set(NUBREL_FUZZ_SANITIZERS address,undefined)
set(NUBREL_FUZZ_COMPILE_OPTIONS -fsanitize=fuzzer-no-link,${NUBREL_FUZZ_SANITIZERS}
    -fno-sanitize-recover=all -fno-omit-frame-pointer)

# The system's libjpeg carries no coverage, so the fuzzers would see nothing
# inside the decoder: Debian's libjpeg-turbo source, built the same way.
if(NOT TARGET nubrel_fuzz_libjpeg)
  include(${PROJECT_SOURCE_DIR}/cmake/DebianLibjpegTurbo.cmake)
  nubrel_debian_libjpeg_turbo(nubrel_fuzz_libjpeg COMPILE_OPTIONS ${NUBREL_FUZZ_COMPILE_OPTIONS})
endif()
