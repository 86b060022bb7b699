#pragma once
// Frame-major float signal storage: a matrix of channels x frames whose channel values of one frame
// are contiguous. Sized once for the largest block; a block of n frames uses the first n columns.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace nam::wavenet
{

template <typename T> struct AlignedAllocator
{
    using value_type = T;
    AlignedAllocator() = default;
    template <typename U> AlignedAllocator(const AlignedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        const std::size_t bytes = ((n * sizeof(T) + 31) / 32) * 32;
        void* p = std::aligned_alloc(32, bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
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
