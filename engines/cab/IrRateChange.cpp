#include "engines/cab/IrRateChange.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

void resampleIrInTime(const float* input, int inputLength, double speedRatio, float* output, int outputLength)
{
    if (inputLength < 1 || outputLength < 1)
        return;
    juce::LagrangeInterpolator interpolator;
    constexpr int latency = static_cast<int>(juce::LagrangeInterpolator::getBaseLatency());
    // The lead-in is played at speed 1 into a scratch pair, which leaves the interpolator's
    // history holding it and its position on the next input sample.
    const int lead = inputLength > latency ? latency : 0;
    float scratch[latency > 0 ? latency : 1];
    if (lead > 0)
        interpolator.process(1.0, input, scratch, lead);
    interpolator.process(speedRatio, input + lead, output, outputLength, inputLength - lead, 0);
}

} // namespace virn
