// The replacement operator new and delete behind allocation_probe.h. Sizes
// come from malloc_usable_size, so delete needs no header of its own; the
// memory is the C allocator's, so a sanitizer still sees every block.
#include "tests/support/allocation_probe.h"

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Totals since start: operator new calls, usable bytes held now, the most held while any
// peak_scope is open, the number of open scopes, and C allocator calls made outside operator new.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<int> g_peak_scopes{0};
std::atomic<std::uint64_t> g_mallocs{0};

// While armed, allocations and C calls are also counted here, and g_trace is how many more of them
// will still print a stack.
std::atomic<bool> g_armed{false};
std::atomic<std::uint64_t> g_armed_allocations{0};
std::atomic<std::uint64_t> g_armed_mallocs{0};
std::atomic<int> g_trace{0};

// Inside operator new the C allocator's call is that allocation, not another.
thread_local bool t_in_new = false;

// Writes the caller's stack for the next few allocations while armed.
void MaybeTrace(const char* what) {
  // Disarming around the trace keeps allocations made by backtrace itself from being counted as
  // armed or traced in turn; the stack is printed only if the heading was written.
  if (g_trace.load(std::memory_order_relaxed) <= 0) return;
  g_trace.fetch_sub(1, std::memory_order_relaxed);
  g_armed.store(false, std::memory_order_relaxed);
  void* frames[24];
  const int n = backtrace(frames, 24);
  if (write(2, what, std::strlen(what)) >= 0) backtrace_symbols_fd(frames, n, 2);
  g_armed.store(true, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
  t_in_new = true;
  // A zero-byte request still takes one byte, so each call returns a distinct non-null pointer;
  // t_in_new tells count_malloc that this malloc is the operator new already being counted.
  void* p = std::malloc(size == 0 ? 1 : size);
  t_in_new = false;
  if (!p) throw std::bad_alloc();
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_armed.load(std::memory_order_relaxed)) {
    g_armed_allocations.fetch_add(1, std::memory_order_relaxed);
    MaybeTrace("-- operator new:\n");
  }
  // Bytes are the allocator's usable size rather than the request, so Release can subtract the
  // same figure knowing only the pointer.
  const auto usable = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t live = g_live.fetch_add(usable, std::memory_order_relaxed) + usable;
  if (g_peak_scopes.load(std::memory_order_relaxed) > 0) {
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least live: with peak 100 and live 150 it stores 150, but if another thread stored 200 first
    // it stops.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms turn the bad_alloc from Allocate into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The size is ignored because Release reads the usable size from the block.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace alloc_probe {

// Each counter is loaded separately, so under concurrent allocation the fields need not match one
// instant.
snapshot now() {
  return {g_allocations.load(std::memory_order_relaxed), g_mallocs.load(std::memory_order_relaxed),
          g_live.load(std::memory_order_relaxed)};
}

snapshot armed() {
  return {g_armed_allocations.load(std::memory_order_relaxed), g_armed_mallocs.load(std::memory_order_relaxed), 0};
}

void arm(bool on) { g_armed.store(on, std::memory_order_relaxed); }

void trace_next(int n) {
  void* frames[4];
  backtrace(frames, 4);  // loads the unwinder now, not while counting
  g_trace.store(n, std::memory_order_relaxed);
}

// Resets the shared peak to what is live now; peak_growth is then peak minus start, e.g. a peak of
// 1500 over 1000 at start gives 500.
peak_scope::peak_scope() : start_(g_live.load(std::memory_order_relaxed)) {
  g_peak.store(start_, std::memory_order_relaxed);
  g_peak_scopes.fetch_add(1, std::memory_order_relaxed);
}

peak_scope::~peak_scope() { g_peak_scopes.fetch_sub(1, std::memory_order_relaxed); }

std::int64_t peak_scope::peak_growth() const { return g_peak.load(std::memory_order_relaxed) - start_; }

// Reached from the interposed malloc, calloc and realloc; calls made inside Allocate are skipped
// so one operator new counts once.
void detail::count_malloc() {
  if (t_in_new) return;
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  if (g_armed.load(std::memory_order_relaxed)) {
    g_armed_mallocs.fetch_add(1, std::memory_order_relaxed);
    MaybeTrace("-- malloc:\n");
  }
}

}  // namespace alloc_probe
