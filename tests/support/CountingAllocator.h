#pragma once

// Counts the heap allocations and releases a thread makes while it is counting (a
// CountAllocations is alive on it), so a test can show that an audio path neither allocates nor
// frees. Counted at the bottom, in the C allocator, so that operator new, Eigen's aligned
// buffers, juce::HeapBlock and plain malloc are all seen:
//
// - plain builds define malloc, calloc, realloc, free and the aligned forms in the test program
//   itself; they count and hand over to glibc's own entry points (__libc_malloc and so on),
//   and the standard library's operator new and delete end in them;
// - sanitizer builds keep the sanitizer's allocator (replacing it would blind the sanitizer)
//   and count through its allocation hooks, which every malloc and operator new reaches.
//   ThreadSanitizer's aligned allocations do not call the hooks: there countsAlignedAllocations
//   is false (its build runs the thread tests, not the allocation ones).
//
// These definitions may not be inline, so this header defines them: exactly ONE .cpp of a test
// executable includes it (a second one would define them twice and not link).

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace virn::test
{
// Constant-initialised: the allocator reads them before any constructor of the program runs.
thread_local bool countingHere = false;
std::atomic<long> countedAllocations { 0 };
std::atomic<long> countedReleases { 0 };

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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers' public hook interface (GCC does not ship its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace virn::test::countingAllocator
{
void onMalloc(const volatile void*, std::size_t) { noteAllocation(); }
void onFree(const volatile void* p) { noteRelease(p); }
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
} // namespace virn::test::countingAllocator

#else

extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void* __libc_valloc(std::size_t);
    void* __libc_pvalloc(std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t n)
    {
        virn::test::countingAllocator::noteAllocation();
        return __libc_malloc(n);
    }
    void* calloc(std::size_t count, std::size_t n)
    {
        virn::test::countingAllocator::noteAllocation();
        return __libc_calloc(count, n);
    }
    void* realloc(void* p, std::size_t n)
    {
        virn::test::countingAllocator::noteAllocation();
        virn::test::countingAllocator::noteRelease(p);
        return __libc_realloc(p, n);
    }
    void* reallocarray(void* p, std::size_t count, std::size_t n)
    {
        if (n != 0 && count > SIZE_MAX / n)
        {
            errno = ENOMEM;
            return nullptr;
        }
        return realloc(p, count * n);
    }
    void free(void* p)
    {
        virn::test::countingAllocator::noteRelease(p);
        __libc_free(p);
    }
    void* memalign(std::size_t alignment, std::size_t n)
    {
        virn::test::countingAllocator::noteAllocation();
        return __libc_memalign(alignment, n);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t n)
    {
        if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        {
            errno = EINVAL;
            return nullptr;
        }
        return memalign(alignment, n);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t n)
    {
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = memalign(alignment, n);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
    void* valloc(std::size_t n)
    {
        virn::test::countingAllocator::noteAllocation();
        return __libc_valloc(n);
    }
    void* pvalloc(std::size_t n)
    {
        virn::test::countingAllocator::noteAllocation();
        return __libc_pvalloc(n);
    }
}

#endif
