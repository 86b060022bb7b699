// Every amp choice through the whole processor at the common host rates: a phrase comes out
// finite and audible, and the latency reported to the host is where an impulse comes out.
#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/TestWalk.h"

#include "processor/VirnProcessor.h"

#include <cmath>
#include <cstdlib>
#include <optional>

using namespace virn;

namespace
{
constexpr int block = 128;

// With `capture`, that file is loaded as the CAPTURE amp's capture before the chain is prepared.
std::unique_ptr<VirnProcessor> preparedWithAmp(double rate, float model, float oversample,
                                               const juce::File& capture = {})
{
    auto p = std::make_unique<VirnProcessor>(false);
    if (capture != juce::File())
    {
        juce::String error, result;
        p->ampSlot.loadCapture(error, capture);
        p->captures().onAmpCaptureLoaded(result, capture, error, true);
        EXPECT_TRUE(result.isEmpty()) << result;
    }
    for (const auto& [id, value] : { std::pair<const char*, float> { "ampModel", model },
                                     { "oversample", oversample },
                                     { "ampGain", 1.0f },
                                     { "gateOn", 0.0f },
                                     { "cabOn", 0.0f } })
        p->parameters.getRawParameterValue(id)->store(value);
    test::neutraliseRigTrims(*p);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    test::playUntilOpen(*p, block);
    return p;
}

// Plays `input` (mono, copied to both channels) and returns channel 0.
std::vector<float> play(VirnProcessor& p, const std::vector<float>& input)
{
    return test::playMonoInput(p, input, block)[0];
}

// A few plucked notes: decaying tones with their overtones.
std::vector<float> phrase(double rate)
{
    std::vector<float> x((size_t)(0.6 * rate), 0.0f);
    const double notes[] { 82.4, 110.0, 146.8 };
    for (int n = 0; n < 3; ++n)
        for (size_t i = (size_t)(n * 0.2 * rate); i < x.size(); ++i)
        {
            const double t = (double)i / rate - n * 0.2;
            for (int h = 1; h <= 4; ++h)
                x[i] += (float)(0.2 / h * std::exp(-6.0 * t) * std::sin(2 * M_PI * notes[n] * h * t));
        }
    return x;
}

// Where an impulse arrives, against the latency reported to the host, in seconds.
struct ImpulseOffset
{
    double seconds = 0.0;
    bool playsCapture = false;
};

// The phrase comes out finite and audible.
void expectThePhrasePlays(VirnProcessor& p, double rate)
{
    const auto out = play(p, phrase(rate));
    double energy = 0.0;
    for (const float v : out)
    {
        ASSERT_TRUE(std::isfinite(v));
        energy += (double)v * v;
    }
    EXPECT_GT(std::sqrt(energy / (double)out.size()), 1e-3);
}

struct ImpulseAndLatency
{
    int peak = 0, arrival = 0, reported = 0;
};

// After the phrase has died away: where an impulse's peak comes out, where it arrives (the first
// sample at half the peak's size), and the latency the host reads. A high-gain amp rings, its
// lobes near the same size, so which one is the peak can change with the rate; its arrival does not.
ImpulseAndLatency playAnImpulse(VirnProcessor& p, double rate)
{
    play(p, std::vector<float>((size_t)rate, 0.0f));
    std::vector<float> impulse(8192, 0.0f);
    impulse[0] = 0.05f;
    const auto response = play(p, impulse);
    size_t peak = 0;
    for (size_t i = 0; i < response.size(); ++i)
        if (std::abs(response[i]) > std::abs(response[peak]))
            peak = i;
    size_t arrival = 0;
    while (std::abs(response[arrival]) < 0.5f * std::abs(response[peak]))
        ++arrival;
    test::deliverAudioThreadWork(p);
    const int reported = p.getLatencySamples();
    EXPECT_EQ(reported, p.ampStage->ampLatency());
    return { (int)peak, (int)arrival, reported };
}

ImpulseOffset playAndFindTheImpulse(double rate, float model, float oversample)
{
    auto p = preparedWithAmp(rate, model, oversample);
    expectThePhrasePlays(*p, rate);
    const auto impulse = playAnImpulse(*p, rate);
    const int amp = (int)model;
    const int slot = amp <= 2 ? amp : (amp == choiceIndex(AmpModel::virivuBx) ? 3 : -1);
    return { double(impulse.arrival - impulse.reported) / rate,
             slot >= 0 && p->builtinAmpSlots[slot].hasCapture.load() };
}
} // namespace

