#include "dsp/filters/IrHighShelf.h"

#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void shelveIrHighs(juce::AudioBuffer<float>& ir, double sampleRate, float position)
{
    const double gainDb = 1.5 - 10.0 * double(std::clamp(position, 0.0f, 1.0f));
    const double frequency = std::min(2200.0, 0.49 * sampleRate);
    const double amplitude = std::pow(10.0, gainDb / 40.0);
    Biquad shelf;
    // The matched design follows the analogue shelf up to the top of the band; it needs the
    // corner at or above a 24th of the rate, which holds at 44.1 and 48 kHz.
    designHighShelf(shelf, sampleRate, frequency, amplitude, shelfInvQ(amplitude, 0.8),
                    2200.0 >= sampleRate / 24.0 && gainDb != 0.0);
    auto* x = ir.getWritePointer(0);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        x[i] = float(shelf.process(double(x[i])));
}

} // namespace virn::dsp
