// The pedal board in the whole chain: virn-render with a generated capture amp and each pedal
// of the board switched on in turn.
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/TestWalk.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using virn::test::readWav;
using virn::test::writeWav;
constexpr double rate = 48000.0;

} // namespace

// Plays one second of a 196 Hz sine through the chain with no pedal as the reference, then once
// per walked pedal, and holds each output against it for length, finite samples, peak and level.
TEST(PedalRender, EachPedalOnStaysFiniteAndInLevel)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.getFullPathName();
    virn::test::CaptureFolder folder;
    const auto in = folder.dir.getChildFile("in.wav");
    juce::AudioBuffer<float> input(1, (int)rate);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample(0, i, 0.25f * (float)std::sin(2.0 * M_PI * 196.0 * i / rate));
    writeWav(in, input);
    const auto capture = virn::test::writeLinearCapture(folder.dir, "amp.nam", { 0.5f, 0.25f });

    // Failures here are EXPECT, since ASSERT needs a function returning void; after a failed run
    // the lambda still goes on to read the output file.
    auto render = [&](const juce::String& pedal) {
        // Each render gets its own file, such as "out hzOn.wav", so a failed run can't pick up
        // another pedal's output.
        const auto out = folder.dir.getChildFile("out " + pedal + ".wav");
        juce::StringArray command { tool.getFullPathName(),
                                    in.getFullPathName(),
                                    out.getFullPathName(),
                                    "--capture",
                                    capture.getFullPathName(),
                                    "--set",
                                    "gateOn=0",
                                    "--set",
                                    "cabOn=0",
                                    "--prop",
                                    "harmWarmth=0" };
        // An empty name adds nothing, which gives the dry chain; "hzOn" adds --set hzOn=1.
        if (pedal.isNotEmpty())
            command.addArray({ "--set", pedal + "=1" });
        juce::ChildProcess child;
        EXPECT_TRUE(child.start(command));
        // Reading until the output ends must come before the wait: a child that fills its pipe
        // would otherwise block and run into the timeout.
        const auto log = child.readAllProcessOutput();
        EXPECT_TRUE(child.waitForProcessToFinish(60000));
        EXPECT_EQ(child.getExitCode(), 0u) << log;
        return readWav(out);
    };
    const auto rmsDb = [](const juce::AudioBuffer<float>& y) {
        // Measures only the second half of channel 0, past any start-up. The 1e-12 keeps the
        // logarithm finite: silence reads -240 dB.
        return 20.0 * std::log10(y.getRMSLevel(0, y.getNumSamples() / 2, y.getNumSamples() / 2) + 1e-12);
    };
    const auto dry = render({});
    // Without this, two empty renders would pass the length comparison below.
    ASSERT_GT(dry.getNumSamples(), 0);
    const double dryDb = rmsDb(dry);
    struct Pedal
    {
        const char* on;
        const char* kind; // PLASMA and SINGULARITY share the board's fuzz position
    };
    const Pedal pedals[] = { { "hzOn", "gate" },      { "ncOn", "compressor" }, { "puOn", "drive" },
                             { "fzOn", "fuzz" },      { "syOn", "fuzz" },       { "ptOn", "fixed insert" },
                             { "pcap1On", "capture" } };
    for (const auto& p : virn::test::walk(pedals, [](const Pedal& q) { return juce::String(q.kind); }))
    {
        const char* pedal = p.on;
        const auto y = render(pedal);
        ASSERT_EQ(y.getNumSamples(), dry.getNumSamples()) << pedal;
        for (int c = 0; c < y.getNumChannels(); ++c)
            for (int i = 0; i < y.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(y.getSample(c, i)) && std::abs(y.getSample(c, i)) < 4.0f) << pedal;
        // The pedals' own gains at their default knobs stay within about 24 dB of the dry chain.
        EXPECT_NEAR(rmsDb(y), dryDb, 24.0) << pedal;
        // An absolute floor beside the relative window: with a dry level of -40 dB, a pedal at -63
        // dB would pass the 24 dB check but fails here.
        EXPECT_GT(rmsDb(y), -60.0) << pedal;
    }
}
