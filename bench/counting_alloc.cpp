// Counts every heap allocation of the benchmark binary while armed: operator
// new (all its plain forms) and the C allocator, which this executable
// interposes for every library it loads (libjpeg, FreeType, fontconfig, the
// C++ runtime), forwarding to glibc's own entry points.
#include "bench/counting_alloc.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::uint64_t> g_news{0};
std::atomic<std::uint64_t> g_mallocs{0};
std::atomic<int> g_trace{0};

// Writes the caller's stack for the next few counted allocations.
void MaybeTrace(const char* what) {
  if (g_trace.load(std::memory_order_relaxed) <= 0) return;
  g_trace.fetch_sub(1, std::memory_order_relaxed);
  g_armed.store(false, std::memory_order_relaxed);
  void* frames[24];
  const int n = backtrace(frames, 24);
  if (write(2, what, __builtin_strlen(what)) < 0) return;
  backtrace_symbols_fd(frames, n, 2);
  g_armed.store(true, std::memory_order_relaxed);
}

void* New(std::size_t size) {
  if (g_armed.load(std::memory_order_relaxed)) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    MaybeTrace("-- operator new:\n");
  }
  void* p = __libc_malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  return p;
}

void CountMalloc() {
  if (g_armed.load(std::memory_order_relaxed)) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    MaybeTrace("-- malloc:\n");
  }
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  CountMalloc();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  CountMalloc();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  CountMalloc();
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t size) { return New(size); }
void* operator new[](std::size_t size) { return New(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return New(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return New(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }

namespace counting_alloc {

void trace_next(int n) {
  void* frames[4];
  backtrace(frames, 4);  // loads the unwinder now, not while counting
  g_trace.store(n, std::memory_order_relaxed);
}
void arm(bool on) { g_armed.store(on, std::memory_order_relaxed); }
counts now() { return {g_news.load(std::memory_order_relaxed), g_mallocs.load(std::memory_order_relaxed)}; }

}  // namespace counting_alloc
