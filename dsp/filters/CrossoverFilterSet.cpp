/*
 * Designs the sections of the two-way split and decides when a re-design is due; sections of one
 * side all get the same Butterworth design, so each cascaded pair is about 6 dB down at the
 * crossover.
 */
#include "dsp/filters/CrossoverFilterSet.h"

#include <cmath>

namespace virn::dsp
{

void CrossoverFilterSet::reset() noexcept
{
    for (auto& channel : lowPass)
        for (auto& section : channel)
            section.reset();
    for (auto& channel : highPass)
        for (auto& section : channel)
            section.reset();
    lastFrequency = -1.0f;
}

void CrossoverFilterSet::setFrequency(double sampleRate, float frequency) noexcept
{
    // Measured from the last designed frequency, so slow drift adds up: after a design at 100 Hz,
    // 100.15 is skipped and 100.3 designs. A changed sample rate alone goes unnoticed; it takes a
    // reset() first.
    if (std::fabs(frequency - lastFrequency) <= 0.2f)
        return;
    const double nominal = frequency;
    const double f = nominal < 5.0 ? 5.0 : std::fmin(nominal, 0.49 * sampleRate);
    const bool matched = nominal >= sampleRate / 24.0;

    for (auto& channel : lowPass)
        for (auto& section : channel)
            if (!(matched
                  && designMatchedBiquad(section, sampleRate, MatchedKind::lowPass, { 0.0, 0.0, f * f }, f,
                                         butterworthQ)))
                designBilinearLowPass(section, sampleRate, f, butterworthQ);

    for (auto& channel : highPass)
        for (auto& section : channel)
            if (!(matched && f < 0.45 * sampleRate
                  && designMatchedBiquad(section, sampleRate, MatchedKind::highPass, { 1.0, 0.0, 0.0 }, f,
                                         butterworthQ)))
                designBilinearHighPass(section, sampleRate, f, butterworthQ);

    lastFrequency = frequency;
}

} // namespace virn::dsp
