#include "engines/cab/CabSim.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

void writeIr(const juce::File& file, int delay, float decay, float wobble)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 24, {}, 0));
    ASSERT_NE(w, nullptr);
    juce::AudioBuffer<float> b(1, 4800);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const int t = i - delay;
        b.setSample(0, i,
                    t < 0 ? 0.0f
                          : (t == 0 ? 0.8f : 0.0f)
                                + 0.3f * std::exp(-t / decay) * std::sin(t * wobble) * std::cos(t * 0.013f));
    }
    w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
}

// Energy of the fourth difference in [from, to): a pure low tone leaves almost nothing (196 Hz
// is attenuated by about 110 dB), while a convolution heard before its tail has built up
// shows as broadband. The corners of a linear crossfade add a few samples' worth.
double residualEnergy(const std::vector<float>& y, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = std::max<size_t>(from, 4); i < to; ++i)
    {
        const double d = (double)y[i] - 4.0 * y[i - 1] + 6.0 * y[i - 2] - 4.0 * y[i - 3] + (double)y[i - 4];
        sum += d * d;
    }
    return sum;
}
} // namespace

// A user IR replaced while a steady low tone plays: the hand-over must not spray broadband
// energy (the new engine starting without input history, heard before its tail has built up).
TEST(CabIrSwap, ReplacingTheUserIrWhilePlayingAddsNoBroadbandResidual)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-irswap-" + juce::Uuid().toString());
    ASSERT_TRUE(dir.createDirectory());
    const auto irA = dir.getChildFile("a.wav"), irB = dir.getChildFile("b.wav");
    writeIr(irA, 0, 300.0f, 0.21f);
    writeIr(irB, 0, 500.0f, 0.37f);

    CabSim cab;
    cab.prepare(rate, block);
    juce::String error;
    cab.loadIrFile(error, 0, irA);
    ASSERT_TRUE(error.isEmpty()) << error;

    const bool on[2] { true, false };
    const float level[2] { 0.0f, 0.0f }, position[2] { 0.15f, 0.15f };
    const bool user[2] { true, true };
    MicMixSettings mix;

    const size_t total = (size_t)(3.0 * rate), swapAt = (size_t)(1.5 * rate);
    std::vector<float> y(total);
    for (size_t i = 0; i < total; ++i)
        y[i] = 0.2f * (float)std::sin(2.0 * M_PI * 196.0 * (double)i / rate);
    bool swapped = false;
    for (size_t at = 0; at < total; at += block)
    {
        if (!swapped && at >= swapAt)
        {
            cab.loadIrFile(error, 0, irB);
            ASSERT_TRUE(error.isEmpty()) << error;
            swapped = true;
        }
        const int n = (int)std::min<size_t>(block, total - at);
        cab.process(y.data() + at, n, on, level, position, user, 0.0f, nullptr, false, &mix);
        // Give the convolution loader time to build the engine, as real time would.
        if (swapped && at < swapAt + (size_t)(0.5 * rate))
            juce::Thread::sleep(1);
    }

    // Equal half-second windows; installed straight into the heard engine the new IR gave
    // thousands of times the steady energy, the crossfade's corners about ten.
    const size_t half = (size_t)(0.5 * rate);
    const double steady = residualEnergy(y, swapAt - half, swapAt);
    const double across = residualEnergy(y, swapAt, swapAt + half);
    const double later = residualEnergy(y, total - half, total);
    EXPECT_GT(steady, 0.0);
    EXPECT_LE(across, 50.0 * std::max(steady, later))
        << "steady " << steady << " later " << later << " across " << across;
    dir.deleteRecursively();
}
