#pragma once

#include <algorithm>
#include <vector>

namespace nam
{
// Audio thread. Runs a block of `num_frames` through `run(start, n)` in pieces of at most
// `piece` frames, in order, so a model keeps its history whole however the host cuts the audio.
template <typename Run> void for_each_piece(int num_frames, int piece, Run&& run)
{
    for (int start = 0; start < num_frames; start += piece)
        run(start, std::min(piece, num_frames - start));
}

// Audio thread. The same over channel pointer arrays: `run(inputs, outputs, n)` sees each
// piece through `piece_inputs` and `piece_outputs`, which the caller sized to its channel
// counts beforehand so nothing is allocated here.
template <typename Run>
void process_in_pieces(float** input, float** output, int num_frames, int piece, std::vector<float*>& piece_inputs,
                       std::vector<float*>& piece_outputs, Run&& run)
{
    for_each_piece(num_frames, piece, [&](int start, int n) {
        for (size_t c = 0; c < piece_inputs.size(); ++c)
            piece_inputs[c] = input[c] + start;
        for (size_t c = 0; c < piece_outputs.size(); ++c)
            piece_outputs[c] = output[c] + start;
        run(piece_inputs.data(), piece_outputs.data(), n);
    });
}
} // namespace nam
