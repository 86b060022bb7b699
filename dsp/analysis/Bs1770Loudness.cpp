/*
 * Measures gated loudness in two stages. weightedPower filters the channels into one stream of
 * power per sample, and integrated averages that stream over overlapping blocks and gates the
 * block means twice, the second gate being derived from the result of the first. Averaging is done
 * on linear power, and loudnessOf converts to decibels only for comparing and for the final
 * result.
 */
#include "dsp/analysis/Bs1770Loudness.h"

#include <cmath>

namespace virn::dsp
{
namespace
{

// One second-order section in direct form I, doubles.
struct Section
{
    // Scaled so that the leading feedback coefficient is 1, with a1 and a2 subtracted in process.
    // The brace lists below fill these five in this order and leave the state at zero.
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The standard's 48 kHz coefficients: the head-related shelf, then the RLB high-pass.
Section preFilter()
{
    return { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
}
Section rlbFilter() { return { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 }; }

// The tiny offset keeps the logarithm finite: zero power gives about -200.7, far under the -70
// gate.
double loudnessOf(double power) { return -0.691 + 10.0 * std::log10(power + 1.0e-20); }

} // namespace

std::vector<double> Bs1770Loudness::weightedPower(const float* const* channels, int numChannels, int numSamples)
{
    std::vector<double> sum(size_t(numSamples > 0 ? numSamples : 0), 0.0);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // New sections for each channel, so one channel's filter history cannot ring into the
        // next.
        auto shelf = preFilter();
        auto highPass = rlbFilter();
        for (int i = 0; i < numSamples; ++i)
        {
            const double y = highPass.process(shelf.process(double(channels[ch][i])));
            sum[size_t(i)] += y * y;
        }
    }
    return sum;
}

double Bs1770Loudness::integrated(const float* const* channels, int numChannels, int numSamples)
{
    if (numSamples < blockSamples)
        return silence;
    const auto power = weightedPower(channels, numChannels, numSamples);

    // prefix[i] is the sum of the first i powers, so a block's sum is one subtraction although
    // neighbouring blocks share three quarters of their samples.
    std::vector<double> prefix(power.size() + 1, 0.0);
    for (size_t i = 0; i < power.size(); ++i)
        prefix[i + 1] = prefix[i] + power[i];
    std::vector<double> blocks;
    // Only whole blocks count: 24000 samples give starts 0 and 4800, and a start at 9600 would run
    // past the end.
    for (int start = 0; start + blockSamples <= numSamples; start += hopSamples)
        blocks.push_back((prefix[size_t(start + blockSamples)] - prefix[size_t(start)]) / blockSamples);

    // The -70 test stays in both passes because the relative gate can fall below it: an ungated
    // mean of -65 puts that gate at -75.
    auto meanAbove = [&](double gate, double& mean) {
        double total = 0.0;
        int count = 0;
        for (double p : blocks)
            if (loudnessOf(p) > -70.0 && loudnessOf(p) > gate)
            {
                total += p;
                ++count;
            }
        mean = count > 0 ? total / count : 0.0;
        return count > 0;
    };
    double absoluteMean = 0.0;
    if (!meanAbove(-70.0, absoluteMean))
        return silence;
    const double relativeGate = loudnessOf(absoluteMean) - 10.0;
    double gatedMean = 0.0;
    if (!meanAbove(relativeGate, gatedMean))
        return silence;
    return loudnessOf(gatedMean);
}

} // namespace virn::dsp
