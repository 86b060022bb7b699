#include "engines/cab/CabSim.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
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

    CabBlockSettings settings;
    settings.micOn[0] = true;
    settings.position[0] = settings.position[1] = 0.15f;
    settings.useUserIr[0] = settings.useUserIr[1] = true;

    // The tone is generated block by block for as long as the hand-over takes. Measured in
    // samples: from where the loader has installed the new IR (the slot starts settling), the
    // settling and the crossfade end within the half-second window that is checked.
    const size_t half = (size_t)(0.5 * rate), swapAt = (size_t)(1.5 * rate), giveUpAt = swapAt + (size_t)(10.0 * rate);
    const auto& userSlot = cab.slot(2);
    const int engineBefore = userSlot.activeEngine();
    std::vector<float> y;
    size_t swappedAt = 0, settlingFrom = 0, endedAt = 0;
    for (size_t at = 0; endedAt == 0 ? at < giveUpAt : at < endedAt + (size_t)rate; at += block)
    {
        if (swappedAt == 0 && at >= swapAt)
        {
            cab.loadIrFile(error, 0, irB);
            ASSERT_TRUE(error.isEmpty()) << error;
            swappedAt = at;
        }
        for (int i = 0; i < block; ++i)
            y.push_back(0.2f * (float)std::sin(2.0 * M_PI * 196.0 * (double)(at + (size_t)i) / rate));
        cab.process(y.data() + at, nullptr, block, settings);
        const int state = userSlot.getState();
        if (swappedAt != 0 && settlingFrom == 0 && state == CabSim::Slot::settling)
            settlingFrom = at;
        if (settlingFrom != 0 && endedAt == 0 && state == CabSim::Slot::idle)
            endedAt = at + block;
        if (swappedAt != 0 && endedAt == 0 && userSlot.hasFailed())
            break;
        // While the convolution loader builds the engine, audio goes at real time, as in a host:
        // the slot's time-out is counted in samples.
        if (state == CabSim::Slot::loading)
            std::this_thread::sleep_for(std::chrono::microseconds(block * 1000000 / (int)rate));
    }
    ASSERT_NE(settlingFrom, 0u) << "the loader never installed the new IR";
    ASSERT_NE(endedAt, 0u) << "the hand-over never ended";
    EXPECT_FALSE(userSlot.hasFailed());
    EXPECT_NE(userSlot.activeEngine(), engineBefore) << "the new IR is heard on the other engine";
    ASSERT_LE(endedAt, settlingFrom + half) << "the hand-over lands in the window checked";

    // Equal half-second windows; installed straight into the heard engine the new IR gave
    // thousands of times the steady energy, the crossfade's corners about ten.
    const double steady = residualEnergy(y, swappedAt - half, swappedAt);
    const double across = residualEnergy(y, settlingFrom, settlingFrom + half);
    const double later = residualEnergy(y, y.size() - half, y.size());
    EXPECT_GT(steady, 0.0);
    EXPECT_LE(across, 50.0 * std::max(steady, later))
        << "steady " << steady << " later " << later << " across " << across;
    dir.deleteRecursively();
}
