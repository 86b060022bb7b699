#include "FakeCaptureModels.h"

#include "engines/capture/NamSlot.h"
#include "engines/capture/ResampleLatency.h"
#include "tests/support/AmpCaptureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using virn::NamSlot;

struct SlotAudio : ::testing::Test
{
    juce::TemporaryFile temp;
    juce::File dir;

    void SetUp() override
    {
        dir = temp.getFile().getSiblingFile("capture-audio-"
                                            + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        dir.createDirectory();
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File capture(const juce::String& name, const juce::String& config, double rate)
    {
        return fakes::writeScaleCapture(dir, name, config, "\"sample_rate\": " + juce::String(rate));
    }

    static void load(NamSlot& slot, const juce::File& file)
    {
        juce::String error;
        slot.loadCapture(error, file);
        ASSERT_TRUE(error.isEmpty()) << error;
        slot.tryTakeOver();
        ASSERT_NE(slot.active, nullptr);
    }
};

// The buffers follow the host block up to the largest piece a run takes, and the resampled
// path's run block is the piece at the model's rate.
TEST_F(SlotAudio, ResampledRunBlockBuffersAndLatency)
{
    struct Case
    {
        double host, model;
        int block;
        bool resampling;
        int piece, runBlock;
    };
    for (const Case c : { Case { 44100, 48000, 256, true, 256, 295 }, Case { 44100, 48000, 4096, true, 256, 295 },
                          Case { 96000, 48000, 256, true, 256, 144 }, Case { 48000, 48001, 512, false, 256, 256 },
                          Case { 48000, 48000.5, 64, false, 64, 64 }, Case { 48000, 48000, 8192, false, 256, 256 } })
    {
        SCOPED_TRACE(juce::String(c.host) + " " + juce::String(c.block));
        NamSlot slot;
        slot.prepare(c.host, c.block);
        load(slot, capture("rate.nam", "{}", c.model));
        const auto& m = *slot.active;
        EXPECT_EQ(m.resampling, c.resampling) << c.host << " " << c.model;
        EXPECT_EQ(m.pieceHostBlock, c.piece);
        EXPECT_EQ(m.preparedHostBlock, c.block);
        EXPECT_EQ(m.runBlock(), c.runBlock);
        EXPECT_EQ(m.outputCapacity, c.runBlock);
        if (c.resampling)
        {
            EXPECT_EQ(m.resampledIn.size(), static_cast<size_t>(c.runBlock));
            EXPECT_EQ(m.resampledOut.size(), static_cast<size_t>(c.piece + 32));
            EXPECT_EQ(m.fifo.size(), static_cast<size_t>(4 * c.piece + 256));
            EXPECT_EQ(m.fifoFill, 4);
            EXPECT_EQ(slot.latencySamples.load(),
                      virn::measureCaptureLatency(c.host, c.model, slot.active->oversamplingFactor));
            EXPECT_GT(slot.latencySamples.load(), 60);
        }
        else // the oversampler's filters alone
            EXPECT_EQ(slot.latencySamples.load(), virn::measureCaptureLatency(c.host, c.host, 4));
    }
}

// An identity capture at 48 kHz under a 44.1 and a 96 kHz host: the tones come back at their
// frequency and level, delayed by the reported latency plus the post-swap mute.
TEST_F(SlotAudio, TonesThroughTheResampledPathKeepFrequencyLevelAndReportedDelay)
{
    for (double host : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(host);
        NamSlot slot;
        slot.maxExtraInstances = 0; // the reported delay is that of the rate conversion
        const int block = 128;
        slot.prepare(host, block);
        load(slot, capture("identity.nam", "{}", 48000.0));
        ASSERT_TRUE(slot.active->resampling);
        const double tone = 1000.0;
        std::vector<float> in, out;
        std::vector<float> x(block);
        for (int b = 0; b < 400; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const double t = static_cast<double>(b * block + i) / host;
                // Two tones whose sum does not repeat within the lags searched.
                x[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * tone * t)
                                                               + 0.2 * std::sin(2.0 * M_PI * 1.437 * tone * t));
                in.push_back(x[static_cast<size_t>(i)]);
            }
            slot.process(x.data(), block, false);
            out.insert(out.end(), x.begin(), x.end());
        }
        // Best-matching delay of the output against the input.
        const int latency = slot.latencySamples.load();
        int bestLag = -1;
        double bestError = 1e30;
        for (int lag = 0; lag < 400; ++lag)
        {
            double e = 0.0;
            for (size_t i = 20000; i < 30000; ++i)
                e += std::pow(out[i] - in[i - static_cast<size_t>(lag)], 2.0);
            if (e < bestError)
            {
                bestError = e;
                bestLag = lag;
            }
        }
        EXPECT_NEAR(bestLag, latency, 1);
        double squares = 0.0, signal = 0.0;
        for (size_t i = 20000; i < 30000; ++i)
        {
            squares += static_cast<double>(out[i]) * out[i];
            signal += static_cast<double>(in[i]) * in[i];
        }
        EXPECT_NEAR(10.0 * std::log10(squares / signal), 0.0, 0.05);
        // Same frequencies: the input delayed by the whole-sample latency matches up to the
        // fraction of a sample that the latency rounds away.
        EXPECT_LT(bestError / signal, 2e-2);
    }
}

