// KEYS mode through the whole processor, measured on its output: a stereo keyboard with a
// pedal of the board switched on.
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using virn::test::setPlain;
constexpr double rate = 48000.0;
constexpr int block = 256;

// Level in dB of one frequency over the samples from `from` on (a single-bin projection).
double levelDb(const std::vector<float>& y, double hz, size_t from)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        sum += double(y[i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(y.size() - from) + 1e-12);
}

// Plays a keyboard with a 41 Hz note on the left and a 1 kHz note on the right; returns the
// output channels.
std::vector<std::vector<float>> playKeys(bool bassModeSwitch)
{
    virn::VirnProcessor processor(false);
    for (const auto& [id, value] : { std::pair { "keysOn", 1.0f },
                                     { "rtOn", 0.0f },
                                     { "gateOn", 0.0f },
                                     { "tlOn", 0.0f },
                                     { "slOn", 0.0f },
                                     { "eqOn", 0.0f },
                                     { "ncOn", 1.0f },
                                     { "ncBlend", 0.0f },
                                     { "bassOn", bassModeSwitch ? 1.0f : 0.0f } })
        setPlain(processor, id, value);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> out(2);
    for (int b = 0; b < int(rate) / block; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = double(b * block + i) / rate;
            buffer.setSample(0, i, 0.2f * float(std::sin(2.0 * M_PI * 41.0 * t)));
            buffer.setSample(1, i, 0.2f * float(std::sin(2.0 * M_PI * 1000.0 * t)));
        }
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[size_t(c)].insert(out[size_t(c)].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
    }
    return out;
}
} // namespace

// The KEYS path never meets BASS MODE's recombination after the cab: a BASS MODE switch left on
// (a bass rig, then KEYS from a footswitch or the host) must not split the keyboard on its way
// through the pedals, or its lows are gone. The pedal board sums the keyboard to mono, so each
// note reaches both sides at the same level with the switch on or off.
TEST(KeysModeRender, BassModeSwitchLeavesTheKeyboardLowsThroughThePedals)
{
    const auto plain = playKeys(false);
    const auto bassSwitch = playKeys(true);
    const size_t from = size_t(0.5 * rate);
    for (size_t c = 0; c < 2; ++c)
    {
        const double low = levelDb(plain[c], 41.0, from);
        const double high = levelDb(plain[c], 1000.0, from);
        ASSERT_GT(low, -40.0) << "the 41 Hz note reaches the output";
        EXPECT_NEAR(low, high, 0.5) << "channel " << c << ": the board passes both notes alike";
        EXPECT_NEAR(levelDb(bassSwitch[c], 41.0, from), low, 0.5) << "channel " << c;
        EXPECT_NEAR(levelDb(bassSwitch[c], 1000.0, from), high, 0.5) << "channel " << c;
    }
}
