// A DAW or the standalone's audio settings move the device rate or block size while a rig is
// loaded and has played: afterwards the rig has to sound as a new instance prepared at that
// rate and block plays it, with nothing left over from before.
#include "ProcessorTestSupport.h"
#include "rig/FactoryRigLookup.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TestWalk.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace virn;
using namespace virn::test;

namespace
{
struct Setting
{
    double rate;
    int block;                  // announced to prepare
    std::vector<int> played {}; // the blocks the host then sends, in turn; the announced one when empty
};

// Plays a mono input on both channels in blocks that follow the pattern (blocks of 0 samples
// included); the output channels as played.
std::vector<std::vector<float>> playInBlocks(VirnProcessor& p, const std::vector<float>& input,
                                             std::vector<int> pattern, long* allocations = nullptr)
{
    juce::AudioBuffer<float> buffer(2, *std::max_element(pattern.begin(), pattern.end()) + 1);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> out(2);
    size_t at = 0;
    for (size_t k = 0; at < input.size(); ++k)
    {
        const int n = int(std::min<size_t>(size_t(pattern[k % pattern.size()]), input.size() - at));
        buffer.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, input[at + size_t(i)]);
        {
            const long before = test::countedAllocations.load();
            {
                const test::CountAllocations counting;
                p.processBlock(buffer, midi);
            }
            if (allocations != nullptr)
                *allocations += test::countedAllocations.load() - before;
        }
        for (int ch = 0; ch < 2; ++ch)
            out[size_t(ch)].insert(out[size_t(ch)].end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
        at += size_t(n);
    }
    return out;
}

double rmsOf(const std::vector<float>& x, size_t from, size_t to)
{
    to = std::min(to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

double db(double v) { return 20.0 * std::log10(v + 1e-12); }

// Level in three bands (below 300 Hz, 300 Hz to 3 kHz, above 3 kHz), split with one-pole
// filters, so that a stage left at an old rate shows as a tilt.
std::array<double, 3> bandLevels(const std::vector<float>& x, size_t from, size_t to, double rate)
{
    const double lowA = std::exp(-2.0 * juce::MathConstants<double>::pi * 300.0 / rate);
    const double highA = std::exp(-2.0 * juce::MathConstants<double>::pi * 3000.0 / rate);
    double low = 0.0, belowHigh = 0.0;
    std::array<double, 3> sums {};
    for (size_t i = 0; i < std::min(to, x.size()); ++i)
    {
        low = (1.0 - lowA) * x[i] + lowA * low;
        belowHigh = (1.0 - highA) * x[i] + highA * belowHigh;
        if (i < from)
            continue;
        const double parts[3] = { low, belowHigh - low, x[i] - belowHigh };
        for (int b = 0; b < 3; ++b)
            sums[size_t(b)] += parts[b] * parts[b];
    }
    for (auto& s : sums)
        s = db(std::sqrt(s / double(to - from)));
    return sums;
}

// The lag (within +-maxLag) at which b lines up best with a.
int bestLag(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to, int maxLag)
{
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            const long j = long(i) + lag;
            if (j >= 0 && size_t(j) < b.size())
                sum += double(a[i]) * b[size_t(j)];
        }
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// A short cabinet response of the player's own, at 44.1 kHz so that every rate resamples it.
juce::File writeUserCabIr(const juce::File& dir)
{
    const auto file = dir.getChildFile("my cab.wav");
    const double rate = 44100.0;
    juce::AudioBuffer<float> ir(1, 2048);
    juce::Random random(7);
    double low = 0.0;
    for (int i = 0; i < ir.getNumSamples(); ++i)
    {
        low = 0.6 * low + 0.4 * (random.nextFloat() * 2.0 - 1.0);
        ir.setSample(0, i, float(low * std::exp(-double(i) / (0.004 * rate))));
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
    return file;
}

struct RigCase
{
    const char* name;
    // "" or "ir" (a user cab IR on mic 1), "pedal" (the shared capture as pedal 2) or "rovavurad"
    // (the amp family's models, as the loader finds them); " dry" after it takes the reverb out.
    const char* extra;
    // The reverb's line modulation runs on through a preparation, so a rig with reverb only
    // matches a new instance in level, spectrum and timing, not sample for sample.
    bool sameSamples;
};

void loadCase(VirnProcessor& p, const RigCase& c, const juce::File& dir)
{
    ASSERT_EQ(p.rigs().loadFactoryRig(findFactoryRigIndex(c.name)), "") << c.name;
    ASSERT_TRUE(waitForRigFiles(p));
    const juce::String extra(c.extra);
    if (extra.endsWith(" dry"))
        setPlain(p, "slOn", 0.0f);
    if (extra.startsWith("ir"))
    {
        juce::String error;
        p.cabinets().loadCabIr(error, 0, writeUserCabIr(dir));
        ASSERT_TRUE(error.isEmpty()) << error;
    }
    else if (extra == "rovavurad")
    {
        const auto choice = rovavuradChoiceFor(rovavuradChannelToPlay());
        setPlain(p, "anOn", 1.0f);
        setPlain(p, "anChannel", float(choice.anChannel));
        setPlain(p, "anVoicing", float(choice.anVoicing));
        p.rovavurad().startRovavuradLoad();
        ASSERT_TRUE(pumpUntil([&p] { return probe(p).rovavuradLoadState().load() == RovavuradLoader::LoadState::done; },
                              rovavuradLoadTimeoutMs()));
    }
    else if (extra.startsWith("pedal"))
    {
        const auto capture = juce::File("/work/shared/testdata/captures/pantheon-od1-bal-up-a1.nam");
        ASSERT_TRUE(p.captures().loadPedalCapture(1, capture).isEmpty());
        setPlain(p, "pcap2On", 1.0f);
    }
    pumpMessages(50);
}

// Silence, the notes, then the tails: what the host hears from the first block after preparing.
std::vector<float> session(double rate)
{
    std::vector<float> x(size_t(rate * 0.5), 0.0f);
    const auto notes = harmonicNotePhrase(rate, 0.5, 1.8);
    x.insert(x.end(), notes.begin(), notes.end());
    x.resize(x.size() + size_t(rate * 1.0), 0.0f);
    return x;
}

// A VST3 host's set-up prepares the plug-in and its activation prepares it again; the
// standalone prepares once.
void reprepare(VirnProcessor& p, const Setting& s, bool twice)
{
    p.releaseResources();
    p.setPlayConfigDetails(2, 2, s.rate, s.block);
    p.prepareToPlay(s.rate, s.block);
    if (twice)
        p.prepareToPlay(s.rate, s.block);
}
} // namespace

TEST(RateChangeReprepare, RigSoundsAsANewInstanceAtEveryRateAndBlock)
{
    const RigCase rigs[] = { { "TWIN CLEAN", "", true },      { "EVENT HORIZON", "", true },
                             { "BASS - SVT GRIT", "", true }, { "DUAL ZOZEROZOVO + DAZU", "", true },
                             { "AMBIENT CLEAN", "", false },  { "NASHVILLE SESSION LEAD", "pedal", false },
                             { "BLUES CRUNCH", "ir", false } };
    const std::vector<Setting> walk = { { 48000.0, 512 },
                                        { 96000.0, 512 },
                                        { 44100.0, 512 },
                                        { 48000.0, 512 },
                                        { 48000.0, 64 },
                                        { 48000.0, 2048 },
                                        { 48000.0, 512, { 4096, 0, 97, 1, 2048 } },
                                        { 48000.0, 1, { 1, 0, 1, 1, 5 } },
                                        { 192000.0, 256 },
                                        { 88200.0, 97 } };
    CaptureFolder dir;
    // The ROVAVURAD channel played: the build's own models, or small captures of the test's
    // own where the build leaves the channel empty.
    const int channel = rovavuradChannelToPlay();
    CaptureFolder rovavuradDir;
    struct Unset
    {
        ~Unset() { unsetenv("VIRN_ROVAVURAD_MODELS"); }
    } const unset;
    if (!rovavuradModelsEmbedded(channel))
    {
        writeLinearRovavuradChannel(rovavuradDir.dir, channel, { 0.0f, 0.6f, 0.1f });
        setenv("VIRN_ROVAVURAD_MODELS", rovavuradDir.dir.getFullPathName().toRawUTF8(), 1);
    }
    for (const auto& rig : test::walk(rigs, [](const RigCase& c) { return juce::String(c.extra); }))
    {
        SCOPED_TRACE(rig.name);
        auto played = makePrepared(walk[0].rate, walk[0].block);
        loadCase(*played, rig, dir.dir);
        playUntilOpen(*played, walk[0].block);
        playMonoInput(*played, session(walk[0].rate), walk[0].block);
        for (size_t step = 1; step < walk.size(); ++step)
        {
            const auto& s = walk[step];
            SCOPED_TRACE(juce::String(s.rate) + " Hz, block " + juce::String(s.block));
            // The notes still ring when the host re-prepares.
            playMonoInput(*played, harmonicNotePhrase(walk[step - 1].rate, 0.2, 0.6), walk[step - 1].block);
            reprepare(*played, s, step % 2 == 0);

            auto fresh = std::make_unique<VirnProcessor>(false);
            fresh->setPlayConfigDetails(2, 2, s.rate, s.block);
            loadCase(*fresh, rig, dir.dir);
            fresh->prepareToPlay(s.rate, s.block);

            EXPECT_EQ(played->getLatencySamples(), fresh->getLatencySamples());
            const auto input = session(s.rate);
            long allocations = 0;
            const auto a =
                playInBlocks(*played, input, s.played.empty() ? std::vector<int> { s.block } : s.played, &allocations);
            EXPECT_EQ(allocations, 0) << "the audio thread allocates after the re-prepare";
            const auto b = playMonoInput(*fresh, input, s.block);
            if (juce::String(rig.extra) == "rovavurad")
            {
                EXPECT_EQ(played->ampStage->rovavuradInForce(), channel);
                EXPECT_EQ(fresh->ampStage->rovavuradInForce(), channel);
            }
            const size_t silenceEnd = size_t(0.5 * s.rate);
            const size_t notesEnd = size_t(2.3 * s.rate);
            for (int ch = 0; ch < 2; ++ch)
            {
                SCOPED_TRACE(ch);
                const auto& x = a[size_t(ch)];
                const auto& y = b[size_t(ch)];
                EXPECT_LT(db(rmsOf(x, 0, silenceEnd)), std::max(-90.0, db(rmsOf(y, 0, silenceEnd)) + 3.0))
                    << "nothing from before the re-prepare";
                const double levelA = db(rmsOf(x, silenceEnd, notesEnd));
                const double levelB = db(rmsOf(y, silenceEnd, notesEnd));
                ASSERT_GT(levelB, -50.0);
                EXPECT_NEAR(levelA, levelB, 0.2);
                const auto bandsA = bandLevels(x, silenceEnd, notesEnd, s.rate);
                const auto bandsB = bandLevels(y, silenceEnd, notesEnd, s.rate);
                for (size_t band = 0; band < 3; ++band)
                    EXPECT_NEAR(bandsA[band], bandsB[band], 0.5) << "band " << band;
                EXPECT_NEAR(db(rmsOf(x, notesEnd, x.size())), db(rmsOf(y, notesEnd, y.size())), 1.5) << "tails";
                // Heard where the host is told: the first notes line up with the new instance's.
                EXPECT_NEAR(bestLag(y, x, silenceEnd, silenceEnd + size_t(0.3 * s.rate), 64), 0,
                            rig.sameSamples ? 0.0 : std::ceil(s.rate / 48000.0));
                // In blocks other than the announced one, the dual rig's alignment glide after a
                // start steps per host block, a couple of samples apart for its first second.
                if (rig.sameSamples && s.played.empty())
                {
                    std::vector<float> difference(x.size());
                    for (size_t i = 0; i < x.size(); ++i)
                        difference[i] = x[i] - y[i];
                    EXPECT_LT(db(rmsOf(difference, 0, x.size())), levelB - 60.0)
                        << "the re-prepared rig plays otherwise";
                }
            }
        }
    }
}

// Whatever rang when the host re-prepared (echoes, a reverb wash, a synth or harmony voice, a
// pitch effect) is gone afterwards: on silence the rig is as quiet as a new instance.
TEST(RateChangeReprepare, NothingThatRangBeforeIsHeardAfter)
{
    const std::vector<std::vector<std::pair<const char*, float>>> effects = {
        { { "tlOn", 1.0f }, { "tlFb", 0.8f }, { "tlMix", 0.6f } },
        { { "slOn", 1.0f }, { "slMix", 0.6f } },
        { { "auOn", 1.0f } },
        { { "vlOn", 1.0f } },
        { { "wmOn", 1.0f } },
        { { "quOn", 1.0f } },
        { { "orOn", 1.0f } },
        { { "ecOn", 1.0f } },
        { { "mgOn", 1.0f } },
        { { "dbOn", 1.0f } },
        { { "bassOn", 1.0f } },
    };
    const Setting settings[] = { { 96000.0, 256 }, { 48000.0, 1024 } };
    for (const auto& effect : effects)
        for (const auto& s : settings)
        {
            SCOPED_TRACE(juce::String(effect.front().first) + " then " + juce::String(s.rate) + " Hz, block "
                         + juce::String(s.block));
            auto played = makePrepared(44100.0, 512);
            auto fresh = std::make_unique<VirnProcessor>(false);
            for (auto* p : { played.get(), fresh.get() })
            {
                setPlain(*p, "gateOn", 0.0f);
                for (const auto& [id, value] : effect)
                    setPlain(*p, id, value);
                pumpMessages(20);
            }
            playUntilOpen(*played, 512);
            const auto before = playMonoInput(*played, harmonicNotePhrase(44100.0, 0.35, 1.1), 512)[0];
            ASSERT_GT(db(rmsOf(before, before.size() - 2048, before.size())), -60.0) << "it rings at the re-prepare";
            reprepare(*played, s, false);
            fresh->setPlayConfigDetails(2, 2, s.rate, s.block);
            fresh->prepareToPlay(s.rate, s.block);
            const std::vector<float> silence(size_t(s.rate * 0.8), 0.0f);
            const auto a = playMonoInput(*played, silence, s.block);
            const auto b = playMonoInput(*fresh, silence, s.block);
            for (int ch = 0; ch < 2; ++ch)
            {
                const double heard = db(rmsOf(a[size_t(ch)], 0, silence.size()));
                const double quiet = db(rmsOf(b[size_t(ch)], 0, silence.size()));
                EXPECT_LT(heard, std::max(-90.0, quiet + 1.0)) << "channel " << ch;
            }
        }
}

// Each stage on its own, played at 48 kHz and then re-prepared at 96 kHz: a design kept from the
// old rate, or a state kept from the old playing, shows against a new instance.
TEST(RateChangeReprepare, EveryStageIsDesignedAgainForTheNewRate)
{
    struct Stage
    {
        const char* id;
        // The doubler's drift draws on, and the harmoniser starts from the last note it heard,
        // across a preparation, and the metronome's first click after it is not as soft as a
        // new instance's: they match a new instance in level and spectrum only.
        bool sameSamples = true;
    };
    const Stage stages[] = { { "ampOn" },    { "eqOn" },        { "pkOn" },        { "miOn" },     { "sdOn" },
                             { "fzOn" },     { "syOn" },        { "ptOn" },        { "teqOn" },    { "teqHpfOn" },
                             { "teqLpfOn" }, { "rtOn" },        { "sgOn" },        { "wmOn" },     { "ecOn" },
                             { "mgOn" },     { "vlOn", false }, { "dbOn", false }, { "quOn" },     { "orOn" },
                             { "ncOn" },     { "puOn" },        { "hzOn" },        { "cpOn" },     { "auOn" },
                             { "keysOn" },   { "bassOn" },      { "qbEqOn" },      { "orShimOn" }, { "slShimOn" },
                             { "cabBOn" },   { "mtOn", false } };
    const Setting s { 96000.0, 256 };
    for (const auto& stage : test::walk(stages, [](const Stage& st) { return st.sameSamples; }))
    {
        SCOPED_TRACE(stage.id);
        auto played = makePrepared(48000.0, 512);
        auto fresh = std::make_unique<VirnProcessor>(false);
        for (auto* p : { played.get(), fresh.get() })
        {
            for (const auto& [id, value] : { std::pair<const char*, float> { "slOn", 0.0f },
                                             { "tlOn", 0.0f },
                                             { "gateOn", 0.0f },
                                             { stage.id, 1.0f } })
                setPlain(*p, id, value);
            pumpMessages(20);
        }
        playUntilOpen(*played, 512);
        playMonoInput(*played, session(48000.0), 512);
        reprepare(*played, s, false);
        fresh->setPlayConfigDetails(2, 2, s.rate, s.block);
        fresh->prepareToPlay(s.rate, s.block);
        const auto input = session(s.rate);
        const auto a = playMonoInput(*played, input, s.block);
        const auto b = playMonoInput(*fresh, input, s.block);
        const size_t from = size_t(0.5 * s.rate), to = size_t(2.3 * s.rate);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double level = db(rmsOf(b[ch], from, to));
            ASSERT_GT(level, -50.0);
            EXPECT_NEAR(db(rmsOf(a[ch], from, to)), level, 0.2) << "channel " << ch;
            const auto bandsA = bandLevels(a[ch], from, to, s.rate), bandsB = bandLevels(b[ch], from, to, s.rate);
            for (size_t band = 0; band < 3; ++band)
                EXPECT_NEAR(bandsA[band], bandsB[band], 0.5) << "channel " << ch << ", band " << band;
            if (stage.sameSamples)
            {
                std::vector<float> difference(a[ch].size());
                for (size_t i = 0; i < difference.size(); ++i)
                    difference[i] = a[ch][i] - b[ch][i];
                EXPECT_LT(db(rmsOf(difference, 0, difference.size())), level - 60.0) << "channel " << ch;
            }
        }
    }
}
