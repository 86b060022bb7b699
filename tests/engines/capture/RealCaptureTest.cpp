#include "engines/capture/NamSlot.h"
#include "engines/capture/ResampleLatency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
juce::File realCapture() { return juce::File(VIRN_TESTDATA_DIR).getChildFile("captures/pantheon-od1-bal-up-a1.nam"); }

// A real WaveNet amp capture through the whole road: file checks, loader, NaN test, both
// probes, three extra instances, then audio at the capture's rate and through the converters.
TEST(RealCapture, LoadsProbesAndPlaysAtNativeAndForeignRates)
{
    const auto file = realCapture();
    if (!file.existsAsFile())
        GTEST_SKIP() << "real capture missing: " << file.getFullPathName();

    for (double host : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE(host);
        virn::NamSlot slot;
        slot.gainProbeEnabled = true;
        slot.noiseGuardsEnabled = true;
        slot.prepare(host, 256);
        juce::String error;
        slot.loadCapture(error, file);
        ASSERT_TRUE(error.isEmpty()) << error;
        virn::CaptureInfo info;
        slot.copyCaptureInfo(info);
        EXPECT_EQ(info.architecture, "WaveNet");
        EXPECT_EQ(info.version, "0.7.0");
        EXPECT_EQ(info.modelClass, "A1");
        EXPECT_EQ(info.sampleRate, 48000.0);
        EXPECT_TRUE(info.name.isNotEmpty());

        ASSERT_TRUE(slot.tryTakeOver());
        ASSERT_NE(slot.active, nullptr);
        EXPECT_EQ(slot.active->extraInstances.size(), 3u);
        EXPECT_EQ(slot.active->resampling, host != 48000.0);
        // What the conversions and the oversampler's filters add around the model, at the
        // factor the capture runs with.
        EXPECT_EQ(slot.latencySamples.load(),
                  virn::measureCaptureLatency(host, 48000.0, slot.active->oversamplingFactor));
        EXPECT_TRUE(slot.hasSaturation);
        EXPECT_EQ(slot.makeupDb[3].load(), 0.0f);
        // An overdrive compresses: more drive needs less make-up.
        EXPECT_GT(slot.makeupDb[0].load(), slot.makeupDb[5].load());

        std::vector<float> x(256);
        double energy = 0.0;
        bool finite = true;
        for (int b = 0; b < 200; ++b)
        {
            for (int i = 0; i < 256; ++i)
                x[static_cast<size_t>(i)] =
                    0.2f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * (b * 256 + i) / host));
            slot.process(x.data(), 256, b == 0);
            for (float v : x)
            {
                finite = finite && std::isfinite(v);
                if (b > 20)
                    energy += static_cast<double>(v) * v;
            }
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(energy, 1.0);
    }
}

} // namespace
