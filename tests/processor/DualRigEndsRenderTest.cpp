// The dual rig through virn-render: two different amps on chains A and B, and the A/B mix at
// each end against the single chain.
#include "engines/capture/ResampleLatency.h"
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/TestWalk.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

struct Tool
{
    juce::File exe { juce::String(VIRN_BINARY_DIR) + "/tools/virn-render" };
    virn::test::CaptureFolder folder;
    juce::File in = folder.dir.getChildFile("in.wav");
    int renders = 0;
    juce::StringArray common; // options of every render

    Tool()
    {
        juce::AudioBuffer<float> input(1, (int)rate);
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(0, i, 0.25f * (float)std::sin(2.0 * M_PI * 196.0 * i / rate));
        virn::test::writeWav(in, input);
    }

    juce::AudioBuffer<float> render(const juce::StringArray& options)
    {
        const auto out = folder.dir.getChildFile("out" + juce::String(++renders) + ".wav");
        juce::StringArray command { exe.getFullPathName(),
                                    in.getFullPathName(),
                                    out.getFullPathName(),
                                    "--set",
                                    "gateOn=0",
                                    "--prop",
                                    "harmWarmth=0",
                                    "--prop",
                                    "rigTrimDb=0",
                                    "--prop",
                                    "lrTrim=0",
                                    "--set",
                                    "cabOn=0" };
        command.addArray(common);
        command.addArray(options);
        juce::ChildProcess child;
        EXPECT_TRUE(child.start(command));
        const auto log = child.readAllProcessOutput();
        EXPECT_TRUE(child.waitForProcessToFinish(60000));
        EXPECT_EQ(child.getExitCode(), 0u) << log;
        return virn::test::readWav(out);
    }
};

double rms(const juce::AudioBuffer<float>& y)
{
    double e = 0.0;
    for (int c = 0; c < y.getNumChannels(); ++c)
        for (int i = y.getNumSamples() / 2; i < y.getNumSamples(); ++i)
            e += (double)y.getSample(c, i) * y.getSample(c, i);
    return std::sqrt(e / (y.getNumChannels() * (y.getNumSamples() / 2)));
}

// Level in dB of the difference of two renders against the first, over their second halves,
// the first delayed by `lag` samples.
double differenceDb(const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y, int lag = 0)
{
    juce::AudioBuffer<float> d(x.getNumChannels(), x.getNumSamples());
    d.clear();
    for (int c = 0; c < d.getNumChannels(); ++c)
    {
        d.copyFrom(c, lag, x, c, 0, d.getNumSamples() - lag);
        d.addFrom(c, 0, y, c, 0, d.getNumSamples(), -1.0f);
    }
    return 20.0 * std::log10(rms(d) / rms(x) + 1e-12);
}

// The delay of `y` against `x` that leaves the least difference, up to `most` samples.
int bestLag(const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y, int most)
{
    int best = 0;
    for (int lag = 1; lag <= most; ++lag)
        if (differenceDb(x, y, lag) < differenceDb(x, y, best))
            best = lag;
    return best;
}
} // namespace

// Dual mode with DOVUDO on chain A and DAZU on chain B stays finite; with both rigs in the
// centre and one of them at the bottom of its level range (-60 dB) the mix is the other rig
// played as the single chain, within what remains of the silenced rig.
TEST(DualRigEndsRender, EachEndOfTheMixIsTheSingleChain)
{
    Tool tool;
    if (!tool.exe.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.exe.getFullPathName();
    // Chain B starts from a rig of its own: both chains get the same pedals and knobs here, and
    // chain B its own amp.
    const char* knobs[] = { "cabOn=0",   "puOn=0",   "ptOn=0",      "ampGain=2",
                            "ampBass=5", "ampMid=5", "ampTreble=5", "ampPresence=3" };
    for (const char* k : knobs)
        tool.common.addArray({ "--set", k });
    juce::StringArray centred { "--set",  "dualOn=1", "--set",      "aPan=0",  "--set",
                                "bPan=0", "--set",    "ampModel=0", "--set-b", "ampModel=1" };
    for (const char* k : knobs)
        centred.addArray({ "--set-b", k });
    auto withLevels = [&](const char* a, const char* b) {
        auto options = centred;
        options.addArray({ "--set", a, "--set", b });
        return options;
    };

    const auto both = tool.render(withLevels("aLevel=0", "bLevel=0"));
    ASSERT_GT(both.getNumSamples(), 0);
    for (int c = 0; c < both.getNumChannels(); ++c)
        for (int i = 0; i < both.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(both.getSample(c, i)) && std::abs(both.getSample(c, i)) <= 1.0f);

    const auto singleA = tool.render({ "--set", "ampModel=0" });
    const auto singleB = tool.render({ "--set", "ampModel=1" });
    ASSERT_GT(rms(singleA), 1e-3);
    ASSERT_GT(rms(singleB), 1e-3);
    EXPECT_GT(differenceDb(singleA, singleB), -20.0) << "the two amps sound different";

    // What remains of the silenced rig is its own level less 60 dB, measured against the other:
    // the amps play at levels of their own, so the louder one leaves the larger remainder.
    const double aOverB = 20.0 * std::log10(rms(singleA) / rms(singleB));
    // The mix lines the chains up: DOVUDO runs its capture directly and DAZU through the 4x
    // oversampler, so chain A waits for chain B's filters and chain B plays undelayed.
    const int filters = virn::measureCaptureLatency(rate, rate, 4);
    struct End
    {
        const char *aLevel, *bLevel;
        const juce::AudioBuffer<float>* single; // the chain that plays on its own
        double overTheOtherDb;
        int delay; // what the mix delays it by
    };
    const End ends[] = { { "aLevel=0", "bLevel=-60", &singleA, aOverB, filters },
                         { "aLevel=-60", "bLevel=0", &singleB, -aOverB, 0 } };
    // Both ends are one road, mirrored: a family walk plays chain A's.
    for (const auto& end : virn::test::walk(ends, [](const End&) { return juce::String("an end of the mix"); }))
    {
        const auto only = tool.render(withLevels(end.aLevel, end.bLevel));
        EXPECT_EQ(bestLag(*end.single, only, 16), end.delay) << end.aLevel << " " << end.bLevel;
        EXPECT_LT(differenceDb(*end.single, only, end.delay), -60.0 - end.overTheOtherDb + 6.0)
            << end.aLevel << " " << end.bLevel;
    }
}
