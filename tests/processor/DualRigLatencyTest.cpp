// The dual rig's latency through the real processor pair at the common host rates: the two
// chains come out in step however their latencies differ, and the host hears of the larger.
#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"

#include "processor/VirnProcessor.h"

#include <cmath>
#include <vector>

namespace virn
{
namespace
{
constexpr int block = 128;

// Plays `input` (mono, copied to both channels) and returns both output channels summed.
std::vector<float> play(VirnProcessor& p, const std::vector<float>& input)
{
    const auto out = test::playMonoInput(p, input, block);
    std::vector<float> sum(out[0].size());
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = out[0][i] + out[1][i];
    return sum;
}

// Where an impulse arrives: the first sample at half the size of the response's peak.
int arrival(const std::vector<float>& response)
{
    size_t peak = 0;
    for (size_t i = 0; i < response.size(); ++i)
        if (std::abs(response[i]) > std::abs(response[peak]))
            peak = i;
    size_t at = 0;
    while (std::abs(response[at]) < 0.5f * std::abs(response[peak]))
        ++at;
    return int(at);
}

struct DualImpulse
{
    int arrival = 0, reported = 0, ampLatencyA = 0, ampLatencyB = 0;
    int reportedAtPrepare = 0, reportedSingle = 0; // right after preparing; with one rig again
};

// Chain A with its amp switched off (no latency of its own), chain B on DAZU (its capture runs
// at 48 kHz, so other rates add the resampling), both centred, and the impulse heard through
// one of them: `heard` is the chain whose level stays at 0 dB, the other's is at -60 dB.
DualImpulse impulseThrough(double rate, bool chainBHeard, float bDelayMs = 0.0f)
{
    auto a = std::make_unique<VirnProcessor>(false);
    auto& b = *a->getChainB();
    for (auto* p : { a.get(), &b })
    {
        for (const auto& [id, value] :
             { std::pair<const char*, float> { "gateOn", 0.0f }, { "cabOn", 0.0f }, { "oversample", 0.0f } })
            p->parameters.getRawParameterValue(id)->store(value);
        test::neutraliseRigTrims(*p);
    }
    for (const auto& [id, value] : { std::pair<const char*, float> { "ampOn", 0.0f },
                                     { "dualOn", 1.0f },
                                     { "aPan", 0.0f },
                                     { "bPan", 0.0f },
                                     { "bDelay", bDelayMs },
                                     { chainBHeard ? "aLevel" : "bLevel", -60.0f } })
        a->parameters.getRawParameterValue(id)->store(value);
    b.parameters.getRawParameterValue("ampModel")->store(float(choiceIndex(AmpModel::dazu)));
    a->setPlayConfigDetails(2, 2, rate, block);
    a->prepareToPlay(rate, block);
    const int atPrepare = a->getLatencySamples();
    test::playUntilOpen(*a, block);
    // Past the glide of the alignment delay.
    play(*a, std::vector<float>(size_t(rate), 0.0f));
    std::vector<float> impulse(8192, 0.0f);
    impulse[0] = 0.05f;
    const auto response = play(*a, impulse);
    test::deliverAudioThreadWork(*a);
    DualImpulse result {
        arrival(response), a->getLatencySamples(), a->ampStage->ampLatency(), b.ampStage->ampLatency(), atPrepare, 0
    };
    a->parameters.getRawParameterValue("dualOn")->store(0.0f);
    // Chain A's alignment delay glides out (800 ms) before the host hears of the change.
    play(*a, std::vector<float>(size_t(rate), 0.0f));
    test::deliverAudioThreadWork(*a);
    result.reportedSingle = a->getLatencySamples();
    return result;
}
} // namespace

TEST(DualRigLatency, BothChainsArriveTogetherAndTheHostHearsTheLarger)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(testing::Message() << "at " << rate);
        const auto a = impulseThrough(rate, false), b = impulseThrough(rate, true);
        EXPECT_EQ(a.ampLatencyA, 0);
        const int larger = std::max(a.ampLatencyA, b.ampLatencyB);
        EXPECT_EQ(a.reported, larger);
        EXPECT_EQ(b.reported, larger);
        EXPECT_EQ(a.reportedAtPrepare, larger) << "hosts read the latency before the first block";
        EXPECT_EQ(a.reportedSingle, 0) << "back to chain A alone";
        // Chain A's amp is off: its impulse comes out where the host expects it, delayed to
        // chain B's latency. DAZU's own tone may move its impulse a little later.
        EXPECT_EQ(a.arrival, larger) << "chain A";
        EXPECT_GE(b.arrival, larger) << "chain B";
        EXPECT_LE(b.arrival - larger, int(0.0005 * rate) + 1) << "chain B";
        // B DELAY comes on top, in whole samples at every rate, and adds nothing to the latency.
        const auto late = impulseThrough(rate, true, 20.0f);
        EXPECT_EQ(late.arrival - b.arrival, int(0.02 * rate));
        EXPECT_EQ(late.reported, larger);
    }
}

} // namespace virn

