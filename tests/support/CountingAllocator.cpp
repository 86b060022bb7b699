// The counting allocator of every test executable (see CountingAllocator.h). Not inline: the C
// allocator's entry points and the sanitizer hooks exist once per program.
#include "tests/support/CountingAllocator.h"

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace virn::test
{
// The flag is per thread but the two totals are shared by the whole program, so threads counting
// at the same time add to the same numbers. A caller reads the totals before and after and takes
// the difference, as AudioThreadPlayer does.
constinit thread_local bool countingHere = false;
constinit std::atomic<long> countedAllocations { 0 };
constinit std::atomic<long> countedReleases { 0 };
} // namespace virn::test

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers' public hook interface (GCC does not ship its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace virn::test::countingAllocator
{
void onMalloc(const volatile void*, std::size_t) { noteAllocation(); }
void onFree(const volatile void* p) { noteRelease(p); }
// The initialiser is run for its side effect: heap calls made before it has run during start-up do
// not reach the hooks.
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
} // namespace virn::test::countingAllocator

#else

extern "C"
{
    // The definitions below take over the public names, so they must reach glibc through these;
    // calling malloc from inside malloc would recurse without end.
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void* __libc_valloc(std::size_t);
    void* __libc_pvalloc(std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t n)
    {
        // The note is taken before the outcome is known, so a request that fails counts too. It
        // must not allocate itself, or it would come straight back here.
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
        // One call counts on both sides, even when the block grows in place: a non-null p adds one
        // allocation and one release, a null p only the allocation.
        virn::test::countingAllocator::noteAllocation();
        virn::test::countingAllocator::noteRelease(p);
        return __libc_realloc(p, n);
    }
    void* reallocarray(void* p, std::size_t count, std::size_t n)
    {
        // Dividing avoids the overflow it tests for: with a 64-bit size_t, 2^61 items of 8 bytes
        // would wrap to 0. A refused request leaves p valid and counts nothing.
        if (n != 0 && count > SIZE_MAX / n)
        {
            errno = ENOMEM;
            return nullptr;
        }
        // The realloc above does the counting; a note here would count the call twice.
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
        // A power of two shares no bit with the number below it: 64 & 63 is 0, 48 & 47 is 32. Zero
        // would pass that test, hence its own check.
        if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        {
            errno = EINVAL;
            return nullptr;
        }
        return memalign(alignment, n);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t n)
    {
        // With 8-byte pointers, 4 fails the first test and 24 only the second (24 & 23 is 16).
        // Errors are returned as codes, and *out is written only on success.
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
    // The models map their large buffers from the system themselves: a mapping counts as an
    // allocation, an unmapping as a release. The C library's own mappings do not pass here.
    void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
    {
        // The system call is made directly because this definition hides the library's wrapper. On
        // failure syscall gives -1, which the cast turns into MAP_FAILED.
        virn::test::countingAllocator::noteAllocation();
        return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
    }
    int munmap(void* address, std::size_t length)
    {
        // Each call counts once whatever its length, so unmapping a region in two pieces counts as
        // two releases.
        virn::test::countingAllocator::noteRelease(address);
        return static_cast<int>(syscall(SYS_munmap, address, length));
    }
}

#endif
