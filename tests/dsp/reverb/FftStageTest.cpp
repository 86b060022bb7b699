/*
 * Pushes sines through a spectral pitch shifter one sample at a time and examines what comes out:
 * the frequency and level of the octave, exact silence where nothing should sound, and the loss of
 * components shifted beyond the spectrum.
 */
#include "dsp/reverb/FftStage.h"

#include "ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> shiftSine(virn::dsp::FftStage& stage, double hz, double rate, int samples)
{
    std::vector<float> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[size_t(i)] = stage.push(0.5f * float(std::sin(2.0 * virn::test::pi * hz * i / rate)));
    return out;
}
} // namespace

// On a bin centre and between two bins: the shift follows the true frequency.
TEST(FftStage, ShiftsASineUpAnOctaveMeasuredByItsSpectrumPeak)
{
    const double rate = 48000.0;
    // Bins are 23.4375 Hz apart, so bin 40 is 937.5 Hz, while 1000 Hz falls at bin 42.67 and 611
    // Hz at 26.07.
    for (double hz : { 40.0 * rate / 2048.0, 1000.0, 611.0 })
    {
        SCOPED_TRACE(hz);
        virn::dsp::FftStage stage;
        stage.octaveUpperHz = 20000.0f;
        stage.lowerHz = 20.0f;
        stage.prepare(rate);
        const auto out = shiftSine(stage, hz, rate, 24000);
        // Only the last 8192 samples are measured, well after the stage has filled its frames.
        const std::vector<float> tail(out.end() - 8192, out.end());
        EXPECT_NEAR(virn::test::peakFrequency(tail, rate, 50.0, 5000.0), 2.0 * hz, 2.0);
        EXPECT_NEAR(virn::test::rms(tail, 0, tail.size()), 0.5 / std::sqrt(2.0), 0.12);
    }
}

TEST(FftStage, IsSilentWithBothVoicesOffAndBeforeItsFirstFrames)
{
    virn::dsp::FftStage stage;
    stage.octaveGain = 0.0f;
    stage.doubleOctaveGain = 0.0f;
    stage.prepare(48000.0);
    for (float v : shiftSine(stage, 500.0, 48000.0, 8192))
        ASSERT_EQ(v, 0.0f);

    virn::dsp::FftStage fresh;
    fresh.prepare(48000.0);
    const auto out = shiftSine(fresh, 500.0, 48000.0, 512);
    for (float v : out)
        ASSERT_EQ(v, 0.0f); // the first frame runs after 512 samples and sounds after it
}

TEST(FftStage, DropsPeaksWhoseShiftLeavesTheSpectrum)
{
    const double rate = 48000.0;
    virn::dsp::FftStage stage;
    // The limit lies above both the input at 14062.5 Hz and its octave at 28125 Hz, so it cannot
    // be what removes the peak; half the rate is 24000 Hz.
    stage.octaveUpperHz = 30000.0f;
    stage.prepare(rate);
    // Bin 600 shifts to 1200, beyond the last bin 1023: nothing may come out.
    const auto out = shiftSine(stage, 600.0 * rate / 2048.0, rate, 16384);
    EXPECT_LT(virn::test::rms(out, 8192, 8192), 1e-3);
}
