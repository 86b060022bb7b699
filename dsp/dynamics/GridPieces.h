#pragma once

#include <algorithm>
#include <cstdint>

namespace virn::dsp
{

// Audio thread. Cuts a block of `n` samples where a running count of the stage's own samples
// passes a multiple of `length`, and hands each piece to `piece(offset, count)`: a gate that sets
// its levels where a piece of this grid starts acts on the same samples whatever the host's
// block sizes, so a bounce closes where the live render does.
template <typename Piece> void forEachGridPiece(std::int64_t& sampleCounter, int length, int n, Piece&& piece)
{
    for (int done = 0; done < n;)
    {
        const int toGrid = length - static_cast<int>(sampleCounter % length);
        const int count = std::min(toGrid, n - done);
        piece(done, count);
        sampleCounter += count;
        done += count;
    }
}

} // namespace virn::dsp
