// The C allocator's side of allocation_probe.h: this binary interposes
// malloc, calloc and realloc for every library it loads (libjpeg, FreeType,
// fontconfig, the C++ runtime), counts each call and forwards it to glibc's
// own entry points. Not for sanitized builds, whose runtime owns malloc.
#include <cstddef>

#include "tests/support/allocation_probe.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
  alloc_probe::detail::count_malloc();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  alloc_probe::detail::count_malloc();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  alloc_probe::detail::count_malloc();
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
