/*
 * Splits each path's convolution into a short direct dot product and block transforms whose
 * results wait in a ring of future output frames. build lays out the stages once; process then
 * gathers input for every stage, and a full block starts a job. advance_stage_work spreads that
 * job's spectral products over the following frames, and finish_stage_block transforms the sum
 * back and adds it to the ring. sample_counter numbers frames across calls, so blocks must arrive
 * consecutively and with the model that build prepared.
 */
#include "model/partitioned_convolution.h"

#include <algorithm>

#include "model/linear.h"
#include "model/linear_kernels.h"

namespace nam
{
namespace
{
// Rounds up for positive operands: ceil_div(488, 256) is 743 / 256 = 2, so a partly filled last
// partition still counts.
int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }
} // namespace

// Say the head is 64, the largest partition 256 and the response 1000 taps. The first stage takes
// 3 partitions of 64 (taps 64 to 255), the next 2 of 128 (256 to 511) and the last 2 of 256, the
// final one holding 232 taps. Each response must hold at least receptive_field values.
std::unique_ptr<PartitionedConvolution> PartitionedConvolution::build(Linear& model)
{
    auto state = std::make_unique<PartitionedConvolution>();
    const int L = model.receptive_field;
    const LinearTuningRow& row = linear_tuning_row(L);
    const int Pmax = row.max_partition_size;
    state->head_length = std::min(row.head_length, L);
    state->sample_counter = 0;

    model.reversed_head_responses.resize(model.impulse_responses.size());
    for (size_t r = 0; r < model.impulse_responses.size(); ++r)
    {
        const auto& h = model.impulse_responses[r];
        // Stores taps head_length - 1 down to 0, so a forward dot product over history pairs tap 0
        // with the newest sample. With 5 taps and a head of 2 it skips 3 from the back and keeps
        // h[1], h[0].
        model.reversed_head_responses[r].assign(
            h.rbegin() + (static_cast<std::ptrdiff_t>(h.size()) - state->head_length), h.rend());
    }

    const size_t path_count = model.paths.size();
    int d = state->head_length;
    int N = state->head_length;
    int largest = state->head_length;
    bool first = true;
    while (d < L && N > 0)
    {
        const int64_t needed = ceil_div(L - d, N);
        int64_t partitions;
        // Three partitions of N after a head of N put a following stage of size 2N at tap 4N,
        // twice its own size; two of 2N put a 4N stage at tap 8N. That distance gives such a stage
        // one partition length to gather a block and another to work on it.
        if (first)
            partitions = std::min<int64_t>(3, needed);
        else if (N == Pmax)
            partitions = needed;
        else
            partitions = std::min<int64_t>(2, needed);

        PartitionStage stage;
        stage.fft = std::make_unique<RealFft>(2 * N);
        stage.first_tap = d;
        stage.partition_size = N;
        // N samples convolved with N taps give 2N - 1 values; a shorter transform would wrap the
        // tail onto the start.
        stage.fft_size = 2 * N;
        stage.bin_count = N + 1;
        stage.partition_count = static_cast<int>(partitions);
        stage.is_first = first;

        std::vector<float> padded(static_cast<size_t>(2 * N));
        stage.response_spectra.resize(model.impulse_responses.size());
        for (size_t r = 0; r < model.impulse_responses.size(); ++r)
        {
            const auto& h = model.impulse_responses[r];
            stage.response_spectra[r].resize(static_cast<size_t>(partitions));
            for (int64_t q = 0; q < partitions; ++q)
            {
                std::fill(padded.begin(), padded.end(), 0.0f);
                const int64_t start = d + q * N;
                // The last partition may hold fewer than N taps; the zeros refilled above stand in
                // for the rest.
                const int64_t count = std::min<int64_t>(N, L - start);
                std::copy(h.begin() + start, h.begin() + start + count, padded.begin());
                auto& spectrum = stage.response_spectra[r][static_cast<size_t>(q)];
                spectrum.resize(static_cast<size_t>(N) + 1);
                stage.fft->forward(padded.data(), spectrum.data());
            }
        }

        stage.paths.resize(path_count);
        for (auto& p : stage.paths)
        {
            p.input_block.assign(2 * static_cast<size_t>(N), 0.0f);
            // Zero spectra stand for the silence before the first frame, so slots not yet filled
            // add nothing to the products.
            p.spectrum_delay_line.assign(static_cast<size_t>(partitions),
                                         std::vector<std::complex<float>>(static_cast<size_t>(N + 1)));
            p.accumulator.assign(static_cast<size_t>(N) + 1, {});
            p.block_output.assign(2 * static_cast<size_t>(N), 0.0f);
            // Starting later stages half full staggers them: size 128 completes blocks after 64,
            // 192, 320 frames and size 256 after 128, 384, so their forward transforms fall on
            // different frames.
            p.fill_position = first ? 0 : N / 2;
        }

        // Make every plan and table now, so that processing never allocates.
        std::vector<std::complex<float>> bins(static_cast<size_t>(N + 1));
        std::vector<float> zeros(static_cast<size_t>(2 * N), 0.0f);
        stage.fft->forward(zeros.data(), bins.data());
        std::fill(bins.begin(), bins.end(), std::complex<float>());
        stage.fft->inverse(bins.data(), zeros.data());

        largest = std::max(largest, N);
        state->stages.push_back(std::move(stage));
        d = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(d) + partitions * N, L));
        if (N < Pmax)
            N = std::min(2 * N, Pmax);
        first = false;
    }

    state->ring_length = 4 * largest;
    state->output_rings.assign(path_count, std::vector<float>(static_cast<size_t>(state->ring_length), 0.0f));
    return state;
}

