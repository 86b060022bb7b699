/*
 * Checks a block-based spectral pitch processor from outside: the sizes it derives from window and
 * hop, the overlap property of its synthesis window, the pitch of its output and its silence
 * bypass. Each test prepares its own processor first, because the sizes and the window depend on
 * that call. The audio tests then stream 64-sample blocks in order through one helper, as the
 * result of a block depends on those before it.
 */
#include "dsp/reverb/SpectralProcessor.h"

#include "ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using virn::dsp::SpectralProcessor;

// Runs one channel. No length is passed on, so both buffers must hold a whole block; the callers
// here use 64 samples.
void runBlock(SpectralProcessor& p, const float* in, float* out)
{
    const float* ins[1] = { in };
    float* outs[1] = { out };
    p.process(ins, outs);
}
} // namespace

TEST(SpectralProcessor, SizesItsTransformRingsAndWindowsFromTheWindowAndHop)
{
    struct Case
    {
        int window, hop;
        size_t n, bins, ring, copy, centre;
    };
    // For window 5760 and hop 1440 the copy buffer is their sum, 7200, the ring is one sample
    // longer and both centres are half the window. 5292 shares the 6144 transform, yet its other
    // lengths still follow its own window.
    const Case cases[] = { { 5760, 1440, 6144, 3072, 7201, 7200, 2880 },
                           { 5292, 1323, 6144, 3072, 6616, 6615, 2646 },
                           { 11520, 2880, 12288, 6144, 14401, 14400, 5760 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.window);
        SpectralProcessor p;
        p.prepare(c.window, c.hop);
        EXPECT_EQ(p.transformSize(), c.n);
        EXPECT_EQ(p.binCount(), c.bins);
        EXPECT_EQ(p.ringLength(), c.ring);
        EXPECT_EQ(p.copyBufferLength(), c.copy);
        EXPECT_EQ(p.analysisCentre(), c.centre);
        EXPECT_EQ(p.synthesisCentre(), c.centre);
        EXPECT_EQ(p.anchorCapacity(), c.bins / 2);
    }
    EXPECT_EQ(SpectralProcessor::transformSizeFor(400), 512u); // m 100: p 16, k 7 becomes 8
}

TEST(SpectralProcessor, WindowIsPowerComplementaryAtItsHop)
{
    SpectralProcessor p;
    p.prepare(5760, 1440);
    const auto& w = p.synthesisWindow();
    for (size_t j = 0; j < 1440; ++j)
    {
        double s = 0.0;
        // Adds the squares one hop apart, which is what overlapping frames contribute to one
        // output sample. At j = 0, w[0] and w[2880] give about 0.0002 + 0.6661, so the remaining
        // terms must supply about 0.3337.
        for (size_t i = j; i < w.size(); i += 1440)
            s += double(w[i]) * double(w[i]);
        ASSERT_NEAR(s, 1.0, 1e-5) << j;
    }
    EXPECT_NEAR(w[0], 0.01544, 2e-4);
    EXPECT_NEAR(w[2880], 0.81613, 2e-4);
}

TEST(SpectralProcessor, TransposesASineUpAnOctave)
{
    const double rate = 48000.0;
    SpectralProcessor p;
    p.prepare(int(rate * 0.12), int(rate * 0.03));
    p.setPitchFactor(2.0f, 1.0f);
    p.reset();
    std::vector<float> out;
    std::vector<float> in(64), block(64);
    for (int b = 0; b < int(rate) / 64; ++b)
    {
        for (int i = 0; i < 64; ++i)
            in[size_t(i)] = 0.3f * float(std::sin(2.0 * virn::test::pi * 330.0 * double(b * 64 + i) / rate));
        runBlock(p, in.data(), block.data());
        out.insert(out.end(), block.begin(), block.end());
    }
    // Only the last 8192 of 48000 samples are measured, long after the first windows have filled.
    // The level floor is 0.3 of the input sine's RMS, about 10 dB down.
    const std::vector<float> tail(out.end() - 8192, out.end());
    EXPECT_NEAR(virn::test::peakFrequency(tail, rate, 100.0, 2000.0), 660.0, 4.0);
    EXPECT_GT(virn::test::rms(tail, 0, tail.size()), 0.3 * 0.707 * 0.3);
}

TEST(SpectralProcessor, PassesSilenceThroughOnceTwoWindowsOfItHaveGone)
{
    SpectralProcessor p;
    p.prepare(5760, 1440);
    p.reset();
    std::vector<float> loud(64, 0.5f), quiet(64, 0.0f), out(64);
    runBlock(p, loud.data(), out.data());
    // 5760 x 2 / 64 = 180 silent blocks are processed; the 181st is the first passed through.
    for (int b = 0; b < 180; ++b)
        runBlock(p, quiet.data(), out.data());
    // Still quiet enough to count as silence, but not zero: equality with the output can then only
    // come from a copy, not from a processor that happens to put out zeros.
    std::vector<float> tiny(64);
    for (size_t i = 0; i < tiny.size(); ++i)
        tiny[i] = i % 2 == 0 ? 1e-9f : -1e-9f;
    runBlock(p, tiny.data(), out.data());
    EXPECT_EQ(out, tiny);
    // A block with energy resumes processing at once: the output is no longer the input.
    runBlock(p, loud.data(), out.data());
    EXPECT_NE(out, loud);
    // A NaN block is processed, not bypassed.
    std::vector<float> nan(64, std::nanf(""));
    // The loud block ended the bypass, so a full run of silence is needed to bring it back before
    // the NaN block arrives.
    for (int b = 0; b < 181; ++b)
        runBlock(p, quiet.data(), out.data());
    runBlock(p, nan.data(), out.data());
    EXPECT_TRUE(std::isfinite(out[0])); // a pass-through would have copied the NaN
}
