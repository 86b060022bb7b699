// BINARY measured on its output: silence, the mono fold at width 0, the dry centred low band
// of version 2 and the version crossfade.
#include "stages/post/Doubler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
const ParamResolver noParams;

struct Run
{
    std::vector<float> l, r;
};

Run play(Doubler& d, const DoublerSettings& s, double seconds, double hz, float amplitude)
{
    const int total = int(seconds * rate) / block * block;
    Run out { std::vector<float>(size_t(total)), std::vector<float>(size_t(total)) };
    for (int i = 0; i < total; ++i)
        out.l[size_t(i)] = out.r[size_t(i)] = amplitude * float(std::sin(2 * M_PI * hz * i / rate));
    for (int start = 0; start < total; start += block)
        d.render(out.l.data() + start, out.r.data() + start, block, s);
    return out;
}

double levelDb(const std::vector<float>& x, double hz)
{
    const size_t from = x.size() / 2;
    double s = 0, c = 0;
    for (size_t i = from; i < x.size(); ++i)
    {
        s += x[i] * std::sin(2 * M_PI * hz * double(i) / rate);
        c += x[i] * std::cos(2 * M_PI * hz * double(i) / rate);
    }
    return 20 * std::log10(2 * std::hypot(s, c) / double(x.size() - from));
}

std::unique_ptr<Doubler> prepared(int version)
{
    auto d = std::make_unique<Doubler>(noParams);
    d->requestedVersion = version;
    d->prepare(rate, block);
    d->clear();
    return d;
}

TEST(Doubler, SilenceStaysSilentAndWidthZeroIsMono)
{
    for (const int version : { 1, 2 })
        for (const bool legacy : { false, true })
        {
            auto d = prepared(version);
            d->legacyEffectsChanged(legacy);
            DoublerSettings s;
            const auto quiet = play(*d, s, 0.5, 0, 0.0f);
            for (size_t i = 0; i < quiet.l.size(); ++i)
                ASSERT_TRUE(quiet.l[i] == 0.0f && quiet.r[i] == 0.0f) << version << " " << i;

            // A fresh engine takes its first settings without a glide.
            auto fresh = prepared(version);
            fresh->legacyEffectsChanged(legacy);
            s.width = 0.0f;
            const auto mono = play(*fresh, s, 1.0, 700, 0.3f);
            for (size_t i = 0; i < mono.l.size(); ++i)
                ASSERT_NEAR(mono.l[i], mono.r[i], 1e-6f)
                    << "version " << version << ", legacy " << legacy << " at " << i;
        }
}

// Switched on again after it was left while a note rang, it starts from silence: the clear
// reaches the taps' smoothing as well as the delay lines.
TEST(Doubler, ClearedAfterANoteItPlaysNothingOfIt)
{
    for (const int version : { 1, 2 })
        for (const bool legacy : { false, true })
        {
            auto d = prepared(version);
            d->legacyEffectsChanged(legacy);
            DoublerSettings s;
            play(*d, s, 0.5, 330, 0.3f);
            d->clear();
            const auto after = play(*d, s, 0.2, 0, 0.0f);
            for (size_t i = 0; i < after.l.size(); ++i)
                ASSERT_TRUE(after.l[i] == 0.0f && after.r[i] == 0.0f)
                    << "version " << version << ", legacy " << legacy << " at " << i;
        }
}

TEST(Doubler, VersionTwoKeepsTheLowBandCentredWithItsTightLift)
{
    auto d = prepared(2);
    DoublerSettings s;
    const auto out = play(*d, s, 2.0, 40, 0.3f);
    // Below 160 Hz: the dry low band (a Linkwitz-Riley low side at 40 Hz) plus 1 dB, centred.
    const double lr4 = 20 * std::log10(1.0 / (1.0 + std::pow(40.0 / 160.0, 4.0)));
    const double lowAt40 = 20 * std::log10(0.3) + 1.0 + 2 * lr4;
    EXPECT_NEAR(levelDb(out.l, 40), lowAt40, 0.6);
    EXPECT_NEAR(levelDb(out.l, 40), levelDb(out.r, 40), 0.05);
}

TEST(Doubler, AVersionChangeDuringACrossfadeWaits)
{
    auto d = prepared(2);
    DoublerSettings s;
    play(*d, s, 0.05, 300, 0.2f);
    d->requestedVersion = 1;
    play(*d, s, 128.0 / rate, 300, 0.2f);
    EXPECT_EQ(d->activeVersion, 1);
    EXPECT_EQ(d->crossfadeTotal, int(0.02 * rate));
    d->requestedVersion = 2; // while the 20 ms crossfade runs
    play(*d, s, 128.0 / rate, 300, 0.2f);
    EXPECT_EQ(d->activeVersion, 1);
    play(*d, s, 0.03, 300, 0.2f);
    EXPECT_EQ(d->activeVersion, 2) << "taken once the first crossfade ended";
}

} // namespace
} // namespace virn
