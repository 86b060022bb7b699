#pragma once

#include "chain/OutputSection.h"
#include "dsp/filters/BiquadLanes.h"
#include "dsp/filters/OctaveBandFilterBank.h"

namespace virn
{

// Band powers of a stereo signal through the eight octave bands of the transposer's band
// filter bank: the bank's designs, with filter memories of its own per channel, so that
// the cab-match measurements never disturb the bank's other user. Audio thread, except
// prepare and design (prepare time).
class OctaveBandMeter final : public OutputBandMeter
{
public:
    static constexpr int numBands = OctaveBandFilterBank::numBands;
    static_assert(numBands == CabMatchLink::numBands);

    // Prepare time: the bank's band designs at this rate, memories cleared (allocates).
    void prepare(double sampleRate);
    // Prepare time, after the bank is prepared: copies its band designs, clears the memories.
    void design(const OctaveBandFilterBank& bank) noexcept;

    // power of band b = (left_b^2 + right_b^2) / 2
    void bandPowers(float left, float right, double powers[CabMatchLink::numBands]) noexcept override;
    void clearOutputMeasurement() noexcept override;

private:
    static_assert(2 * numBands == dsp::BiquadLanes::lanes);
    dsp::BiquadLanes bands; // the left channel's bands, then the right's
};

} // namespace virn
