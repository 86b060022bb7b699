#include "dsp/synth/DavodoEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;

// No factory patch sends to the comb reverb; a patch that does gets a tail that falls by 60 dB
// over its decay time, different on the two sides.
TEST(CombReverb, TailFallsSixtyDecibelsOverTheDecayTime)
{
    for (const float decay : { 1.0f, 3.0f })
    {
        SCOPED_TRACE(decay);
        auto e = std::make_unique<DavodoEngine>();
        e->prepare(rate);
        e->patch.reverbMix = 1.0f;
        e->patch.reverbDecayS = decay;
        e->patch.reverbDampingHz = 20000.0f; // barely damped, so the combs' own decay shows
        e->patch.reverbLowCutHz = 20.0f;
        e->setupVoices();
        const int n = int((decay + 0.3) * rate);
        std::vector<double> energyL(size_t(n / 2400) + 1), energyR(energyL.size());
        double cross = 0.0, powerL = 0.0, powerR = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // A burst of alternating pulses: broadband, no DC for the input high-pass.
            float l = i < 48 ? (i % 2 == 0 ? 1.0f : -1.0f) : 0.0f, r = l;
            const float dry = l;
            e->combReverb(l, r);
            l -= dry;
            r -= dry;
            energyL[size_t(i / 2400)] += double(l) * l;
            energyR[size_t(i / 2400)] += double(r) * r;
            cross += double(l) * r;
            powerL += double(l) * l;
            powerR += double(r) * r;
        }
        // From the 0.2 s window to the window one decay time later.
        const size_t a = 4, b = a + size_t(decay * rate / 2400);
        const double fall = 10.0 * std::log10((energyL[a] + energyR[a]) / (energyL[b] + energyR[b]));
        EXPECT_NEAR(fall, 60.0, 8.0);
        EXPECT_LT(std::abs(cross) / std::sqrt(powerL * powerR), 0.5);
    }
}

} // namespace
