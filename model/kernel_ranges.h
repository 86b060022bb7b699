#pragma once
// In the sanitizer builds the hottest SIMD kernels are compiled without instrumentation: checking
// each of their vector loads made them twelve times slower and took most of those builds' test
// time. Their callers instead hand the sanitizer the ranges a kernel call reads and writes, before
// the call: AddressSanitizer reports a range that reaches outside its allocation (or into freed
// memory), ThreadSanitizer records the ranges as accessed by this thread, so races on them are
// still seen. In other builds these compile to nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <cstdio>
#include <cstdlib>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#elif defined(__SANITIZE_THREAD__)
extern "C" void __tsan_read_range(void* addr, unsigned long size);
extern "C" void __tsan_write_range(void* addr, unsigned long size);
#endif

namespace nam::kernel_ranges
{

#if defined(__SANITIZE_ADDRESS__)
[[noreturn]] inline void report(const char* what, const void* start, std::size_t bytes, const void* bad)
{
    std::fprintf(stderr, "kernel range check: %s of %zu bytes at %p reaches unusable memory at %p\n", what, bytes,
                 start, bad);
    __asan_describe_address(const_cast<void*>(bad));
    __sanitizer_print_stack_trace();
    std::abort();
}
#endif

inline void reads(const void* start, std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    if (bytes > 0)
        if (const void* bad = __asan_region_is_poisoned(const_cast<void*>(start), bytes))
            report("read", start, bytes, bad);
#elif defined(__SANITIZE_THREAD__)
    if (bytes > 0)
        __tsan_read_range(const_cast<void*>(start), bytes);
#else
    (void)start;
    (void)bytes;
#endif
}

inline void writes(void* start, std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    if (bytes > 0)
        if (const void* bad = __asan_region_is_poisoned(start, bytes))
            report("write", start, bytes, bad);
#elif defined(__SANITIZE_THREAD__)
    if (bytes > 0)
        __tsan_write_range(start, bytes);
#else
    (void)start;
    (void)bytes;
#endif
}

// Memory no thread writes once a model is built (its weights): checked like any read, but not
// recorded for the thread sanitizer, where recording it at every call cost more than the kernel.
inline void reads_fixed(const void* start, std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    reads(start, bytes);
#else
    (void)start;
    (void)bytes;
#endif
}

// A kernel's own arrays must hold at least what its shape reads (checked in the sanitizer builds).
inline void holds(std::size_t size, std::size_t needed, const char* what)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (size < needed)
    {
        std::fprintf(stderr, "kernel range check: %s holds %zu floats, the kernel reads %zu\n", what, size, needed);
        std::abort();
    }
#else
    (void)size;
    (void)needed;
    (void)what;
#endif
}

} // namespace nam::kernel_ranges
