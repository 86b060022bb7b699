/*
 * Measures stereo band power with one set of parallel biquads: design loads each band's
 * coefficients into a left and a right lane, and bandPowers runs one sample through all lanes.
 * prepare builds a temporary bank only to copy its designs.
 */
#include "chain/OctaveBandMeter.h"

#include <memory>

namespace virn
{

void OctaveBandMeter::prepare(double sampleRate)
{
    const auto bank = std::make_unique<OctaveBandFilterBank>(); // a 2048-sample ring: not for the stack
    bank->prepare(sampleRate);
    design(*bank);
}

void OctaveBandMeter::design(const OctaveBandFilterBank& bank) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        bands.set(b, bank.dryBands[b]);
        bands.set(numBands + b, bank.dryBands[b]);
    }
    bands.reset();
}

// audio thread
void OctaveBandMeter::bandPowers(float left, float right, double powers[CabMatchLink::numBands]) noexcept
{
    double in[dsp::BiquadLanes::lanes], out[dsp::BiquadLanes::lanes];
    for (int b = 0; b < numBands; ++b)
    {
        // With eight bands, band 2 uses lane 2 for left and lane 10 for right.
        in[b] = left;
        in[numBands + b] = right;
    }
    bands.process(in, out);
    for (int b = 0; b < numBands; ++b)
        powers[b] = (out[b] * out[b] + out[numBands + b] * out[numBands + b]) * 0.5;
}

void OctaveBandMeter::clearOutputMeasurement() noexcept { bands.reset(); }

} // namespace virn
