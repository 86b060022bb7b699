#pragma once
// The input history of one dilated convolution: frames of `channels` floats, one per column,
// with room for 2 x look-back + max_frames frames so that a rewind copies only the look-back
// and happens at most once per block.

#include <Eigen/Dense>

namespace nam
{
class FrameRingBuffer
{
public:
    // The largest delay a read may ask for; set before resize.
    void set_look_back(int frames) { look_back = frames; }
    int get_look_back() const { return look_back; }

    // Reallocates only when the total size changes; zeroes everything and puts the write position
    // at the look-back. Throws std::length_error for negative or overflowing sizes.
    void resize(int channels, int max_frames);

    // Audio thread: rewinds when the block would not fit, then copies channels x num_frames
    // consecutive floats in at the write position (which does not move). num_frames <= max_frames.
    void write(const float* frames, int num_frames);
    // Column `lookback` frames before the write position; valid for 0 <= lookback <= look-back.
    const float* read_pointer(int lookback) const
    {
        return storage.data() + static_cast<Eigen::Index>(write_position - lookback) * storage.rows();
    }
    Eigen::Map<const Eigen::MatrixXf> read(int num_frames, int lookback) const
    {
        return Eigen::Map<const Eigen::MatrixXf>(read_pointer(lookback), storage.rows(), num_frames);
    }
    void advance(int num_frames) { write_position += num_frames; }

    // The frame just before the write position (zeros when nothing was written since sizing).
    void newest_frame(Eigen::VectorXf& out) const;
    // Every column becomes `frame`; the write position returns to the look-back.
    void fill(const Eigen::VectorXf& frame);

    int get_channels() const { return static_cast<int>(storage.rows()); }
    int get_max_frames() const { return max_frames; }
    int get_write_position() const { return write_position; }
    int get_column_count() const { return static_cast<int>(storage.cols()); }

private:
    Eigen::MatrixXf storage;
    int write_position = 0;
    int look_back = 0;
    int max_frames = 0;
};
} // namespace nam