TEST(AmpLatency, EveryAmpChoicePlaysAndReportsWhereTheImpulseComesOut)
{
    struct Case
    {
        float model, oversample;
    };
    const Case cases[] = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 1 }, { 2, 1 }, { 2, 2 }, { 4, 1 }, { 3, 1 } };
    // A family walk still plays every amp and every oversampling, at the capture rate and at a
    // converted one.
    for (const auto& c : test::walk(
             cases, [](const Case& k) { return k.model; }, [](const Case& k) { return k.oversample; }))
    {
        std::optional<double> atTheCaptureRate;
        for (const double rate : test::walk({ 48000.0, 44100.0, 96000.0 }, test::atCaptureRate))
        {
            SCOPED_TRACE(testing::Message() << "amp " << c.model << " oversample " << c.oversample << " at " << rate);
            const auto offset = playAndFindTheImpulse(rate, c.model, c.oversample);
            // The amp's own filters move the impulse beyond the delay, never before it:
            // that is the amp's tone, not a delay to compensate. The voicing model's
            // (ZOZEROZOVO's 220 Hz high-pass and 5 kHz low-passes the most) stay within a tenth
            // of a millisecond; a capture carries the tone of the circuit it learnt, later still.
            // (A capture resampled to another rate may arrive a sample early: the resampling's
            // delay is reported in whole samples.)
            EXPECT_GE(offset.seconds, offset.playsCapture && rate != 48000.0 ? -1.0 / rate : 0.0);
            EXPECT_LE(offset.seconds, (offset.playsCapture ? 0.0005 : 0.00015) + 0.5 / rate);
            // The tone is the same at every rate, so whatever resampling a rate adds is reported.
            if (!atTheCaptureRate)
                atTheCaptureRate = offset.seconds;
            else
                EXPECT_NEAR(offset.seconds, *atTheCaptureRate, 0.00005 + 1.0 / rate);
        }
    }
}

namespace
{
// A complete set of small linear captures for the first ROVAVURAD channel the build leaves
// empty, in a folder the loader reads; none once the build embeds every channel.
struct RovavuradFolder
{
    test::CaptureFolder folder;
    const int played = test::rovavuradChannelToPlay();
    const bool linear = !rovavuradModelsEmbedded(played);
    RovavuradFolder()
    {
        if (!linear)
            return;
        test::writeLinearRovavuradChannel(folder.dir, played, { 0.0f, 0.6f, 0.1f });
        setenv("VIRN_ROVAVURAD_MODELS", folder.dir.getFullPathName().toRawUTF8(), 1);
    }
    ~RovavuradFolder() { unsetenv("VIRN_ROVAVURAD_MODELS"); }
    int extraModels() const { return linear ? 5 : 0; }
};
} // namespace

