// IRs recorded at another rate than the session's: the two mics of a cabinet, and the two
// cabinets of the dual cab, lined up as the engines play them, measured on the played output.
#include "engines/cab/CabMatch.h"
#include "engines/cab/CabSim.h"
#include "engines/cab/IrRateChange.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace virn;

namespace
{
constexpr int block = 128;

// A cabinet-like IR, written at `fs` from one continuous shape: a raised-cosine direct sound
// (0.15 ms wide) peaking at 1 ms, a ringing tail after it and, when `lead` > 0, a weaker
// first arrival that many seconds before it.
juce::AudioBuffer<float> continuousIr(double fs, double lead)
{
    constexpr double peakAt = 0.001, width = 0.00015;
    juce::AudioBuffer<float> b(1, (int)(0.05 * fs));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / fs;
        double v = 0.0;
        const auto pulse = [&](double at, double amplitude) {
            const double u = t - (at - width / 2);
            if (u > 0 && u < width)
                v += amplitude * (0.5 - 0.5 * std::cos(2 * M_PI * u / width));
        };
        pulse(peakAt, 1.0);
        if (lead > 0)
            pulse(peakAt - lead, 0.3);
        const double u = t - (peakAt + width / 2);
        if (u > 0)
            v += 0.3 * (1 - std::exp(-u / 0.0003)) * std::exp(-u / 0.004) * std::sin(2 * M_PI * 900 * u);
        b.setSample(0, i, (float)v);
    }
    return b;
}

// Where the largest sample of x lies, to a fraction of a sample (a parabola through its top).
double peakPosition(const float* x, int n)
{
    int k = 1;
    for (int i = 1; i < n - 1; ++i)
        if (x[i] > x[k])
            k = i;
    const double a = x[k - 1], b = x[k], c = x[k + 1];
    return k + 0.5 * (a - c) / (a - 2 * b + c);
}

// One mic of a cabinet alone (blend 0: mic 1, blend 1: mic 2) once its hand-overs have ended:
// where the direct sound of its answer to an impulse comes out, in session samples.
double playedPeak(CabSim& cab, double fs, float blend)
{
    CabBlockSettings s;
    s.micOn[0] = s.micOn[1] = true;
    s.useUserIr[0] = s.useUserIr[1] = true;
    s.position[0] = s.position[1] = 0.15f; // the flat position
    s.blend = blend;
    std::vector<float> out((size_t)(0.02 * fs), 0.0f);
    // Blocks play until the tone thread has nothing left to bake and every hand-over it started
    // has ended, as an offline render waits for it between blocks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int k = 0; k < 100 || cab.hasToneWorkAtHand() || cab.isSwapping(); ++k)
    {
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::fill(out.begin(), out.begin() + block, 0.0f);
        cab.process(out.data(), nullptr, block, s);
        std::this_thread::yield();
    }
    std::fill(out.begin(), out.end(), 0.0f);
    out[0] = 1.0f;
    for (size_t at = 0; at < out.size(); at += block)
        cab.process(out.data() + at, nullptr, (int)std::min<size_t>(block, out.size() - at), s);
    return peakPosition(out.data(), (int)out.size());
}

struct Rates
{
    double first, second, session;
};
const Rates rateCases[] = { { 48000, 48000, 48000 }, { 44100, 48000, 48000 }, { 48000, 44100, 48000 },
                            { 96000, 48000, 48000 }, { 44100, 96000, 96000 }, { 88200, 44100, 44100 } };
} // namespace

TEST(CabRateAlign, AnIrTakenToAnotherRateStaysInTime)
{
    for (const double from : { 44100.0, 48000.0, 96000.0 })
        for (const double to : { 44100.0, 48000.0, 192000.0 })
        {
            if (from == to)
                continue;
            const auto ir = continuousIr(from, 0.0);
            const int length = (int)(ir.getNumSamples() * to / from);
            std::vector<float> out((size_t)length, 0.0f);
            resampleIrInTime(ir.getReadPointer(0), ir.getNumSamples(), from / to, out.data(), length);
            EXPECT_NEAR(peakPosition(out.data(), length), 0.001 * to, 0.05 * to / from + 0.02)
                << from << " Hz to " << to << " Hz";
        }
}

// Mic 2's IR has no early arrival, mic 1's has one: auto-align delays mic 2 by the time between
// them, and the two direct sounds then come out together whatever rates the IRs were made at.
TEST(CabRateAlign, AutoAlignLinesUpMicsRecordedAtDifferentRates)
{
    const auto dir = juce::File::createTempFile("virn-cab-rate-align");
    ASSERT_TRUE(dir.createDirectory());
    for (const auto& c : rateCases)
    {
        const auto mic1 = dir.getChildFile("mic 1 " + juce::String(c.first) + ".wav");
        const auto mic2 = dir.getChildFile("mic 2 " + juce::String(c.second) + ".wav");
        test::writeWav(mic1, continuousIr(c.first, 0.0002), c.first);
        test::writeWav(mic2, continuousIr(c.second, 0.0), c.second);
        CabSim cab;
        cab.prepare(c.session, block);
        juce::String error;
        cab.loadIrFile(error, 0, mic1);
        ASSERT_TRUE(error.isEmpty()) << error;
        cab.loadIrFile(error, 1, mic2);
        ASSERT_TRUE(error.isEmpty()) << error;
        EXPECT_GT(cab.alignMs.load(), 0.05f) << "mic 2 is delayed";
        const double apart = playedPeak(cab, c.session, 1.0f) - playedPeak(cab, c.session, 0.0f);
        // The lag counts whole samples of mic 2's rate: half of one is left at most.
        EXPECT_LE(std::abs(apart), 0.5 * c.session / c.second + 0.05)
            << "mic 1 at " << c.first << " Hz, mic 2 at " << c.second << " Hz, session " << c.session;
    }
    dir.deleteRecursively();
}

// The cab A/B match compares the two cabinets' IRs at the session's rate; the lag it finds is
// the one between the cabinets as they are heard.
TEST(CabRateAlign, CabMatchLagIsTheLagBetweenThePlayedCabinets)
{
    const auto dir = juce::File::createTempFile("virn-cab-rate-match");
    ASSERT_TRUE(dir.createDirectory());
    for (const auto& c : rateCases)
    {
        const auto fileA = dir.getChildFile("a " + juce::String(c.first) + ".wav");
        const auto fileB = dir.getChildFile("b " + juce::String(c.second) + ".wav");
        test::writeWav(fileA, continuousIr(c.first, 0.0), c.first);
        test::writeWav(fileB, continuousIr(c.second, 0.0), c.second);
        CabSim a, b;
        a.prepare(c.session, block);
        b.prepare(c.session, block);
        juce::String error;
        a.loadIrFile(error, 0, fileA);
        ASSERT_TRUE(error.isEmpty()) << error;
        b.loadIrFile(error, 0, fileB);
        ASSERT_TRUE(error.isEmpty()) << error;
        const double apart = playedPeak(a, c.session, 0.0f) - playedPeak(b, c.session, 0.0f);
        juce::AudioBuffer<float> irA, irB;
        ASSERT_TRUE(applyMicSettings(a, 0, true, irA));
        ASSERT_TRUE(applyMicSettings(b, 0, true, irB));
        const auto match = analyseCabMatch(irA, irB, c.session);
        ASSERT_TRUE(match.valid);
        EXPECT_LE(std::abs(match.lag - apart), 0.55)
            << "cab A at " << c.first << " Hz, cab B at " << c.second << " Hz, session " << c.session << ": lag "
            << match.lag << ", played " << apart << " samples apart";
    }
    dir.deleteRecursively();
}
