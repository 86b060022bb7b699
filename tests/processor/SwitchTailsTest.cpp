// What a switch on stage leaves ringing, measured on the real processor's output: a change of
// route must not cut the tails of the effects that go on playing across it.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace virn;
using namespace virn::test;

namespace
{
constexpr double rate = 48000.0;

// Plays `input` (mono, fed to both inputs) through the processor in blocks of `block` samples;
// `beforeBlock` gets each block's first sample. Returns the left output.
std::vector<float> play(VirnProcessor& p, const std::vector<float>& input, int block,
                        const std::function<void(int)>& beforeBlock)
{
    std::vector<float> out(input.size(), 0.0f);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < int(input.size()); start += block)
    {
        const int n = std::min(block, int(input.size()) - start);
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            buffer.setSample(0, i, input[size_t(start + i)]), buffer.setSample(1, i, input[size_t(start + i)]);
        beforeBlock(start);
        p.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.begin() + start);
    }
    return out;
}

double rmsBetween(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const int a = int(fromSeconds * rate), b = int(toSeconds * rate);
    double sum = 0.0;
    for (int i = a; i < b; ++i)
        sum += double(x[size_t(i)]) * x[size_t(i)];
    return std::sqrt(sum / std::max(1, b - a));
}

// KEYS mode sends the keyboard through the post effects; leaving it brings the guitar chain
// back after its reset. The ZADA ZAZ echo of the last KEYS note must still come when the chain
// is back, as it does when KEYS mode stays on.
TEST(SwitchTails, LeavingKeysModeKeepsTheDelayEcho)
{
    // A 20 ms note, then silence; the echo is due 300 ms after the note.
    std::vector<float> input(size_t(0.6 * rate), 0.0f);
    for (int i = 0; i < int(0.02 * rate); ++i)
        input[size_t(i)] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * i / rate));

    for (const int block : { 32, 128, 1024 })
    {
        std::vector<float> heard[2];
        for (const bool leaveKeys : { false, true })
        {
            auto p = makePrepared(rate, block);
            for (const auto& [id, value] : { std::pair { "keysOn", 1.0f },
                                             { "rtOn", 0.0f },
                                             { "slOn", 0.0f },
                                             { "tlOn", 1.0f },
                                             { "tlSync", 0.0f },
                                             { "tlTime", 300.0f },
                                             { "tlFb", 0.0f },
                                             { "tlMix", 0.5f },
                                             { "tlMod", 0.0f } })
                setPlain(*p, id, value);
            deliverAudioThreadWork(*p);
            playUntilOpen(*p, block);
            // Past the KEYS crossfade too: the guitar chain is silent and waits for its reset.
            play(*p, std::vector<float>(size_t(0.1 * rate), 0.0f), block, [](int) {});

            const int switchAt = int(0.1 * rate) / block * block;
            heard[leaveKeys ? 1 : 0] = play(*p, input, block, [&](int start) {
                if (leaveKeys && start == switchAt)
                    setPlain(*p, "keysOn", 0.0f);
            });
        }
        const double echoKept = rmsBetween(heard[0], 0.3, 0.32);
        const double echoLeaving = rmsBetween(heard[1], 0.3, 0.32);
        const double between = rmsBetween(heard[0], 0.15, 0.28);
        ASSERT_GT(echoKept, 10.0 * between) << "block " << block << ": no echo to compare with";
        EXPECT_GT(echoLeaving, 0.7 * echoKept) << "block " << block << ": the echo was cut";
    }
}

} // namespace