// Where an impulse's peak leaves the slot, counted from where it went in.
static int impulsePeak(NamSlot& slot, int block, int lead)
{
    std::vector<float> all(static_cast<size_t>(lead + 4096), 0.0f);
    all[static_cast<size_t>(lead)] = 0.5f;
    for (size_t start = 0; start < all.size(); start += static_cast<size_t>(block))
        slot.process(all.data() + start, static_cast<int>(std::min<size_t>(block, all.size() - start)), false);
    size_t peak = static_cast<size_t>(lead);
    for (size_t i = peak; i < all.size(); ++i)
        if (std::abs(all[i]) > std::abs(all[peak]))
            peak = i;
    return static_cast<int>(peak) - lead;
}

// An identity capture plays no sound of its own: whatever delays its impulse is the path around
// it, and a host compensating the reported latency must find the impulse there, with the model
// run directly, at 2x and at 4x, at the capture's rate and converted, in any block size, and
// after the oversampling changes while it plays.
TEST_F(SlotAudio, AnIdentityCapturesImpulsePeaksAtTheReportedLatency)
{
    struct Case
    {
        int extra, request, factor;
    };
    const Case cases[] = { { 0, 4, 0 }, { 1, 2, 2 }, { 3, 4, 4 }, { 3, 1, 0 } };
    for (const double host : { 48000.0, 44100.0, 88200.0, 96000.0, 192000.0 })
        for (const Case c : cases)
            for (const int block : { 64, 97 })
            {
                SCOPED_TRACE(testing::Message() << host << " Hz, factor " << c.factor << ", block " << block);
                NamSlot slot;
                slot.maxExtraInstances = c.extra;
                slot.modelOversampling = c.request;
                slot.prepare(host, block);
                load(slot, capture("identity.nam", "{}", 48000.0));
                ASSERT_EQ(slot.active->oversamplingFactor, c.factor);
                // Past the take-over's mute; the resampler places the impulse between its
                // taps, which moves the peak by up to a sample.
                const int lead = 8 * 384 + 1000;
                const int tolerance = host == 48000.0 ? 0 : 1;
                EXPECT_NEAR(impulsePeak(slot, block, lead), slot.latencySamples.load(), tolerance);
                if (c.factor != 0)
                {
                    // The oversampler's filters hold an impulse between 3.5 and 5.5 samples at
                    // the capture's rate, whatever the host's.
                    const double extra =
                        (slot.latencySamples.load() - virn::measureResampleLatency(host, 48000.0)) * 48000.0 / host;
                    EXPECT_GE(extra, 3.5 - tolerance);
                    EXPECT_LE(extra, 5.5 + tolerance);
                }

                // Another oversampling, taken in a swap block while the capture plays.
                slot.modelOversampling = c.factor == 0 ? 4 : 1;
                slot.modelOversamplingChanged = true;
                std::vector<float> x(static_cast<size_t>(block), 0.0f);
                slot.process(x.data(), block, true);
                EXPECT_NEAR(impulsePeak(slot, block, 2000), slot.latencySamples.load(), tolerance);
            }
}