// Frames run in stretches that end where a stage completes a block or finishes one: inside a
// stretch nothing is written to the ring at a frame the stretch reads, so each stage's spread
// products, the ring reads, the head and the input gathering can each go over the whole stretch
// at once, in the per-frame order of their sums. Paths are independent but for their shared
// outputs, whose sums keep the per-frame order of the paths.
void PartitionedConvolution::process(Linear& model, float** input, float** output, int num_frames)
{
    model.prepare_input_buffers(input, num_frames);
    const int offset = model.input_buffer_offset;
    const int64_t ring = ring_length;
    for (int o = 0; o < model.out_channels; ++o)
        std::fill(output[o], output[o] + num_frames, model.output_bias[static_cast<size_t>(o)]);
    for (size_t pi = 0; pi < model.paths.size(); ++pi)
    {
        const auto& p = model.paths[pi];
        // Index 0 is this call's first frame. The head reads back to index 1 - head_length, so the
        // model's buffer must keep that many earlier samples.
        const float* history = model.input_buffers[static_cast<size_t>(p.in)].data() + offset;
        const float* head_taps = model.reversed_head_responses[static_cast<size_t>(p.ir)].data();
        float* out = output[p.out];
        auto& output_ring = output_rings[pi];
        int n = 0;
        while (n < num_frames)
        {
            int run = num_frames - n;
            for (auto& stage : stages)
            {
                const auto& st = stage.paths[pi];
                run = std::min(run, stage.partition_size - st.fill_position);
                if (st.job_pending)
                    run = std::min(run, std::max(st.samples_left, 1));
            }
            const int64_t first = sample_counter + n;
            // Pending jobs advance before the input is gathered below, because a block completed
            // there resets the accumulator and cursor. A later stage's job lasts exactly as long
            // as its next block takes to fill, so it ends here first.
            for (auto& stage : stages)
            {
                auto& st = stage.paths[pi];
                if (st.job_pending)
                    advance_stage_work(stage, st, p.ir, static_cast<int>(pi), run);
            }
            int64_t position = first % ring;
            for (int j = n; j < n + run; ++j)
            {
                float& slot = output_ring[static_cast<size_t>(position)];
                const float v = slot;
                // The slot is cleared once read, since it will next collect sums for the frame one
                // ring length later.
                slot = 0.0f;
                if (++position == ring)
                    position = 0;
                out[j] += kernels::dot(head_taps, history + j - head_length + 1, head_length);
                out[j] += v;
            }
            const int64_t last = first + run - 1;
            for (auto& stage : stages)
            {
                auto& st = stage.paths[pi];
                std::copy(history + n, history + n + run, st.input_block.begin() + st.fill_position);
                st.fill_position += run;
                if (st.fill_position < stage.partition_size)
                    continue;
                st.newest_slot = st.next_slot;
                stage.fft->forward(st.input_block.data(),
                                   st.spectrum_delay_line[static_cast<size_t>(st.newest_slot)].data());
                std::fill(st.accumulator.begin(), st.accumulator.end(), std::complex<float>());
                st.ops_done = 0;
                st.cursor_partition = 0;
                st.cursor_bin = 0;
                // The first stage's taps start one partition back, so its result is due on the
                // very next frame and the whole job runs at once. Other stages have a full
                // partition of frames.
                st.samples_left = stage.is_first ? 1 : stage.partition_size;
                // Negative for the first block of a half-filled stage: size 128 completes at frame
                // 63, giving a start of -64.
                st.block_start = last - stage.partition_size + 1;
                st.job_pending = true;
                st.next_slot = (st.next_slot + 1) % stage.partition_count;
                std::fill(st.input_block.begin(), st.input_block.begin() + stage.partition_size, 0.0f);
                if (stage.is_first)
                    advance_stage_work(stage, st, p.ir, static_cast<int>(pi), 1);
                st.fill_position = 0;
            }
            n += run;
        }
    }
    // Advanced only after the last path, as every path computes its ring positions from the same
    // starting count.
    sample_counter += num_frames;
    model.advance_input_buffers(num_frames);
}

