#pragma once

// Counts heap allocations and tracks peak heap bytes of the benchmark program. Include from
// exactly one source file of a benchmark program.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench_alloc {

inline std::atomic<long long> allocations{0};
inline std::atomic<long long> live_bytes{0};
inline std::atomic<long long> peak_bytes{0};

inline void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    allocations.fetch_add(1, std::memory_order_relaxed);
    const long long now = live_bytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

inline void release(void* p) {
    if (p == nullptr)
        return;
    live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

// Restarts the peak from what is live now.
inline void reset_peak() {
    peak_bytes.store(live_bytes.load());
}

}  // namespace bench_alloc

void* operator new(std::size_t size) {
    return bench_alloc::allocate(size);
}
void* operator new[](std::size_t size) {
    return bench_alloc::allocate(size);
}
void operator delete(void* p) noexcept {
    bench_alloc::release(p);
}
void operator delete[](void* p) noexcept {
    bench_alloc::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    bench_alloc::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    bench_alloc::release(p);
}