TEST_F(SlotAudio, DirectPathMutesTheFirst384SamplesAfterASwap)
{
    NamSlot slot;
    slot.maxExtraInstances = 0;
    slot.prepare(48000.0, 256);
    juce::String error;
    slot.loadCapture(error, capture("gain2.nam", "{\"gain\": 2}", 48000.0));
    std::vector<float> x(256, 0.25f), all;
    for (int b = 0; b < 3; ++b)
    {
        std::fill(x.begin(), x.end(), 0.25f);
        slot.process(x.data(), 256, true);
        all.insert(all.end(), x.begin(), x.end());
    }
    for (int i = 0; i < 384; ++i)
        ASSERT_EQ(all[static_cast<size_t>(i)], 0.0f) << i;
    // The blocker starts from rest on the last muted input: a constant input stays at 0
    // until it moves, and a step then passes with the blocker's gain.
    EXPECT_EQ(all[384], 0.0f);
    slot.process(x.data(), 0, true);
    std::vector<float> step(256, 0.75f);
    slot.process(step.data(), 256, true);
    EXPECT_NEAR(step[0], 2.0f * (0.75f - 0.25f), 1e-6f);
    EXPECT_NEAR(step[1], 1.0f * slot.active->dcCoeff, 1e-6f);
}

TEST_F(SlotAudio, OversamplingFollowsTheRequestOnlyInSwapBlocks)
{
    struct Case
    {
        int extra, request, factor;
    };
    for (const Case c : { Case { 2, 4, 2 }, Case { 3, 4, 4 }, Case { 3, 1, 0 }, Case { 1, 4, 2 }, Case { 0, 4, 0 },
                          Case { 3, 2, 2 }, Case { 3, 3, 2 } })
    {
        NamSlot slot;
        slot.maxExtraInstances = c.extra;
        slot.modelOversampling = c.request;
        slot.prepare(48000.0, 64);
        load(slot, capture("osx.nam", "{}", 48000.0));
        EXPECT_EQ(slot.active->oversamplingFactor, c.factor) << c.extra << " " << c.request;
        EXPECT_EQ(slot.active->stage4x.history.empty(), c.extra < 3);
    }

    NamSlot slot;
    slot.prepare(48000.0, 64);
    load(slot, capture("osx.nam", "{}", 48000.0));
    std::vector<float> x(64, 0.1f);
    slot.modelOversampling = 1;
    slot.modelOversamplingChanged = true;
    slot.process(x.data(), 64, false);
    EXPECT_EQ(slot.active->oversamplingFactor, 4);
    EXPECT_TRUE(slot.modelOversamplingActive);
    slot.process(x.data(), 64, true);
    EXPECT_EQ(slot.active->oversamplingFactor, 0);
    EXPECT_FALSE(slot.modelOversamplingActive);
}

// Blocks above the prepared size are run in pieces that fit: the result equals feeding the
// same samples in prepared-size blocks, on the direct, oversampled and resampled paths.
TEST_F(SlotAudio, OversizedBlocksRunInPreparedPieces)
{
    struct Case
    {
        double host, model;
        int extra;
    };
    for (const Case c : { Case { 48000, 48000, 0 }, Case { 48000, 48000, 3 }, Case { 44100, 48000, 0 } })
    {
        SCOPED_TRACE(c.host + c.extra);
        NamSlot big, small;
        for (auto* s : { &big, &small })
        {
            s->maxExtraInstances = c.extra;
            s->prepare(c.host, 64);
            load(*s, capture("split.nam", "{\"gain\": 1.5}", c.model));
        }
        std::vector<float> a(1000), b(1000);
        for (int i = 0; i < 1000; ++i)
            a[static_cast<size_t>(i)] = b[static_cast<size_t>(i)] = static_cast<float>(std::sin(i * 0.05));
        big.process(a.data(), 1000, false);
        for (int start = 0; start < 1000; start += 64)
            small.process(b.data() + start, std::min(64, 1000 - start), false);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)]) << i;
        EXPECT_NE(a[999], static_cast<float>(std::sin(999 * 0.05))); // the model did run
    }
}

