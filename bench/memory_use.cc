/*
 * Puts its own malloc, calloc, realloc and free in front of the GNU C library's for the whole
 * program. While PeakHeapBytes has counting switched on, Count keeps the live total and its
 * highest value in atomics, as several threads may allocate at the same time. The totals are
 * shared, so only one measurement can run at once.
 */
#include "memory_use.h"

#include <malloc.h>

#include <atomic>
#include <climits>
#include <cstdint>

// The GNU C library's allocator, under the names that it keeps for wrappers such as these.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace bench {
namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> live_bytes{0};
std::atomic<int64_t> peak_bytes{0};

void* Count(void* block, int sign) {
  if (!counting.load(std::memory_order_relaxed)) return block;
  const int64_t live = live_bytes += sign * static_cast<int64_t>(malloc_usable_size(block));
  // A failed exchange reloads peak, so a higher value from another thread is never overwritten
  // with a lower one.
  for (int64_t peak = peak_bytes; live > peak && !peak_bytes.compare_exchange_weak(peak, live);) {
  }
  return block;
}

}  // namespace

void KeepHeapWarm() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

size_t PeakHeapBytes(const std::function<void()>& work) {
  live_bytes = peak_bytes = 0;
  counting = true;
  work();
  counting = false;
  return peak_bytes;
}

}  // namespace bench

#pragma GCC visibility push(default)
extern "C" {
void* malloc(size_t size) noexcept { return bench::Count(__libc_malloc(size), 1); }
void* calloc(size_t count, size_t size) noexcept {
  return bench::Count(__libc_calloc(count, size), 1);
}
// The old block is taken off before the call, as its size cannot be read afterwards.
void* realloc(void* block, size_t size) noexcept {
  return bench::Count(__libc_realloc(bench::Count(block, -1), size), 1);
}
void free(void* block) noexcept { __libc_free(bench::Count(block, -1)); }
}
#pragma GCC visibility pop