namespace virn
{
// Prepared with the dual rig on, then switched to one rig before the first block: the host is
// told chain A's own latency again, although the two rigs never played together.
TEST(DualRigLatency, ARigSwitchedOffBeforeItPlayedTakesItsLatencyBack)
{
    constexpr double rate = 44100.0;
    auto a = std::make_unique<VirnProcessor>(false);
    a->parameters.getRawParameterValue("ampOn")->store(0.0f);
    a->parameters.getRawParameterValue("dualOn")->store(1.0f);
    a->getChainB()->parameters.getRawParameterValue("ampModel")->store(float(choiceIndex(AmpModel::dazu)));
    a->setPlayConfigDetails(2, 2, rate, block);
    a->prepareToPlay(rate, block);
    ASSERT_GT(a->getLatencySamples(), 0) << "chain B's DAZU resamples at this rate";
    a->parameters.getRawParameterValue("dualOn")->store(0.0f);
    play(*a, std::vector<float>(size_t(0.1 * rate), 0.0f));
    test::deliverAudioThreadWork(*a);
    EXPECT_EQ(a->getLatencySamples(), 0);
}
} // namespace virn

namespace virn
{
// Chain A is delayed to meet chain B while the rigs play together. Switching the dual rig off
// glides that delay out instead of jumping back by it, and switching it on again starts from
// silence in the rings, not from what they held when the rigs last played: a steady tone stays
// as smooth through every switch as it is between them (largest second difference of chain A's
// side, with chain B at -60 dB).
TEST(DualRigLatency, SwitchingTheDualRigOnAndOffDoesNotClick)
{
    constexpr double rate = 44100.0;
    auto a = std::make_unique<VirnProcessor>(false);
    auto& b = *a->getChainB();
    for (auto* p : { a.get(), &b })
    {
        p->parameters.getRawParameterValue("gateOn")->store(0.0f);
        p->parameters.getRawParameterValue("cabOn")->store(0.0f);
        test::neutraliseRigTrims(*p);
    }
    for (const auto& [id, value] :
         { std::pair<const char*, float> { "ampOn", 0.0f }, { "aPan", 0.0f }, { "bPan", 0.0f }, { "bLevel", -60.0f } })
        a->parameters.getRawParameterValue(id)->store(value);
    for (auto* id : { "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "dbOn" })
        a->parameters.getRawParameterValue(id)->store(0.0f);
    b.parameters.getRawParameterValue("ampModel")->store(float(choiceIndex(AmpModel::dazu)));
    a->setPlayConfigDetails(2, 2, rate, block);
    a->prepareToPlay(rate, block);
    test::playUntilOpen(*a, block);

    long t = 0;
    const auto tone = [&](double seconds) {
        std::vector<float> x(size_t(seconds * rate) / block * block); // whole blocks: no gaps
        for (auto& v : x)
            v = 0.2f * float(std::sin(2.0 * M_PI * 196.0 * double(t++) / rate));
        return play(*a, x);
    };
    const auto roughness = [](const std::vector<float>& y) {
        double most = 0.0;
        for (size_t i = 2; i < y.size(); ++i)
            most = std::max(most, double(std::abs(y[i] - 2.0f * y[i - 1] + y[i - 2])));
        return most;
    };
    tone(0.5);
    const double steady = roughness(tone(0.5));
    ASSERT_GT(steady, 0.0);
    for (const float dual : { 1.0f, 0.0f, 1.0f, 0.0f })
    {
        a->parameters.getRawParameterValue("dualOn")->store(dual);
        EXPECT_LT(roughness(tone(1.2)), 2.0 * steady) << "dual " << (dual > 0.5f ? "on" : "off");
    }
}
} // namespace virn

namespace virn
{
namespace
{
// A one-tap Linear capture at the given model rate: at another host rate it only adds the
// resampling's delay.
juce::File passCaptureAt(const juce::File& dir, double modelRate)
{
    auto file = dir.getChildFile("pass-" + juce::String(int(modelRate)) + ".nam");
    file.replaceWithText("{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 1, "
                         "\"bias\": false}, \"weights\": [1.0], \"sample_rate\": "
                         + juce::String(int(modelRate)) + ", \"metadata\": {}}");
    return file;
}
} // namespace

// Captures made at a rate far below the host's delay chain B by more than a thousand samples:
// here its amp and four capture pedals, all at 16 kHz, at a 96 kHz host. Chain A (its amp off)
// still comes out where the host expects it, in step with chain B.
TEST(DualRigLatency, ChainAWaitsForAChainBManyCapturesLate)
{
    constexpr double rate = 96000.0;
    test::CaptureFolder folder;
    const auto capture = passCaptureAt(folder.dir, 16000.0);
    auto a = std::make_unique<VirnProcessor>(false);
    auto& b = *a->getChainB();
    for (auto* p : { a.get(), &b })
    {
        for (const auto& [id, value] : { std::pair<const char*, float> { "gateOn", 0.0f },
                                         { "cabOn", 0.0f },
                                         { "oversample", 0.0f },
                                         { "puOn", 0.0f },
                                         { "ampOn", 0.0f } })
            p->parameters.getRawParameterValue(id)->store(value);
        test::neutraliseRigTrims(*p);
    }
    for (auto* id : { "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "dbOn" })
        a->parameters.getRawParameterValue(id)->store(0.0f);
    b.parameters.getRawParameterValue("ampOn")->store(1.0f);
    b.parameters.getRawParameterValue("ampModel")->store(float(choiceIndex(AmpModel::capture)));
    juce::String error;
    b.ampSlot.loadCapture(error, capture);
    ASSERT_TRUE(error.isEmpty()) << error;
    for (int k = 0; k < 4; ++k)
    {
        b.parameters.getRawParameterValue(("pcap" + juce::String(k + 1) + "On").toRawUTF8())->store(1.0f);
        ASSERT_TRUE(b.captures().loadPedalCapture(k, capture).isEmpty());
    }
    for (const auto& [id, value] :
         { std::pair<const char*, float> { "dualOn", 1.0f }, { "aPan", 0.0f }, { "bPan", 0.0f }, { "bLevel", -60.0f } })
        a->parameters.getRawParameterValue(id)->store(value);
    a->setPlayConfigDetails(2, 2, rate, block);
    a->prepareToPlay(rate, block);
    test::playUntilOpen(*a, block);
    play(*a, std::vector<float>(size_t(rate), 0.0f)); // past the glide of the alignment delay
    std::vector<float> impulse(size_t(0.05 * rate), 0.0f);
    impulse[0] = 0.05f;
    const auto response = play(*a, impulse);
    test::deliverAudioThreadWork(*a);
    const int reported = a->getLatencySamples();
    ASSERT_GT(reported, 1024) << "chain B's five captures";
    EXPECT_EQ(arrival(response), reported);
}
} // namespace virn

namespace virn
{
// Chain B rests while the rigs play apart, and starts again on a note already ringing: its first
// sample then meets the note in the middle of its wave, a step that its amp and cab ring with,
// and that comes out of it only after its own latency and B DELAY, when the 30 ms fade-in of the
// mix is well under way or over. Chain B heard alone (chain A at -60 dB): the first moments after DUAL MODE comes on
// are no rougher (largest second difference) than chain B's own steady sound, at the common host
// rates and odd block sizes.
TEST(DualRigLatency, ChainBComesInOnARingingNoteWithoutAClick)
{
    struct Host
    {
        double rate;
        int block;
        float bDelayMs;
    };
    for (const auto& [rate, hostBlock, bDelayMs] : { Host { 44100.0, 97, 0.0f }, Host { 48000.0, 128, 8.0f },
                                                     Host { 96000.0, 511, 20.0f }, Host { 44100.0, 64, 12.5f } })
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << hostBlock << ", B DELAY " << bDelayMs);
        auto a = std::make_unique<VirnProcessor>(false);
        auto& b = *a->getChainB();
        for (auto* p : { a.get(), &b })
        {
            p->parameters.getRawParameterValue("gateOn")->store(0.0f);
            test::neutraliseRigTrims(*p);
        }
        for (const auto& [id, value] : { std::pair<const char*, float> { "ampOn", 0.0f },
                                         { "aPan", 0.0f },
                                         { "bPan", 0.0f },
                                         { "aLevel", -60.0f },
                                         { "bDelay", bDelayMs } })
            a->parameters.getRawParameterValue(id)->store(value);
        for (auto* id : { "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "dbOn", "rtOn" })
            a->parameters.getRawParameterValue(id)->store(0.0f);
        b.parameters.getRawParameterValue("ampModel")->store(float(choiceIndex(AmpModel::dazu)));
        a->setPlayConfigDetails(2, 2, rate, hostBlock);
        a->prepareToPlay(rate, hostBlock);
        test::playUntilOpen(*a, hostBlock);

        long t = 0;
        const auto tone = [&](double seconds) {
            std::vector<float> x(size_t(seconds * rate) / size_t(hostBlock) * size_t(hostBlock));
            for (auto& v : x)
                v = 0.2f * float(std::sin(2.0 * M_PI * 196.0 * double(t++) / rate));
            const auto out = test::playMonoInput(*a, x, hostBlock);
            std::vector<float> sum(out[0].size());
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] = out[0][i] + out[1][i];
            return sum;
        };
        const auto roughness = [](const std::vector<float>& y, size_t from, size_t to) {
            double most = 0.0;
            for (size_t i = std::max<size_t>(from, 2); i < std::min(to, y.size()); ++i)
                most = std::max(most, double(std::abs(y[i] - 2.0f * y[i - 1] + y[i - 2])));
            return most;
        };
        tone(0.5);
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            a->parameters.getRawParameterValue("dualOn")->store(1.0f);
            const auto y = tone(1.2);
            const double start = roughness(y, 0, size_t(0.1 * rate));
            const double steady = roughness(y, size_t(0.6 * rate), size_t(1.1 * rate));
            ASSERT_GT(steady, 0.0);
            EXPECT_LT(start, 1.5 * steady) << "steady " << steady;
            a->parameters.getRawParameterValue("dualOn")->store(0.0f);
            tone(1.5); // past chain B's settling on silence
        }
    }
}
} // namespace virn
