#pragma once

#include "Resampler4x.h"

#include <string>
#include <vector>

namespace virn::refamp
{

// The overdrive pedals of the reference set, as circuits on a 9 V supply.
struct PedalVoicing
{
    enum class Kind
    {
        // The green mini overdrive: an op-amp stage whose feedback path holds a pair of silicon
        // diodes, fed through a 720 Hz high-pass (4.7 k, 47 nF), so only the mids and highs clip
        // and the lows pass clean beside them; then a one-pole tone control and the volume.
        diodeFeedback,
        // The gold transparent overdrive: a clean buffered path beside a drive path whose
        // germanium diodes clip to ground after a gain stage, summed; a treble tilt after.
        diodesToGround
    };
    std::string name;
    std::string description;
    Kind kind = Kind::diodeFeedback;
    double drive = 5.0, tone = 5.0, level = 5.0; // knobs 0..10
    double inputLevelDbu = 12.0;
};

const PedalVoicing* findPedal(const std::string& name);
const std::vector<PedalVoicing>& pedals();

class ReferencePedal
{
public:
    explicit ReferencePedal(const PedalVoicing& voicing);
    void reset();
    std::vector<float> render(const std::vector<float>& in);

private:
    double runHigh(double volts) noexcept;

    PedalVoicing v;
    Resampler4x resampler;
    double fs = 192000.0;
    double hpA = 0.0, hpX = 0.0, hpY = 0.0; // the clipping path's input high-pass
    double lpA = 0.0, lpY = 0.0;            // tone
    double vf = 0.0;                        // the diodes' voltage, kept for the next solve
    double feedbackR = 51e3;                // the drive pot and its series resistor
    double gain = 1.0, outGain = 1.0, blend = 0.0;
    double inputVolts = 1.0;
};

} // namespace virn::refamp
