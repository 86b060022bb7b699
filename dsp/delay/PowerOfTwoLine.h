#pragma once

#include <cstddef>
#include <vector>

namespace virn
{

// A float delay line that the audio thread wraps by mask: its length is the smallest power of
// two at least the needed length. Sized off the audio thread only.
struct PowerOfTwoLine
{
    std::vector<float> data;
    int mask = 0;
    int position = 0;

    static int lengthFor(int needed)
    {
        int length = 1;
        while (length < needed)
            length <<= 1;
        return length;
    }

    void prepare(int needed)
    {
        data.assign(std::size_t(lengthFor(needed)), 0.0f);
        mask = int(data.size()) - 1;
        position = 0;
    }

    int length() const { return int(data.size()); }
};

} // namespace virn
