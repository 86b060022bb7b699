// What a high tone folds back to through the high-gain factory rigs. Every capture is a model of
// 48 kHz, and a high-gain one turns a 5.1 kHz sine into something close to a square wave whose
// harmonics reach far past its band. Run directly, the model folds every harmonic above 24 kHz
// back into the audio band (the 9th lands at 2.1 kHz, the 10th at 3 kHz); the capture's four-phase
// oversampling leaves only those near multiples of 192 kHz (the 37th and 38th at 3.3 and 1.8 kHz).
// The lines are named from the harmonic arithmetic alone and read from the rig's real output.
#include "ProcessorTestSupport.h"
#include "processor/OfflineRenderer.h"
#include "tests/support/TestWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>

using namespace virn;

namespace
{

constexpr double tone = 5100.0;
constexpr double modelRate = 48000.0;

// Where harmonic h of the tone lands when sampled at `grid`.
double foldedAt(int h, double grid)
{
    const double f = std::fmod(h * tone, grid);
    return std::min(f, grid - f);
}

// The level of one frequency in the mid of the output, windowed (Blackman-Harris, side lobes
// 92 dB down), in dB.
double levelDb(const juce::AudioBuffer<float>& y, double hz, double rate, int from, int n)
{
    std::complex<double> sum {};
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < n; ++i)
    {
        const double t = double(i) / double(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(twoPi * t) + 0.14128 * std::cos(2 * twoPi * t)
                         - 0.01168 * std::cos(3 * twoPi * t);
        const double x = 0.5 * (double(y.getSample(0, from + i)) + double(y.getSample(1, from + i)));
        sum += w * x * std::polar(1.0, -twoPi * hz * double(i) / rate);
    }
    return 20.0 * std::log10(std::abs(sum) + 1e-30);
}

} // namespace

TEST(HighGainFolds, TheCaptureOversamplingTakesOutTheDirectRunsFolds)
{
    for (const double rate : test::walk({ 48000.0, 44100.0 }, test::atCaptureRate))
        for (const char* rig :
             test::walk({ "METAL - BRUTAL V30", "HIGH GAIN - OPEN AIR", "ZOZEROZOVO LEAD", "MODERN LEAD", "IIC+ LEAD" },
                        [](const char*) { return 0; }))
        {
            const int length = int(1.5 * rate);
            const double peak = std::pow(10.0, -12.0 / 20.0);
            juce::AudioBuffer<float> input(1, length);
            for (int i = 0; i < length; ++i)
                input.setSample(0, i,
                                float(peak * std::min(1.0, i / (0.02 * rate))
                                      * std::sin(2.0 * juce::MathConstants<double>::pi * tone * i / rate)));
            OfflineRenderer::Settings settings;
            settings.blockSize = 128;
            settings.factoryRig = rig;
            juce::AudioBuffer<float> out;
            ASSERT_EQ(OfflineRenderer::render(input, rate, settings, out), "") << rig;
            const int n = 32768, from = length - n;
            const double fundamental = levelDb(out, tone, rate, from, n);

            // A direct run's fold is read only where it stands clear of the tone's own harmonics
            // and of every line the four phases leave, so that each reading belongs to one kind.
            auto nearAny = [](double hz, int fromH, int toH, double grid) {
                for (int h = fromH; h <= toH; ++h)
                    if (std::abs(foldedAt(h, grid) - hz) < 150.0)
                        return true;
                return false;
            };
            double worstDirect = -200.0, worstLeft = -200.0, worstDirectHz = 0.0, worstLeftHz = 0.0;
            for (int h = 5; h <= 18; ++h)
            {
                const double hz = foldedAt(h, modelRate);
                if (hz < 200.0 || hz > 16000.0 || nearAny(hz, 1, 4, modelRate) || nearAny(hz, 19, 80, 4 * modelRate))
                    continue;
                const double dbc = levelDb(out, hz, rate, from, n) - fundamental;
                if (dbc > worstDirect)
                    worstDirect = dbc, worstDirectHz = hz;
            }
            for (int h = 19; h <= 80; ++h)
            {
                const double hz = foldedAt(h, 4 * modelRate);
                if (hz < 200.0 || hz > 20000.0)
                    continue;
                const double dbc = levelDb(out, hz, rate, from, n) - fundamental;
                if (dbc > worstLeft)
                    worstLeft = dbc, worstLeftHz = hz;
            }
            // Every line eight phases would leave (harmonics near multiples of 384 kHz) is among
            // these too, at the level it has now: the harmonic is the model's, whatever the factor.
            double worstAtEight = -200.0;
            for (int h = 41; h <= 80; ++h)
                if (const double hz = foldedAt(h, 8 * modelRate); hz > 200.0 && hz < 20000.0)
                    worstAtEight = std::max(worstAtEight, levelDb(out, hz, rate, from, n) - fundamental);
            std::printf("%-22s %5.1f kHz: direct-run folds at most %6.1f dBc (%5.0f Hz), left by four phases "
                        "%6.1f dBc (%5.0f Hz), of which eight would leave %6.1f dBc\n",
                        rig, rate / 1000.0, worstDirect, worstDirectHz, worstLeft, worstLeftHz, worstAtEight);
            // Run directly, these rigs put the 9th harmonic's fold only 15 to 21 dB under the tone.
            EXPECT_LT(worstDirect, -45.0) << rig << " at " << rate << " Hz, " << worstDirectHz << " Hz";
        }
}
