/*
 * Sizes and designs the shimmer voice's memory and filters, and returns its signal state to the
 * start. The prepare method scales the reference delays by rate and tuning size, allocates rings
 * with headroom, then finishes with reset, which can also run alone because it leaves sizes and
 * coefficients as they are.
 */
#include "dsp/reverb/AirShimmer.h"

#include "dsp/reverb/ReverbTunings.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
int scaledDelay(float rateScale, int reference, float size) noexcept
{
    // At 48 kHz and size 1, 142 becomes 229. The clamp keeps the value within int range before the
    // cast.
    const int d =
        static_cast<int>(std::round(std::clamp(rateScale * static_cast<float>(reference) * size, -1e8f, 1e8f)));
    return d < 2 ? 1 : d;
}
} // namespace

AirShimmer::AirShimmer() = default;

// The record is not owned and must outlive its use; ring sizes, delays and filters follow a new
// one at the next prepare.
const AirTuning& AirShimmer::record() const noexcept { return tuning != nullptr ? *tuning : ReverbTunings::air(); }

void AirShimmer::prepare(double rate)
{
    ReverbTunings::prepareAll();
    const AirTuning& t = record();
    sampleRate = rate;
    rateScale = static_cast<float>(rate / referenceRate);
    preDelay.allocate(powerOfTwoAtLeast(static_cast<long long>(rate * 0.25) + 4));

    for (size_t i = 0; i < allpasses.size(); ++i)
    {
        const int d = scaledDelay(rateScale, allpassReference[i], t.size);
        int room = d;
        if (i == 4 || i == 5)
        {
            // These two get extra room for modulation, 51 samples at 48 kHz with exc 16, while
            // delay itself stays at d.
            room = d + static_cast<int>(std::clamp(2.0f * t.exc * rateScale, -1e8f, 1e8f));
            if (room < 2)
                room = 1;
        }
        allpasses[i].ring.allocate(powerOfTwoAtLeast(static_cast<long long>(room) + 68));
        allpasses[i].delay = d;
    }
    for (size_t i = 0; i < tankRings.size(); ++i)
    {
        tankLengths[i] = scaledDelay(rateScale, tankReference[i], t.size);
        tankRings[i].allocate(powerOfTwoAtLeast(static_cast<long long>(tankLengths[i]) + 12));
    }

    octave.octaveGain = 1.0f;
    octave.doubleOctaveGain = t.oct2;
    octave.prepare(rate);
    vibratoRing.allocate(powerOfTwoAtLeast(static_cast<long long>(rate * 0.05) + 4));

    for (size_t k = 0; k < 2; ++k)
    {
        designHighPass(shimmerHighPass[k], rate, t.shHp, 0.7071);
        designLowPass(shimmerLowPass[k], rate, t.shLp, 0.7071);
        designHighPass(dcBlock[k], rate, 25.0, 0.7071);
    }
    struct Peak
    {
        double hz, gainDb, q;
    };
    // The table holds gain before Q, but the design call takes Q before gain.
    static constexpr Peak peaks[4] = {
        { 280.0, 4.0, 1.4 }, { 460.0, 3.0, 1.6 }, { 1200.0, -4.0, 1.2 }, { 2800.0, 5.0, 1.2 }
    };
    for (auto& bank : bodyPeaks)
        for (size_t s = 0; s < 4; ++s)
            designPeakingBiquad(bank[s], rate, peaks[s].hz, peaks[s].q, peaks[s].gainDb);

    // Size 1 gives 10^-0.136 = 0.73, and a larger size gives less. Sizes near zero would approach
    // 1, so the cap of 0.97 keeps the gain below unity.
    decayGain = std::clamp(std::pow(10.0f, t.size * 0.3627062f * -3.0f * 0.125f), 0.0f, 0.97f);
    reset();
}

void AirShimmer::reset() noexcept
{
    preDelay.clear();
    for (auto& a : allpasses)
        a.ring.clear();
    for (auto& r : tankRings)
        r.clear();
    bandwidthState = 0.0f;
    dampState = {};
    modPhase = 0.0f;
    tankOut = {};
    octave.reset();
    vibratoRing.clear();
    // The second phase starts 1.3 ahead, so the two vibratos do not begin in step.
    vibratoPhase = { 0.0f, 1.3f };
    vibrato2Phase = 0.0f;
    bowEnvelope = {};
    for (auto* bank : { &shimmerHighPass, &shimmerLowPass, &dcBlock })
        for (auto& f : *bank)
            f.reset();
    for (auto& bank : bodyPeaks)
        for (auto& f : bank)
            f.reset();
}

} // namespace virn::dsp
