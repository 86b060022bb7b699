// Where ZADA ZAZ's echo lands on the real processor's output, free and locked to the host's
// tempo: the echo comes the set time after the note at every rate and block size, including
// odd ones, and a time locked past the longest delay is held there.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn
{
namespace
{
using test::makeDryPrepared;
using test::setPlain;

// A host that reports a tempo while its transport stands.
struct TempoOnlyHead final : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// Plays a mono input, copied to both inputs, in blocks of `block`; the left output.
std::vector<float> playLeft(VirnProcessor& p, const std::vector<float>& input, int block)
{
    auto out = test::playMonoInput(p, input, block)[0];
    out.resize(input.size());
    return out;
}

// The lag in samples, to a fraction of a sample, at which `x` best matches itself from `from`
// on for `length` samples: the peak of the cross-correlation within `lo`..`hi`, refined by the
// parabola through it and its neighbours.
double echoLag(const std::vector<float>& x, int from, int length, int lo, int hi)
{
    std::vector<double> c;
    for (int lag = lo; lag <= hi; ++lag)
    {
        double s = 0.0;
        for (int i = from; i < from + length; ++i)
            s += double(x[size_t(i)]) * x[size_t(i + lag)];
        c.push_back(s);
    }
    const int k = int(std::max_element(c.begin(), c.end()) - c.begin());
    if (k == 0 || k == int(c.size()) - 1)
        return lo + k;
    const double a = c[size_t(k - 1)], b = c[size_t(k)], d = c[size_t(k + 1)];
    return lo + k + 0.5 * (a - d) / (a - 2.0 * b + d);
}

TEST(DelayEchoTime, TheEchoComesTheSetTimeAfterTheNoteAtEveryRateAndBlock)
{
    struct Case
    {
        const char* what;
        bool sync;
        float timeMs;
        int note;
        double expectMs; // beats x 60000 / BPM, held at 2400 ms
    };
    const double bpm = 97.0;
    const Case cases[] = {
        { "free 375 ms", false, 375.0f, 0, 375.0 },
        { "1/4T at 97 BPM", true, 0.0f, 5, (2.0 / 3.0) * 60000.0 / bpm },
        { "1/1 at 97 BPM, held at 2400 ms", true, 0.0f, 11, 2400.0 },
    };
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const int block : { 32, 97, 2048 })
        {
            auto p = makeDryPrepared(rate, block);
            TempoOnlyHead head;
            head.info.setBpm(bpm);
            p->setPlayHead(&head);
            for (const auto& [id, value] : { std::pair { "slOn", 0.0f },
                                             { "dbOn", 0.0f },
                                             { "eqOn", 0.0f },
                                             { "teqOn", 0.0f },
                                             { "pkOn", 0.0f },
                                             { "vlOn", 0.0f },
                                             { "tlOn", 1.0f },
                                             { "tlFb", 0.0f },
                                             { "tlMix", 1.0f },
                                             { "tlMod", 0.0f },
                                             { "tlPingPong", 0.0f },
                                             { "tlHiCut", 20000.0f },
                                             { "tlLoCut", 20.0f } })
                setPlain(*p, id, value);
            for (const Case& c : cases)
            {
                setPlain(*p, "tlSync", c.sync ? 1.0f : 0.0f);
                setPlain(*p, "tlNote", float(c.note));
                if (!c.sync)
                    setPlain(*p, "tlTime", c.timeMs);
                // Past the time change's crossfade and whatever the last case left ringing.
                playLeft(*p, std::vector<float>(size_t(2.6 * rate), 0.0f), block);

                // A 3 kHz burst of 64 samples under a sine window.
                const double expect = c.expectMs * 0.001 * rate;
                const int at = 1000, burst = 64;
                std::vector<float> in(size_t(at + expect + 0.1 * rate), 0.0f);
                for (int i = 0; i < burst; ++i)
                    in[size_t(at + i)] =
                        0.1f * float(std::sin(M_PI * i / burst) * std::sin(2.0 * M_PI * 3000.0 * i / rate));
                const auto out = playLeft(*p, in, block);
                const int window = 600;
                const double lag = echoLag(out, at - 200, window, int(expect) - 20, int(expect) + 20);
                EXPECT_NEAR(lag, expect, 0.05) << c.what << " at " << rate << " Hz, blocks of " << block;

                // The dry note at 0.6 with the mix at 1, the echo whole.
                double dry = 0.0, echo = 0.0;
                const int shift = int(std::lround(expect));
                for (int i = at - 200; i < at - 200 + window; ++i)
                {
                    dry += double(out[size_t(i)]) * out[size_t(i)];
                    echo += double(out[size_t(i + shift)]) * out[size_t(i + shift)];
                }
                if (std::fabs(expect - shift) < 1e-9)
                {
                    EXPECT_NEAR(std::sqrt(echo / dry), 1.0 / 0.6, 0.01) << c.what << " at " << rate << " Hz";
                }
            }
            p->setPlayHead(nullptr);
        }
}

} // namespace
} // namespace virn