// A real capture (our own 16/8 network, on the fast path, at four times the rate) under a host
// that announces blocks of 4096 and plays them runs in pieces of the largest piece, and plays
// sample for sample as under a host of blocks that size, direct and resampled; its buffers stay
// those of the piece.
TEST_F(SlotAudio, LargeHostBlocksPlayARealCaptureInPieces)
{
    const juce::File file(juce::String(VIRN_SOURCE_DIR)
                          + "/assets/content/captures/Green Mini Overdrive 5-5-5 (VIRN original, CC0).nam");
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    constexpr int piece = virn::CaptureModel::largestPiece;
    for (const double host : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE(host);
        NamSlot big, small;
        big.prepare(host, 4096);
        small.prepare(host, piece);
        load(big, file);
        load(small, file);
        ASSERT_EQ(big.active->oversamplingFactor, 4);
        EXPECT_EQ(big.active->pieceHostBlock, piece);
        EXPECT_EQ(big.active->runBlock(), small.active->runBlock());
        for (const auto& phase : big.active->phaseIn)
            EXPECT_EQ(phase.size(), static_cast<size_t>(big.active->runBlock()));
        const int length = 3 * 4096;
        std::vector<float> a(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            a[static_cast<size_t>(i)] =
                static_cast<float>(0.3 * std::sin(i * 2.0 * M_PI * 196.0 / host) * std::exp(-1e-4 * (i % 4096)));
        auto b = a;
        for (int start = 0; start < length; start += 4096)
            big.process(a.data() + start, 4096, true);
        for (int start = 0; start < length; start += piece)
            small.process(b.data() + start, piece, true);
        double energy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)]) << i;
            energy += static_cast<double>(a[static_cast<size_t>(i)]) * a[static_cast<size_t>(i)];
        }
        EXPECT_GT(energy, 1.0); // the capture played, past its post-swap mute
    }
}

TEST_F(SlotAudio, PreparationLimitsAndInputLowPass)
{
    NamSlot slot;
    slot.prepare(48000.0, 16);
    EXPECT_EQ(slot.maxBlock.load(), 32);
    slot.prepare(48000.0, 33);
    EXPECT_EQ(slot.maxBlock.load(), 33);
    for (const char* value : { "0", "-500", "abc", "nan", "21600", "30000" })
    {
        setenv("VIRN_PRELP", value, 1);
        slot.prepare(48000.0, 64);
        EXPECT_FALSE(slot.preLowPassOn) << value;
    }
    setenv("VIRN_PRELP", "8000", 1);
    slot.prepare(48000.0, 64);
    EXPECT_TRUE(slot.preLowPassOn);
    unsetenv("VIRN_PRELP");
    slot.prepare(48000.0, 64);
    EXPECT_FALSE(slot.preLowPassOn);
}

// A capture installed while the host re-prepares the slot is the one that plays afterwards.
TEST_F(SlotAudio, InstallDuringPreparationWins)
{
    NamSlot slot;
    slot.maxExtraInstances = 0;
    slot.prepare(48000.0, 64);
    load(slot, capture("old.nam", "{\"gain\": 1}", 48000.0));
    const int before = fakes::liveModels;
    std::thread preparer([&] {
        for (int i = 0; i < 20; ++i)
            slot.prepare(i % 2 ? 44100.0 : 48000.0, 64);
    });
    juce::String error;
    slot.loadCapture(error, capture("new.nam", "{\"gain\": 3}", 48000.0));
    preparer.join();
    slot.tryTakeOver();
    ASSERT_NE(slot.active, nullptr);
    EXPECT_EQ(static_cast<fakes::ScaleModel*>(slot.active->dsp.get())->gain, 3.0f);
    slot.freeRetired();
    EXPECT_EQ(fakes::liveModels, before); // the old one is gone, the new one took its place
}

} // namespace

namespace
{
// A phrase with the silences a player leaves: plucked notes, then exact zeros for a second, twice,
// then notes again, in host blocks of 128.
std::vector<float> phraseWithRests(double rate)
{
    const int note = int(0.25 * rate), rest = int(rate);
    std::vector<float> x;
    for (int part = 0; part < 5; ++part)
    {
        const bool playing = part % 2 == 0;
        for (int i = 0; i < (playing ? note : rest); ++i)
            x.push_back(playing ? float(0.3 * std::exp(-8.0 * i / rate) * std::sin(2.0 * M_PI * 146.8 * i / rate))
                                : 0.0f);
    }
    x.resize((x.size() + 127) / 128 * 128, 0.0f);
    return x;
}

// Plays the phrase through both slots in host blocks of 128: the same samples to the last bit, and
// the capture heard.
void expectTheSameSamples(NamSlot& first, NamSlot& second, const std::vector<float>& phrase)
{
    auto a = phrase;
    auto b = phrase;
    for (size_t start = 0; start < a.size(); start += 128)
    {
        first.process(a.data() + start, 128, true);
        second.process(b.data() + start, 128, true);
    }
    double energy = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(a[i], b[i]) << "sample " << i;
        energy += double(a[i]) * a[i];
    }
    EXPECT_GT(energy, 1e-3) << "the capture played";
}
} // namespace

