#include "stages/pedals/PalmTight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;

// A picked note at 1 kHz (above the low band) that starts after 50 ms of silence and decays
// by `dbPerSecond`.
std::vector<float> note(double dbPerSecond, double seconds)
{
    std::vector<float> v((size_t)(seconds * rate), 0.0f);
    for (size_t i = (size_t)(0.05 * rate); i < v.size(); ++i)
    {
        const double t = (double)i / rate - 0.05;
        v[i] = 0.3f * (float)(std::pow(10.0, -dbPerSecond * t / 20.0) * std::sin(2.0 * M_PI * 1000.0 * t));
    }
    return v;
}

double windowDb(const std::vector<float>& x, double from, double to)
{
    double e = 0;
    for (size_t i = (size_t)(from * rate); i < (size_t)(to * rate); ++i)
        e += (double)x[i] * x[i];
    return 10.0 * std::log10(e + 1e-30);
}
} // namespace

// A note that dies fast (400 dB/s, 8 dB per 20 ms) is cut by the full amount once it lies 16.5 dB
// under its attack (with the default amount 4: (16.5 - 12) x 4 = 18 dB); a slow one (20 dB/s,
// under 2 dB per 20 ms) counts as sustained and is left as it is; silence stays silent.
TEST(PalmTight, CutsFastDecaysAndLeavesSustainedNotes)
{
    {
        PalmTight pt;
        pt.prepare(rate);
        auto x = note(400.0, 0.2);
        const auto in = x;
        pt.process(x.data(), (int)x.size(), 0.0f);
        // The attack is held for 25 ms and the 8 ms power lags the note, so the held level lies
        // 16.5 dB under the reference from about 60 ms on; 90 ms after the attack the gain has settled.
        const double from = 0.05 + 0.09, to = from + 0.01;
        EXPECT_NEAR(windowDb(x, from, to) - windowDb(in, from, to), -18.0, 0.3);
        EXPECT_NEAR(windowDb(x, 0.05, 0.06) - windowDb(in, 0.05, 0.06), 0.0, 0.5) << "the attack passes";
    }
    {
        PalmTight pt;
        pt.prepare(rate);
        auto x = note(20.0, 1.0);
        const auto in = x;
        pt.process(x.data(), (int)x.size(), 0.0f);
        EXPECT_NEAR(windowDb(x, 0.3, 1.0) - windowDb(in, 0.3, 1.0), 0.0, 0.2);
    }
    {
        PalmTight pt;
        pt.prepare(rate);
        std::vector<float> x(24000, 0.0f);
        pt.process(x.data(), (int)x.size(), 4.0f);
        for (float v : x)
            ASSERT_EQ(v, 0.0f);
    }
}
