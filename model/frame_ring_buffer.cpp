/*
 * Keeps past input in one contiguous matrix, so a delayed window is a plain pointer with no
 * wrap-around. Blocks are written at the write position, read back relative to it and then passed
 * by advance; when the end is near, write first moves the look-back to the front.
 */
#include "model/frame_ring_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace nam
{
void FrameRingBuffer::resize(int channels, int max_frames_)
{
    if (channels < 0 || max_frames_ < 0 || look_back < 0)
        throw std::length_error("Frame history sizes must not be negative");
    const int64_t columns = 2 * static_cast<int64_t>(look_back) + max_frames_;
    if (columns > INT32_MAX || (channels > 0 && columns > INT64_MAX / 4 / channels))
        throw std::length_error("Frame history is too large");
    max_frames = max_frames_;
    if (storage.rows() != channels || storage.cols() != columns)
    {
        // Eigen keeps its memory when the element count is unchanged. Otherwise the new matrix is
        // allocated before the old one is released, so a failed allocation leaves storage intact.
        if (storage.size() == channels * columns)
            storage.resize(channels, static_cast<Eigen::Index>(columns));
        else
            storage = Eigen::MatrixXf(channels, static_cast<Eigen::Index>(columns));
    }
    storage.setZero();
    write_position = look_back;
}

void FrameRingBuffer::write(const float* frames, int num_frames)
{
    if (num_frames <= 0)
        return;
    const Eigen::Index rows = storage.rows();
    // Look-back 6 and blocks of 4 give 16 columns. Writes start at 6 and 10; at 14 the next block
    // would not fit, so columns 8 to 13 move to 0 to 5 and writing resumes at 6.
    if (static_cast<int64_t>(write_position) + num_frames > storage.cols())
    {
        if (look_back > 0)
            std::memmove(storage.data(), storage.data() + static_cast<Eigen::Index>(write_position - look_back) * rows,
                         sizeof(float) * static_cast<size_t>(look_back) * static_cast<size_t>(rows));
        write_position = look_back;
    }
    std::memcpy(storage.data() + static_cast<Eigen::Index>(write_position) * rows, frames,
                sizeof(float) * static_cast<size_t>(num_frames) * static_cast<size_t>(rows));
}

void FrameRingBuffer::newest_frame(Eigen::VectorXf& out) const
{
    out.resize(storage.rows());
    if (write_position <= 0 || storage.cols() == 0)
    {
        out.setZero();
        return;
    }
    out = storage.col(write_position - 1);
}

void FrameRingBuffer::fill(const Eigen::VectorXf& frame)
{
    const Eigen::Index columns = storage.cols();
    if (storage.rows() != frame.size())
        storage.resize(frame.size(), columns);
    // Fills all columns so that a read at any valid delay meets the same frame.
    for (Eigen::Index c = 0; c < columns; ++c)
        storage.col(c) = frame;
    write_position = look_back;
}
} // namespace nam
