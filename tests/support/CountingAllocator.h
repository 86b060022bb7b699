#pragma once

// Counts the heap allocations and releases a thread makes while it is counting (a
// CountAllocations is alive on it), so a test can show that an audio path neither allocates nor
// frees. Counted at the bottom, in the C allocator, so that operator new, Eigen's aligned
// buffers, juce::HeapBlock and plain malloc are all seen:
//
// - plain builds define malloc, calloc, realloc, free and the aligned forms in the test program
//   itself; they count and hand over to glibc's own entry points (__libc_malloc and so on),
//   and the standard library's operator new and delete end in them; mmap and munmap count
//   too, for the model buffers that are mapped from the system directly;
// - sanitizer builds keep the sanitizer's allocator (replacing it would blind the sanitizer)
//   and count through its allocation hooks, which every malloc and operator new reaches.
//   ThreadSanitizer's aligned allocations do not call the hooks: there countsAlignedAllocations
//   is false (its build runs the thread tests, not the allocation ones).
//
// The allocator itself is tests/support/CountingAllocator.cpp, linked into every test executable;
// any number of test files may include this header.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace virn::test
{
// Constant-initialised (CountingAllocator.cpp): the allocator reads them before any constructor
// of the program runs.
extern constinit thread_local bool countingHere;
extern std::atomic<long> countedAllocations;
extern std::atomic<long> countedReleases;

#if defined(__SANITIZE_THREAD__)
constexpr bool countsAlignedAllocations = false;
#else
constexpr bool countsAlignedAllocations = true;
#endif

// Any thread. Counts what this thread allocates and frees for as long as it lives.
struct CountAllocations
{
    CountAllocations() { countingHere = true; }
    ~CountAllocations() { countingHere = false; }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
};

namespace countingAllocator
{
inline void noteAllocation() noexcept
{
    if (countingHere)
        countedAllocations.fetch_add(1, std::memory_order_relaxed);
}

inline void noteRelease(const volatile void* p) noexcept
{
    if (p != nullptr && countingHere)
        countedReleases.fetch_add(1, std::memory_order_relaxed);
}
} // namespace countingAllocator
} // namespace virn::test
