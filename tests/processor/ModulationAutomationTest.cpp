// Modulation knobs turned while a note rings, as a host automates them: one new value at the
// start of each block. Measured on the processor's output against the same note with the knob
// still: a knob that the effect takes once per block steps the sound at every block edge.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;

// A steady G3 with three overtones: nothing in it moves faster than its own 784 Hz.
std::vector<float> heldNote(double seconds)
{
    std::vector<float> x(size_t(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0 * juce::MathConstants<double>::pi * 196.0 * h * double(i) / rate) / h;
        x[i] = float(0.2 * v);
    }
    return x;
}

// The largest second difference of the left output from `from` seconds on: a step of the level
// shows as a spike above what the note itself gives.
double largestSecondDifference(const std::vector<float>& y, double from)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(2, size_t(from * rate)); i < y.size(); ++i)
        m = std::max(m, std::abs(double(y[i]) - 2.0 * y[i - 1] + y[i - 2]));
    return m;
}

struct Turn
{
    const char* what;
    std::vector<std::pair<const char*, float>> settings;
    const char* knob;
};

// Plays the note with the knob still at 0.5, or from 0.5 s on swept 0 -> 1 -> 0 over a second,
// one value a block.
std::vector<float> play(const Turn& turn, int block, bool sweep)
{
    auto p = test::makeDryPrepared(rate, block);
    for (const auto& [id, value] : turn.settings)
        test::setPlain(*p, id, value);
    test::setPlain(*p, turn.knob, 0.5f);
    const auto x = heldNote(1.5);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (size_t at = 0; at + size_t(block) <= x.size(); at += size_t(block))
    {
        const double t = double(at) / rate - 0.5;
        if (sweep && t >= 0.0)
            test::setPlain(*p, turn.knob, float(t < 0.5 ? 2.0 * t : std::max(0.0, 2.0 - 2.0 * t)));
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, x[at + size_t(i)]);
        p->processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}

TEST(ModulationAutomation, TurningAKnobDoesNotStepTheSoundAtBlockEdges)
{
    const std::vector<Turn> turns = {
        { "CEPHEID DEEP, CHORUS", { { "cpOn", 1.0f }, { "cpDeep", 1.0f } }, "cpIntensity" },
        { "CEPHEID DEEP, VIBRATO", { { "cpOn", 1.0f }, { "cpDeep", 1.0f }, { "cpChorus", 0.0f } }, "cpIntensity" },
        { "CEPHEID", { { "cpOn", 1.0f } }, "cpIntensity" },
    };
    for (const auto& turn : turns)
        for (int block : { 512, 2048 })
        {
            const double still = largestSecondDifference(play(turn, block, false), 0.5);
            const double turning = largestSecondDifference(play(turn, block, true), 0.5);
            ASSERT_GT(still, 0.0) << turn.what;
            EXPECT_LT(turning, 1.3 * still) << turn.what << " turning " << turn.knob << ", block " << block;
        }
}

} // namespace
} // namespace virn

namespace virn
{
namespace
{

struct Sweep
{
    const char* what;
    std::vector<std::pair<const char*, float>> settings;
    const char* selector;
    float through, to;
};

// A selector swept across its positions (a MIDI-learned knob, a host's automation): a second
// change lands while the first one still fades.
TEST(ModulationAutomation, ASelectorSweptAcrossItsPositionsDoesNotClick)
{
    const std::vector<Sweep> sweeps = {
        { "MIRA OPTICAL -> BIAS -> HARMONIC", { { "miOn", 1.0f }, { "miDepth", 1.0f } }, "miMode", 1.0f, 2.0f },
        { "MIRA OPTICAL -> BIAS -> OPTICAL", { { "miOn", 1.0f }, { "miDepth", 1.0f } }, "miMode", 1.0f, 0.0f },
        { "ORBIT MODERN -> CLASSIC -> DIMENSION", { { "orOn", 1.0f } }, "orVoice", 1.0f, 2.0f },
        { "ORBIT MODERN -> CLASSIC -> MODERN", { { "orOn", 1.0f } }, "orVoice", 1.0f, 0.0f },
        { "ORBIT in the loop, DIMENSION -> CLASSIC -> MODERN",
          { { "fxLoop", 1.0f }, { "orOn", 1.0f }, { "orVoice", 2.0f } },
          "orVoice",
          1.0f,
          0.0f },
    };
    const int block = 64;
    for (const auto& sweep : sweeps)
        for (int gapBlocks : { 1, 4 })
        {
            auto p = test::makeDryPrepared(rate, block);
            for (const auto& [id, value] : sweep.settings)
                test::setPlain(*p, id, value);
            const auto x = heldNote(1.3);
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            std::vector<float> out;
            const int first = int(1.0 * rate) / block;
            for (int k = 0; (k + 1) * block <= int(x.size()); ++k)
            {
                if (k == first)
                    test::setPlain(*p, sweep.selector, sweep.through);
                if (k == first + gapBlocks)
                    test::setPlain(*p, sweep.selector, sweep.to);
                for (int i = 0; i < block; ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample(c, i, x[size_t(k * block + i)]);
                p->processBlock(buffer, midi);
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            }
            const std::vector<float> before(out.begin() + int(0.5 * rate), out.begin() + int(0.99 * rate));
            const double still = largestSecondDifference(before, 0.0);
            const double stepping = largestSecondDifference(out, 1.0);
            ASSERT_GT(still, 0.0) << sweep.what;
            // A new voice coming in from empty lines moves it a little by itself; a cut blend jumps.
            EXPECT_LT(stepping, 2.0 * still)
                << sweep.what << ", second change after " << gapBlocks * block << " samples";
        }
}

} // namespace
} // namespace virn
