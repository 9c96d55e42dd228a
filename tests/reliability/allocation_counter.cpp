// Replacement operator new/delete that count allocations and live bytes.
// Sizes come from malloc_usable_size, so delete needs no header of its own.
#include "tests/reliability/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// All counters use relaxed ordering: they are running totals and order no other memory.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<int> g_peak_scopes{0};

void* Allocate(std::size_t size) {
  // A zero-size request still gets a distinct non-null block by asking malloc for one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // Live bytes count malloc_usable_size, which can exceed the requested size. fetch_add returns
  // the old total, so the size is added again to get the new total.
  const std::int64_t live =
      g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
      static_cast<std::int64_t>(malloc_usable_size(p));
  // The peak only moves while some peak_scope is open. On failure, compare_exchange_weak reloads
  // peak, so the loop stops once another thread has stored a value at least as high.
  if (g_peak_scopes.load(std::memory_order_relaxed) > 0) {
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  // The usable size is subtracted before free, because it cannot be queried once the block is
  // gone.
  g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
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
// The size given to sized delete is ignored; subtracting the usable size keeps it equal to what
// Allocate added.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace alloc_count {

snapshot now() {
  return {g_allocations.load(std::memory_order_relaxed), g_live.load(std::memory_order_relaxed)};
}

// The shared peak restarts at what is live now, so peak_growth measures only from this
// construction on.
peak_scope::peak_scope() : start_(g_live.load(std::memory_order_relaxed)) {
  g_peak.store(start_, std::memory_order_relaxed);
  g_peak_scopes.fetch_add(1, std::memory_order_relaxed);
}

// When the last open scope ends, Allocate stops raising the peak.
peak_scope::~peak_scope() { g_peak_scopes.fetch_sub(1, std::memory_order_relaxed); }

std::int64_t peak_scope::peak_growth() const {
  return g_peak.load(std::memory_order_relaxed) - start_;
}

}  // namespace alloc_count
