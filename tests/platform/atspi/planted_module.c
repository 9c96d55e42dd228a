/* A module as someone else could leave where the program looks: its
 * constructor marks the process that loads it (and, for tests of the whole
 * program, creates the file NUBREL_TEST_MARK_FILE names). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void mark(void) {
  setenv("NUBREL_TEST_MODULE_RAN", MODULE_NAME, 1);
  const char* file = getenv("NUBREL_TEST_MARK_FILE");
  FILE* f = file ? fopen(file, "w") : NULL;
  if (f) fclose(f);
}

#ifdef ABI_VERSION
__attribute__((visibility("default"))) const uint32_t nubrel_atspi_abi_version = ABI_VERSION;
#endif
