// A new post order while a chord rings, through the whole processor with the delay and the reverb
// after the post slots, measured on the output's highs.
#include "support/HighBand.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using virn::test::highs;
using virn::test::loudestDb;
using virn::test::setPlain;

} // namespace

// The flanger, the tremolo and the rotary on, the delay and the reverb on after them: reversing
// the post order while the chord rings adds no burst of highs, at any rate or block size.
TEST(PostOrderRender, ReversingThePostOrderWhileAChordRingsAddsNoBurstOfHighs)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 97, 512, 2048 })
        {
            const auto context = juce::String(rate) + " Hz, block " + juce::String(block);
            virn::VirnProcessor processor(false);
            for (const char* id : { "mgOn", "miOn", "sgOn", "tlOn", "slOn" })
                setPlain(processor, id, 1.0f);
            setPlain(processor, "gateOn", 0.0f);
            processor.setPlayConfigDetails(2, 2, rate, block);
            processor.prepareToPlay(rate, block);

            const double moveAt = 0.8;
            const int blocks = int(1.5 * rate) / block;
            std::vector<float> chord(size_t(blocks * block));
            for (size_t i = 0; i < chord.size(); ++i)
            {
                const double t = double(i) / rate;
                chord[i] = float(0.15
                                 * (std::sin(2.0 * M_PI * 110.0 * t) + std::sin(2.0 * M_PI * 164.81 * t)
                                    + std::sin(2.0 * M_PI * 220.0 * t)));
            }
            const auto moveBlock = size_t(moveAt * rate) / size_t(block);
            std::vector<float> head(chord.begin(), chord.begin() + long(moveBlock * size_t(block)));
            std::vector<float> tail(chord.begin() + long(head.size()), chord.end());
            auto out = virn::test::playMonoInput(processor, head, block);
            processor.parameters.state.setProperty("postOrder", "sd,sg,mi,mg", nullptr);
            processor.applyParamsToDsp();
            const auto after = virn::test::playMonoInput(processor, tail, block);
            const double moved = double(head.size()) / rate;
            for (int c = 0; c < 2; ++c)
            {
                auto& y = out[size_t(c)];
                y.insert(y.end(), after[size_t(c)].begin(), after[size_t(c)].end());
                const auto h = highs(y, rate);
                // The two orders ring with highs of their own: the move may reach the louder.
                const double steady =
                    std::max(loudestDb(h, rate, moved - 0.3, moved), loudestDb(h, rate, moved + 0.3, moved + 0.6));
                const double around = loudestDb(h, rate, moved, moved + 0.3);
                ASSERT_GT(loudestDb(y, rate, moved - 0.3, moved), -40.0) << context << ": the chord plays";
                EXPECT_LT(around, steady + 2.0) << context << ", channel " << c;
            }
        }
}
