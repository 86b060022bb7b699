#pragma once

// Replaces the global operator new and delete with ones that count the allocations and
// releases a thread makes while it is counting (a CountAllocations is alive on it), so a test
// can show that an audio path neither allocates nor frees.
//
// Replacement allocation functions may not be inline, so this header defines them: exactly ONE
// .cpp of a test executable includes it (a second one would define them twice and not link).

#include <atomic>
#include <cstdlib>
#include <new>

namespace virn::test
{
thread_local bool countingHere = false;
std::atomic<long> countedAllocations { 0 };
std::atomic<long> countedReleases { 0 };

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
void* allocate(std::size_t size)
{
    if (countingHere)
        countedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (countingHere)
        countedAllocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    if (p != nullptr && countingHere)
        countedReleases.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
} // namespace countingAllocator
} // namespace virn::test

void* operator new(std::size_t size) { return virn::test::countingAllocator::allocate(size); }
void* operator new[](std::size_t size) { return virn::test::countingAllocator::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return virn::test::countingAllocator::allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return virn::test::countingAllocator::allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return virn::test::countingAllocator::allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return virn::test::countingAllocator::allocateAligned(size, a);
}
void operator delete(void* p) noexcept { virn::test::countingAllocator::release(p); }
void operator delete[](void* p) noexcept { virn::test::countingAllocator::release(p); }
void operator delete(void* p, std::size_t) noexcept { virn::test::countingAllocator::release(p); }
void operator delete[](void* p, std::size_t) noexcept { virn::test::countingAllocator::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { virn::test::countingAllocator::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { virn::test::countingAllocator::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { virn::test::countingAllocator::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { virn::test::countingAllocator::release(p); }
