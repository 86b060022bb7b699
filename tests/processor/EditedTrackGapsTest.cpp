// An edited DI track re-amped through a rig: between its regions the host plays exact zeros,
// where a live input always carries the rig's hiss. A quiet low note after such a gap must sound
// as it does after the hiss. Measured on the real output of a factory bass rig, which plays its
// input through the gate that follows the picking.
#include "processor/OfflineRenderer.h"
#include "support/BassNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;

struct Render
{
    std::vector<double> mid;
    size_t onset = 0;
};

// Three seconds of hiss at about -90 dBFS, then gapSamples of exact zeros, then the note with the
// hiss under it.
Render play(const char* rig, int gapSamples)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> hiss(0.0f, 3.2e-5f);
    std::vector<float> x;
    for (int i = 0; i < int(3.0 * rate); ++i)
        x.push_back(hiss(rng));
    x.resize(x.size() + size_t(gapSamples), 0.0f);
    Render r;
    r.onset = x.size();
    for (const float v : test::rolledOffLowE(int(1.2 * rate), rate))
        x.push_back(v + hiss(rng));

    juce::AudioBuffer<float> input(1, int(x.size()));
    input.copyFrom(0, 0, x.data(), int(x.size()));
    OfflineRenderer::Settings settings;
    settings.blockSize = 256;
    settings.factoryRig = rig;
    juce::AudioBuffer<float> out;
    EXPECT_EQ(OfflineRenderer::render(input, rate, settings, out), "") << rig;
    r.mid.resize(size_t(out.getNumSamples()));
    for (int i = 0; i < out.getNumSamples(); ++i)
        r.mid[size_t(i)] = 0.5 * (double(out.getSample(0, i)) + double(out.getSample(1, i)));
    return r;
}

double levelDb(const Render& r, double fromSeconds, double toSeconds)
{
    const size_t from = r.onset + size_t(fromSeconds * rate), to = r.onset + size_t(toSeconds * rate);
    double sum = 0.0;
    for (size_t i = from; i < to && i < r.mid.size(); ++i)
        sum += r.mid[i] * r.mid[i];
    return 10.0 * std::log10(sum / double(to - from) + 1e-30);
}
} // namespace

TEST(EditedTrackGaps, AQuietLowNoteAfterExactZerosRingsAsAfterTheHiss)
{
    const char* rig = "BASS - SVT CLEAN";
    const Render afterHiss = play(rig, 0);
    ASSERT_GT(levelDb(afterHiss, 0.3, 1.0), -70.0) << "the note rings after the hiss";
    for (const int gapMs : { 100, 1000 })
    {
        const Render afterGap = play(rig, int(gapMs * rate / 1000));
        for (const auto& [fromMs, toMs] : { std::pair { 0, 50 }, std::pair { 50, 300 }, std::pair { 300, 1000 } })
            EXPECT_NEAR(levelDb(afterGap, fromMs / 1000.0, toMs / 1000.0),
                        levelDb(afterHiss, fromMs / 1000.0, toMs / 1000.0), 0.5)
                << "the note " << fromMs << " to " << toMs << " ms in, after " << gapMs << " ms of exact zeros";
    }
}
