// The transpose through the whole processor: while it runs, its read delay is part of the
// latency reported to the host, and the attack of a note comes out there.
#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"

#include "processor/VirnProcessor.h"

#include <cmath>

using namespace virn;

namespace
{
constexpr int block = 128;
constexpr double rate = 48000.0;

std::vector<float> play(VirnProcessor& p, const std::vector<float>& input)
{
    return test::playMonoInput(p, input, block)[0];
}
} // namespace

TEST(TransposeLatency, ReportedWhileTransposeRunsAndWhereTheAttackComesOut)
{
    auto p = std::make_unique<VirnProcessor>(false);
    for (const auto& [id, value] : { std::pair<const char*, float> { "ampOn", 0.0f },
                                     { "gateOn", 0.0f },
                                     { "cabOn", 0.0f },
                                     { "transpose", 0.0f } })
        p->parameters.getRawParameterValue(id)->store(value);
    test::neutraliseRigTrims(*p);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    test::playUntilOpen(*p, block);
    play(*p, std::vector<float>(size_t(rate / 2), 0.0f));
    test::deliverAudioThreadWork(*p);
    const int base = p->getLatencySamples();

    p->parameters.getRawParameterValue("transpose")->store(-12.0f);
    std::vector<float> x(size_t(rate), 0.0f);
    const size_t attack = size_t(0.5 * rate) + 17;
    for (size_t i = attack; i < x.size(); ++i)
    {
        const double t = double(i - attack) / rate;
        x[i] = float(0.3 * std::exp(-4.0 * t) * std::sin(2.0 * M_PI * 146.83 * t));
    }
    const auto y = play(*p, x);
    test::deliverAudioThreadWork(*p);
    const int reported = p->getLatencySamples();
    EXPECT_EQ(reported, base + 288) << "6 ms at 48 kHz";

    size_t out = attack;
    while (out < y.size() && std::abs(y[out]) < 0.01f)
        ++out;
    size_t in = attack;
    while (std::abs(x[in]) < 0.01f)
        ++in;
    // The octave-down grain starts 1 ms ahead of the detected attack and plays it at half speed.
    EXPECT_GE(double(out - in), double(reported) - 0.0005 * rate);
    EXPECT_LE(double(out - in), double(reported) + 0.0015 * rate);

    p->parameters.getRawParameterValue("transpose")->store(0.0f);
    play(*p, std::vector<float>(size_t(rate), 0.0f));
    test::deliverAudioThreadWork(*p);
    EXPECT_EQ(p->getLatencySamples(), base) << "an idle transpose adds nothing";
}
