// What a player hears when a rig change fades back in, measured on the real output: from the
// first faded-in sample on, the new rig sounds as it does when it was loaded before the note
// began, never louder. Each switch is played beside the new rig played from the start, with the
// same input, and the two are compared 10 ms at a time.
#include "ProcessorTestSupport.h"
#include "rig/FactoryRigLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{
// Low notes plucked every quarter of a second, each ringing into the next, with the harmonics
// a bass or a guitar puts out.
std::vector<float> pluckedLowNotes(double rate, double seconds)
{
    std::vector<float> x(size_t(rate * seconds), 0.0f);
    const double notes[] = { 41.2, 55.0, 73.42, 82.41, 98.0, 110.0 };
    int k = 0;
    for (double start = 0.1; start < seconds; start += 0.25, ++k)
    {
        const int from = int(start * rate);
        for (int i = 0; i < int(0.6 * rate) && from + i < int(x.size()); ++i)
        {
            const double t = double(i) / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2.0 * juce::MathConstants<double>::pi * notes[k % 6] * h * t) / (h * h);
            x[size_t(from + i)] += float(0.3 * std::min(1.0, t / 0.002) * std::exp(-4.0 * t) * v);
        }
    }
    return x;
}

// Plays the input through `rig`, switching to `next` at `switchAt` seconds when it is given.
std::vector<float> playRig(const char* rig, const char* next, double switchAt, double rate, int block,
                           const std::vector<float>& input)
{
    auto p = makePrepared(rate, block);
    p->rigs().loadFactoryRig(findFactoryRigIndex(rig));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    bool switched = next == nullptr;
    for (size_t at = 0; at < input.size(); at += size_t(block))
    {
        if (!switched && double(at) >= switchAt * rate)
        {
            p->rigs().loadFactoryRig(findFactoryRigIndex(next));
            switched = true;
        }
        for (int i = 0; i < block; ++i)
        {
            const float v = at + size_t(i) < input.size() ? input[at + size_t(i)] : 0.0f;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        p->processBlock(buffer, midi);
        // The parameter push and the cabinets' hand-overs land between blocks, as they do live.
        p->deliverAudioThreadUpdates();
        for (int i = 0; i < block; ++i)
            out.push_back(0.5f * (buffer.getSample(0, i) + buffer.getSample(1, i)));
    }
    return out;
}

double rmsDb(const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length && i < x.size(); ++i)
        sum += double(x[i]) * double(x[i]);
    return 10.0 * std::log10(sum / double(length) + 1e-20);
}
} // namespace

// A change from the VIRIVU BX CLEAN channel to a DRIVE rig played 100 ms of the CLEAN channel at
// the DRIVE rig's gain once the chain faded back in: 14 dB above the new rig, near full scale.
TEST(RigSwitchHandOver, TheNewRigFadesInAtItsOwnLevel)
{
    struct Case
    {
        const char* from;
        const char* to;
        double rate;
        int block;
    };
    const Case cases[] = {
        { "BASS DI", "BASS - SVT DRIVE", 48000.0, 128 },  { "BASS DI", "BASS - SVT DRIVE", 44100.0, 97 },
        { "BASS DI", "BASS - SVT DRIVE", 96000.0, 2048 }, { "BASS - VIRIVU CLEAN", "BASS - VIRIVU DRIVE", 48000.0, 64 },
        { "BASS - SVT DRIVE", "BASS DI", 48000.0, 128 },  { "BLUES CRUNCH", "METAL - BRUTAL V30", 48000.0, 128 },
    };
    constexpr double switchAt = 1.5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.from) + " -> " + c.to + " at " + juce::String(c.rate) + " Hz, block "
                     + juce::String(c.block));
        const auto input = pluckedLowNotes(c.rate, 2.2);
        const auto switched = playRig(c.from, c.to, switchAt, c.rate, c.block, input);
        const auto reference = playRig(c.to, nullptr, 0.0, c.rate, c.block, input);
        const size_t window = size_t(0.01 * c.rate);
        // From the end of the old rig's fade-out on.
        const size_t start = size_t((switchAt + 0.02) * c.rate);
        double worst = -100.0;
        for (size_t at = start; at + window < size_t(2.2 * c.rate); at += window / 2)
            worst = std::max(worst, rmsDb(switched, at, window) - rmsDb(reference, at, window));
        EXPECT_LT(worst, 3.0) << "dB above the new rig played from the start";
    }
}