// The work of `frames` consecutive frames (at most the frames left), done in one sweep of the
// products. Spreading the R remaining steps over L frames, a frame's share rounded up, gives the
// first R mod L frames R / L + 1 steps and the others R / L: after f frames f (R / L) +
// min(f, R mod L) are done, the sum of the frame-by-frame shares.
void PartitionedConvolution::advance_stage_work(PartitionStage& stage, StagePathState& st, int ir, int path, int frames)
{
    const int bins = stage.bin_count;
    const int64_t total = static_cast<int64_t>(stage.partition_count) * bins;
    const int64_t remaining = total - st.ops_done;
    const int64_t left = std::max(st.samples_left, 1);
    const int64_t f = std::min<int64_t>(frames, left);
    // With 2 partitions of 129 bins, 258 steps over 128 frames are 2 each with 2 left over. A
    // stretch of 10 frames does 10 * 2 + min(10, 2) = 22, leaving 236 for 118 frames, again 2
    // each.
    const int64_t target = st.ops_done + f * (remaining / left) + std::min(f, remaining % left);
    st.samples_left -= frames;
    const auto& spectra = stage.response_spectra[static_cast<size_t>(ir)];
    int64_t steps = target - st.ops_done;
    // Walk partition by partition from the cursor instead of dividing the step number.
    while (steps > 0)
    {
        const int q = st.cursor_partition;
        const int k0 = st.cursor_bin;
        const int k1 = static_cast<int>(std::min<int64_t>(bins, k0 + steps));
        // Partition q pairs with the block q places before the newest. With 3 partitions and the
        // newest in slot 0, q = 1 gives -1, which wraps to slot 2.
        int slot = st.newest_slot - q;
        if (slot < 0)
            slot += stage.partition_count;
        kernels::complex_multiply_add(st.spectrum_delay_line[static_cast<size_t>(slot)].data() + k0,
                                      spectra[static_cast<size_t>(q)].data() + k0, st.accumulator.data() + k0, k1 - k0);
        steps -= k1 - k0;
        if (k1 == bins)
        {
            st.cursor_bin = 0;
            ++st.cursor_partition;
        }
        else
            st.cursor_bin = k1;
    }
    st.ops_done = target;
    if (st.ops_done == total)
        finish_stage_block(stage, st, path);
}

void PartitionedConvolution::finish_stage_block(PartitionStage& stage, StagePathState& st, int path)
{
    stage.fft->inverse(st.accumulator.data(), st.block_output.data());
    auto& ring = output_rings[static_cast<size_t>(path)];
    const int64_t length = ring_length;
    // Input at block_start meets this stage's first tap first_tap frames later, which is where the
    // block's output begins.
    int64_t position = (st.block_start + stage.first_tap) % length;
    if (position < 0)
        position += length;
    // Adds rather than stores, because consecutive blocks overlap by their tails and all stages of
    // a path share the ring. The transform's last value is left out: the convolution has only 2N -
    // 1.
    for (int e = 0; e < stage.fft_size - 1; ++e)
    {
        ring[static_cast<size_t>(position)] += st.block_output[static_cast<size_t>(e)];
        if (++position == length)
            position = 0;
    }
    st.job_pending = false;
}
} // namespace nam
