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
    for (auto& channel : bands)
        for (int b = 0; b < numBands; ++b)
        {
            channel[b] = bank.dryBands[b];
            channel[b].reset();
        }
}

// audio thread
void OctaveBandMeter::bandPowers(float left, float right, double powers[CabMatchLink::numBands]) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        const double l = bands[0][b].process(left);
        const double r = bands[1][b].process(right);
        powers[b] = (l * l + r * r) * 0.5;
    }
}

void OctaveBandMeter::clearOutputMeasurement() noexcept
{
    for (auto& channel : bands)
        for (auto& section : channel)
            section.reset();
}

} // namespace virn
