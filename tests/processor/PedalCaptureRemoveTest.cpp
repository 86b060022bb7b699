// A capture pedal removed from its slot while a chord rings must leave as smoothly as one
// switched off by its footswitch: no bend of the waveform sharper than the chord itself makes,
// at any block size or rate.
#include "ProcessorTestSupport.h"
#include "support/AmpCaptureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace virn;
using namespace virn::test;

namespace
{
// A steady chord (A2, E3, A3 with four harmonics each) at DI level, so that any bend sharper
// than the chord's own shows as a click.
std::vector<float> steadyChord(double rate, double seconds)
{
    std::vector<float> x(size_t(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = double(i) / rate;
        double v = 0.0;
        for (const double hz : { 110.0, 164.81, 220.0 })
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * juce::MathConstants<double>::pi * hz * h * t) / h;
        x[i] = float(0.08 * v);
    }
    return x;
}

// The largest second difference between two times: where a click shows against a smooth signal.
double largestBend(const std::vector<float>& x, double rate, double from, double to)
{
    double bend = 0.0;
    for (size_t i = std::max<size_t>(size_t(from * rate), 2); i < size_t(to * rate) && i < x.size(); ++i)
        bend = std::max(bend, double(std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2])));
    return bend;
}

// Plays `input` on both inputs in host blocks of `block`, `act` running before the block that
// holds `actAt` seconds; gives the left output as played and sets `actedAt` to the seconds at
// which that block starts.
std::vector<float> playLeft(VirnProcessor& p, const std::vector<float>& input, double rate, int block, double actAt,
                            const std::function<void()>& act, double& actedAt)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const auto when = size_t(actAt * rate);
    for (size_t at = 0; at + size_t(block) <= input.size(); at += size_t(block))
    {
        if (at <= when && when < at + size_t(block))
        {
            act();
            actedAt = double(at) / rate;
        }
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + at, block);
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}

struct Leave
{
    const char* what;
    std::function<void(VirnProcessor&)> act;
    bool empties; // the slot has no model afterwards
};
} // namespace

TEST(PedalCaptureRemove, RemovingACaptureWhileAChordRingsFadesLikeTheFootswitch)
{
    CaptureFolder folder;
    const auto half = writeLinearCapture(folder.dir, "Half.nam", { 0.5f }, "\"gear_type\": \"pedal\"");
    const Leave leaves[] = {
        { "footswitch", [](VirnProcessor& p) { setPlain(p, "pcap1On", 0.0f); }, false },
        { "remove", [](VirnProcessor& p) { p.captures().clearPedalCapture(0); }, true },
    };
    constexpr double leaveAt = 0.8, end = 1.8;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 32, 97, 512, 2048 })
            for (const auto& leave : leaves)
            {
                SCOPED_TRACE(juce::String(rate) + " Hz, block " + juce::String(block) + ", " + leave.what);
                auto p = makePrepared(rate, block);
                ASSERT_TRUE(p->captures().loadPedalCapture(0, half).isEmpty());
                setPlain(*p, "pcap1On", 1.0f);
                setPlain(*p, "gateOn", 0.0f);
                const auto input = steadyChord(rate, end);
                double leftAt = leaveAt;
                const auto out = playLeft(
                    *p, input, rate, block, leaveAt, [&] { leave.act(*p); }, leftAt);
                const double before = largestBend(out, rate, leftAt - 0.25, leftAt);
                // Long enough for the delay behind the board to bring back what it heard.
                const double change = largestBend(out, rate, leftAt, leftAt + 0.5);
                const double after = largestBend(out, rate, end - 0.25, end);
                std::printf("%6.0f Hz block %4d %-10s bend before %.4f, while it goes %.4f, after %.4f\n", rate, block,
                            leave.what, before, change, after);
                EXPECT_GT(after, 1e-4) << "the guitar goes on without the pedal";
                EXPECT_EQ(p->pedalSlots[0].modelLoaded.load(), !leave.empties);
                // Going from the capture's level to the guitar's, the bend moves from the one to the
                // other and no further.
                EXPECT_LT(change, 1.15 * std::max(before, after)) << "leaving the pedal clicked";
            }
}
