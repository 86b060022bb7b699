#pragma once
// Frame-major float signal storage: a matrix of channels x frames whose channel values of one frame
// are contiguous. Sized once for the largest block; a block of n frames uses the first n columns.

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

// The address sanitizer watches heap blocks only: its builds keep every block on the heap.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define VIRN_MAPPED_MODEL_BUFFERS 1
#include <sys/mman.h>
#endif

namespace nam::wavenet
{

// Blocks of this size and more are mapped from the system on their own pages.
constexpr std::size_t kMappedBytes = std::size_t { 128 } * 1024;

template <typename T> struct AlignedAllocator
{
    using value_type = T;
    // The bytes of n elements, rounded up to whole 32-byte lanes.
    static std::size_t bytesFor(std::size_t n) noexcept { return ((n * sizeof(T) + 31) / 32) * 32; }
    AlignedAllocator() = default;
    template <typename U> AlignedAllocator(const AlignedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        if (n > (std::numeric_limits<std::size_t>::max() - 31) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = bytesFor(n);
#if defined(VIRN_MAPPED_MODEL_BUFFERS)
        // A model is built with its histories for blocks of 4096 frames and then sized again
        // for the block it will play, freeing several megabytes a copy. The C library, once it
        // has freed one mapped block, serves blocks of that size from the arena of the thread
        // that loaded, where what is freed stays: every instance in a host went on holding about
        // 120 MB. Mapped blocks go back to the system when they are freed, whichever thread
        // frees them.
        if (bytes >= kMappedBytes)
        {
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
#endif
        void* p = std::aligned_alloc(32, bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, [[maybe_unused]] std::size_t n) noexcept
    {
#if defined(VIRN_MAPPED_MODEL_BUFFERS)
        if (const std::size_t bytes = bytesFor(n); bytes >= kMappedBytes)
        {
            munmap(p, bytes);
            return;
        }
#endif
        std::free(p);
    }
    template <typename U> bool operator==(const AlignedAllocator<U>&) const noexcept { return true; }
};

using FloatVector = std::vector<float, AlignedAllocator<float>>;

class FrameMatrix
{
public:
    // Message/loading thread. Reallocates only when the element count changes; contents undefined
    // afterwards unless zero is set.
    void resize(int rows, int cols, bool zero = false)
    {
        const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
        if (count != data_.size())
            data_.assign(count, 0.0f);
        else if (zero)
            std::fill(data_.begin(), data_.end(), 0.0f);
        rows_ = rows;
        cols_ = cols;
    }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    float* data() { return data_.data(); }
    const float* data() const { return data_.data(); }
    float* frame(int t) { return data_.data() + static_cast<std::ptrdiff_t>(t) * rows_; }
    const float* frame(int t) const { return data_.data() + static_cast<std::ptrdiff_t>(t) * rows_; }

private:
    FloatVector data_;
    int rows_ = 0;
    int cols_ = 0;
};

} // namespace nam::wavenet
