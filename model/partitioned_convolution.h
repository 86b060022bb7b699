#pragma once
// Zero-latency partitioned FFT convolution for the Linear model: the first head_length taps
// directly, the rest in stages of doubling partition size convolved block-wise in the frequency
// domain. Processing is sample by sample with an even cost per frame; every contribution is
// ready before it is due, so the output equals the direct form's from the first sample on.

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/real_fft.h"

namespace nam
{
class Linear;

class PartitionedConvolution
{
public:
    struct StagePathState
    {
        std::vector<float> input_block;
        std::vector<std::vector<std::complex<float>>> spectrum_delay_line;
        std::vector<std::complex<float>> accumulator;
        std::vector<float> block_output;
        int fill_position = 0;
        int next_slot = 0;
        int newest_slot = 0;
        int64_t ops_done = 0;
        int cursor_partition = 0; // where ops_done stands: partition and bin of the next step
        int cursor_bin = 0;
        int samples_left = 0;
        int64_t block_start = 0;
        bool job_pending = false;
    };

    struct PartitionStage
    {
        std::unique_ptr<RealFft> fft;
        int first_tap = 0;
        int partition_size = 0;
        int fft_size = 0;
        int bin_count = 0;
        int partition_count = 0;
        bool is_first = false;
        // [impulse response][partition] -> bin_count bins
        std::vector<std::vector<std::vector<std::complex<float>>>> response_spectra;
        std::vector<StagePathState> paths;
    };

    // Builds the plan, the spectra and the reversed head taps from the model's responses in use.
    static std::unique_ptr<PartitionedConvolution> build(Linear& model);

    void process(Linear& model, float** input, float** output, int num_frames);

    int get_head_length() const { return head_length; }
    int get_ring_length() const { return ring_length; }
    const std::vector<PartitionStage>& get_stages() const { return stages; }

private:
    void advance_stage_work(PartitionStage& stage, StagePathState& state, int ir, int path, int frames);
    void finish_stage_block(PartitionStage& stage, StagePathState& state, int path);

    int head_length = 0;
    int ring_length = 0;
    int64_t sample_counter = 0;
    std::vector<PartitionStage> stages;
    std::vector<std::vector<float>> output_rings;
};
} // namespace nam
