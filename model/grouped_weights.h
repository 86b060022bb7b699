#pragma once

namespace nam
{
// Off the audio thread. Walks the weights of a grouped convolution in the order the model files
// store them (group, output within the group, input within the group, tap) and hands each to
// `store(row, col, tap, value)`, with row and col the full output and input channel.
template <typename Store>
void read_grouped_weights(int in_channels, int out_channels, int num_groups, int taps, const float*& it, Store&& store)
{
    const int ig = in_channels / num_groups;
    const int og = out_channels / num_groups;
    for (int g = 0; g < num_groups; ++g)
        for (int o = 0; o < og; ++o)
            for (int i = 0; i < ig; ++i)
                for (int k = 0; k < taps; ++k)
                    store(g * og + o, g * ig + i, k, *it++);
}
} // namespace nam