// ROVAVURAD through the whole processor, with its models from the loader and, before any model
// is loaded, with the amp "ampModel" chooses playing meanwhile: audible, finite, and the reported latency where the
// impulse comes out (the captures run at 48 kHz, so other rates add their resampling).
TEST(AmpLatency, RovavuradPlaysAndReportsWhereTheImpulseComesOut)
{
    RovavuradFolder models;
    const auto choice = test::rovavuradChoiceFor(models.played);
    for (const double rate : test::walk({ 44100.0, 48000.0, 96000.0 }, test::atCaptureRate))
        for (const bool withModels : { false, true })
        {
            SCOPED_TRACE(testing::Message() << (withModels ? "models" : "waiting") << " at " << rate);
            auto p = preparedWithAmp(rate, 0.0f, 0.0f);
            p->parameters.getRawParameterValue("anOn")->store(1.0f);
            p->parameters.getRawParameterValue("anChannel")->store((float)choice.anChannel);
            p->parameters.getRawParameterValue("anVoicing")->store((float)choice.anVoicing);
            if (withModels)
            {
                p->rovavurad().startRovavuradLoad();
                const auto until = juce::Time::getMillisecondCounter() + test::rovavuradLoadTimeoutMs();
                while (test::probe(*p).rovavuradLoadState().load() != RovavuradLoader::LoadState::done
                       && juce::Time::getMillisecondCounter() < until)
                    juce::Thread::sleep(5);
                ASSERT_EQ(test::probe(*p).rovavuradModelCount().load(),
                          test::embeddedRovavurad().models + models.extraModels());
            }
            expectThePhrasePlays(*p, rate);
            EXPECT_EQ(p->ampStage->rovavuradInForce() == models.played, withModels);
            EXPECT_EQ(p->ampStage->rovavuradInForce() >= 0, withModels);
            const auto [peak, arrival, reported] = playAnImpulse(*p, rate);
            EXPECT_GE(arrival, reported);
            if (withModels && rate != 48000.0)
            {
                EXPECT_GT(reported, 0);
            }
            // The amp played meanwhile and the linear captures put the peak where the latency says (their tap
            // sits one sample late; the amp's filters move it a little); a trained model's peak
            // may come anywhere after its arrival.
            if (!withModels || models.linear)
            {
                EXPECT_GE(peak, reported);
                EXPECT_LE((double)peak, (double)reported + 1 + 0.00015 * rate);
            }
        }
}

// A capture pedal that is on delays the chain from the first block: the latency the host reads
// right after prepare already holds it, at the prepared rate.
TEST(AmpLatency, CapturePedalsCountFromPrepare)
{
    test::CaptureFolder folder;
    const auto pedal = test::writeLinearCapture(folder.dir, "pedal.nam", { 0.5f });
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        VirnProcessor p(false);
        p.parameters.getRawParameterValue("pcap2On")->store(1.0f);
        p.parameters.getRawParameterValue("ampModel")->store(0.0f);
        p.parameters.getRawParameterValue("oversample")->store(0.0f);
        ASSERT_TRUE(p.captures().loadPedalCapture(1, pedal).isEmpty());
        p.setPlayConfigDetails(2, 2, rate, block);
        p.prepareToPlay(rate, block);
        const int pedalLatency = p.pedalSlots[1].upcomingLatency();
        EXPECT_GT(pedalLatency, 0);
        const int before = p.getLatencySamples();

        p.parameters.getRawParameterValue("pcap2On")->store(0.0f);
        p.prepareToPlay(rate, block);
        EXPECT_EQ(before - p.getLatencySamples(), pedalLatency);
    }
}

// An identity capture as the CAPTURE amp plays no sound of its own: the host, compensating the
// latency it reads, finds the impulse's peak there, with the capture run directly, at 2x and
// at 4x, at the capture's rate and converted, also after the oversampling changes while it plays.
TEST(AmpLatency, AnIdentityCaptureAmpPeaksWhereTheHostCompensates)
{
    test::CaptureFolder folder;
    const auto identity = test::writeLinearCapture(folder.dir, "identity.nam", { 1.0f });
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        auto p = preparedWithAmp(rate, 3.0f, 0.0f, identity);
        ASSERT_EQ(p->ampStage->ampModelInForce(), 3);
        // The choice steps Off, 2x, 4x; with it off the capture still runs at 2x.
        for (const float choice : { 0.0f, 1.0f, 2.0f, 0.0f })
        {
            SCOPED_TRACE(testing::Message() << "oversample " << choice << " at " << rate);
            p->parameters.getParameter("oversample")->setValueNotifyingHost(choice / 2.0f);
            p->applyParamsToDsp();
            // The chain fades out to take the change and opens again.
            play(*p, std::vector<float>((size_t)(0.2 * rate), 0.0f));
            test::playUntilOpen(*p, block);
            ASSERT_EQ(p->ampSlot.active->oversamplingFactor, choice > 0.0f ? 4 : 2);
            const auto [peak, arrival, reported] = playAnImpulse(*p, rate);
            EXPECT_EQ(reported, p->ampSlot.latencySamples.load());
            // The resampler places the impulse between its taps, which moves the peak by a sample.
            EXPECT_NEAR(peak, reported, rate == 48000.0 ? 0 : 1);
        }
    }
}