// Silence lets the models rest once they have settled on it; what the slot plays is the same to
// the last bit as when they run through it, in the rests and after them: directly, in four
// oversampled phases and through the rate converters, for the network shapes the program ships
// and a real capture of another maker.
TEST_F(SlotAudio, ModelsRestOnSilenceAndPlayTheSameSamples)
{
    const juce::String captures = juce::String(VIRN_SOURCE_DIR) + "/assets/content/captures/";
    std::vector<juce::File> files { juce::File(captures + "Green Mini Overdrive 5-5-5 (VIRN original, CC0).nam"),
                                    juce::File(captures + "Twin Style Breakup Gain 6 (VIRN original, CC0).nam"),
                                    juce::File(captures + "British 15W Top Boost Crunch (VIRN original, CC0).nam") };
    const auto real = virn::test::realTestCapture();
    if (real.existsAsFile())
        files.push_back(real);
    else
        std::printf("the real-world capture is missing (%s): not played\n", real.getFullPathName().toRawUTF8());
    files.push_back(virn::test::writeLinearCapture(dir, "linear.nam", { 0.5f, 0.25f, -0.1f }));
    struct Road
    {
        double rate;
        int oversampling;
    };
    for (const auto& file : files)
        for (const Road road : { Road { 48000.0, 4 }, Road { 48000.0, 1 }, Road { 44100.0, 4 } })
        {
            SCOPED_TRACE(file.getFileName() + " at " + juce::String(road.rate) + " Hz, oversampling request "
                         + juce::String(road.oversampling));
            NamSlot resting, running;
            for (auto* slot : { &resting, &running })
            {
                slot->modelOversampling = road.oversampling;
                slot->prepare(road.rate, 128);
                load(*slot, file);
            }
            // The reference never rests: it has no bound on its models' memory.
            running.active->modelsSettleAfter = -1;
            expectTheSameSamples(resting, running, phraseWithRests(road.rate));
            EXPECT_EQ(running.active->framesRested, 0);
            // The models settle within a few hundred milliseconds of each second of silence.
            const double rested = double(resting.active->framesRested) / resting.active->preparedRunRate;
            EXPECT_GT(rested, 1.0) << "seconds rested of two of silence";
        }
}

// A host's preparation fits the slot's capture to the rate and block again. One the model is
// already fitted to, with nothing played since, is left as it is; one it has played through
// starts over. Either way the slot then plays what a slot fitted only once to that rate and
// block plays, to the last bit.
TEST_F(SlotAudio, ASecondFitPlaysAsTheOnlyOne)
{
    const juce::File file(juce::String(VIRN_SOURCE_DIR)
                          + "/assets/content/captures/Twin Style Breakup Gain 6 (VIRN original, CC0).nam");
    const auto phrase = phraseWithRests(48000.0);
    struct Case
    {
        const char* name;
        int firstBlock;
        bool playedBetween;
        int secondBlock;
    };
    for (const Case c :
         { Case { "same piece, nothing played", 512, false, 1024 }, Case { "same block, played", 1024, true, 1024 },
           Case { "same piece, played", 512, true, 1024 }, Case { "another piece, nothing played", 128, false, 1024 } })
    {
        SCOPED_TRACE(c.name);
        NamSlot once, twice;
        once.prepare(48000.0, c.secondBlock);
        load(once, file);
        twice.prepare(48000.0, c.firstBlock);
        load(twice, file);
        if (c.playedBetween)
        {
            auto x = phrase;
            for (size_t start = 0; start < x.size() / 2; start += 128)
                twice.process(x.data() + start, 128, true);
        }
        twice.prepare(48000.0, c.secondBlock);
        ASSERT_NE(twice.active, nullptr);
        expectTheSameSamples(once, twice, phrase);
    }
}
