/*
 * Renders a guitar-like signal through a real ChainRenderer and compares the result with the
 * input, sample for sample where the chain should be transparent. The Chain fixture binds test
 * parameters, turns off what would colour the sound and feeds the signal in host blocks. Probe
 * stages placed at points of the chain record their calls and can inject NaN or a forced level,
 * while a counting host notes capture hand-overs and safety resets. Most tests first render long
 * enough to get past the start-up fade, then change a parameter or a probe and render on with the
 * same chain, so fades and counters carry over between calls.
 */
#include "chain/ChainRenderer.h"

#include "tests/support/ChainTestParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
// 2400 fade samples plus one: the first index from which output and input must be equal.
const int startupFade = static_cast<int>(0.05 * rate) + 1;

// Two sines with amplitudes 0.4 and 0.2, so the sum stays within 0.6 of zero.
std::vector<float> guitar(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(2.0 * 3.14159265358979 * 196.0 * i / rate)
                                                       + 0.2 * std::sin(2.0 * 3.14159265358979 * 1234.5 * i / rate));
    return x;
}

// params is declared before the renderer that binds to its resolver, so it is built first and
// destroyed last.
struct Chain
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };

    explicit Chain(int block = 512)
    {
        renderer.bindParameters(params.resolver());
        identitySetUp();
        renderer.prepare(rate, block);
    }

    // With the gate and the harmonic warmth off, the chain hands its input through bit for bit.
    // The exact comparisons in the tests below depend on it.
    void identitySetUp()
    {
        params.set("gateOn", 0.0f);
        renderer.rig.harmWarmth = false;
    }

    // Renders a mono signal fed to both inputs, in host blocks of `block` samples.
    std::vector<float> render(const std::vector<float>& in, int block, int numOutputs = 2,
                              std::vector<float>* right = nullptr)
    {
        std::vector<float> out;
        for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block))
        {
            // The last block may be shorter: 9600 samples in blocks of 256 end with one of 128.
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - pos));
            // Two channels at least, even for a mono output, because both inputs are written into
            // the same buffer that is then rendered in place.
            juce::AudioBuffer<float> buf(std::max(2, numOutputs), n);
            buf.clear();
            for (int c = 0; c < 2; ++c)
                buf.copyFrom(c, 0, in.data() + pos, n);
            renderer.render(buf, 0, n, 2, numOutputs);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + n);
            if (right != nullptr)
                right->insert(right->end(), buf.getReadPointer(1), buf.getReadPointer(1) + n);
        }
        return out;
    }
};

// A stage that records where it ran and can misbehave on request.
struct ProbeStage final : ChainStage
{
    std::string name;
    std::vector<std::string>* log = nullptr;
    int blocks = 0, clears = 0, resets = 0;
    int nanAtBlock = -1;
    float forceValue = 0.0f;
    bool force = false;
    bool forceMono = false;
    bool onWork = false;

    void process(ChainBlock& b) override
    {
        // Calls in a row by the same stage give one entry, so the log shows the order of stages
        // and not the number of blocks.
        if (log != nullptr && (log->empty() || log->back() != name))
            log->push_back(name);
        // The index counts from zero: 50 hits the 51st call. The default of -1 matches no call,
        // since blocks starts at 0.
        if (blocks++ == nanAtBlock)
        {
            float* target = onWork ? b.work[0] : b.mono;
            // The middle of the block, so with 256 samples the bad one is at offset 128.
            target[b.numSamples / 2] = std::numeric_limits<float>::quiet_NaN();
        }
        // Forcing overwrites the stage's input completely, so whatever comes out downstream can be
        // traced to this stage. forceMono fills the mono signal, force the work channels.
        if (forceMono)
            std::fill(b.mono, b.mono + b.numSamples, forceValue);
        if (force)
            for (int c = 0; c < b.numWork; ++c)
                std::fill(b.work[c], b.work[c] + b.numSamples, forceValue);
    }
    void clear() override { ++clears; }
    void resetChain() override { ++resets; }
};

// Separates hand-overs of all slots from those of the amp slots alone, since the KEYS tests expect
// one or the other depending on whether the board is running.
struct CountingHost final : ChainHost
{
    int events = 0, allSlots = 0, ampSlots = 0;
    void adoptPendingCaptures(HandOver which) noexcept override
    {
        ++(which == HandOver::allSlots ? allSlots : ampSlots);
    }
    void postSafetyReset() noexcept override { ++events; }
};
} // namespace

TEST(ChainRenderer, IdentitySetUpPassesTheInputAfterTheStartUpFade)
{
    const auto in = guitar(static_cast<int>(0.5 * rate));
    std::vector<std::vector<float>> outs;
    // The sizes include 100, which is no power of two, and 1024; 24000 samples are not a multiple
    // of every size, so short last blocks are covered too.
    for (int block : { 32, 64, 100, 512, 1024 })
    {
        Chain chain(block);
        outs.push_back(chain.render(in, block));
        const auto& out = outs.back();
        EXPECT_EQ(out[0], 0.0f) << "start-up silence";
        for (size_t i = static_cast<size_t>(startupFade); i < in.size(); ++i)
            ASSERT_EQ(out[i], in[i]) << "block " << block << " sample " << i;
    }
    // Whole outputs are compared, start-up fade included, so the fade may not depend on how the
    // host cuts its blocks either.
    for (size_t k = 1; k < outs.size(); ++k)
        EXPECT_EQ(outs[k], outs[0]) << "bit-identical across block sizes";
}

TEST(ChainRenderer, StagesRunInChainOrder)
{
    Chain chain;
    std::vector<std::string> log;
    // The table serves twice: it says where each probe goes, and its order is the log expected at
    // the end.
    const std::pair<ChainPlace, const char*> places[] = {
        { ChainPlace::downTransposeAnalysis, "analysis" },
        { ChainPlace::transpose, "transpose" },
        { ChainPlace::dualFeed, "dual feed" },
        { ChainPlace::bassMode, "bass mode" },
        { ChainPlace::pedalBoard, "board" },
        { ChainPlace::amp, "amp" },
        { ChainPlace::cab, "cab" },
        { ChainPlace::postCabVoicing, "voicing" },
        { ChainPlace::fxLoop, "fx loop" },
        { ChainPlace::postSlots, "post slots" },
        { ChainPlace::dualRig, "dual rig" },
        { ChainPlace::graphicEq, "graphic eq" },
        { ChainPlace::peakEq, "peak eq" },
        { ChainPlace::tenEq, "ten eq" },
        { ChainPlace::doubler, "doubler" },
        { ChainPlace::delay, "delay" },
        { ChainPlace::reverb, "reverb" },
        { ChainPlace::voiceLab, "voicelab" },
        { ChainPlace::practiceTools, "practice" },
    };
    // Sized once and not grown afterwards: the renderer and the chain keep pointers to these
    // elements.
    std::vector<ProbeStage> probes(std::size(places));
    for (size_t i = 0; i < probes.size(); ++i)
    {
        probes[i].name = places[i].second;
        probes[i].log = &log;
        chain.renderer.setStage(places[i].first, &probes[i]);
    }
    // A post stage that is switched off and faded out is not run, so its probe would be absent
    // from the log.
    for (const char* id : { "eqOn", "pkOn", "teqOn", "dbOn", "tlOn", "slOn", "vlOn" })
        chain.params.set(id, 1.0f);
    chain.render(guitar(512), 512);
    std::vector<std::string> want;
    for (const auto& p : places)
        want.push_back(p.second);
    EXPECT_EQ(log, want);
}

TEST(ChainRenderer, PostStageFadesInAlongTheSmoothstepOverFifteenMilliseconds)
{
    Chain chain(64);
    ProbeStage mute;
    // With the stage's output at zero, what remains of the constant 0.5 is the dry share of the
    // crossfade, which makes the fade curve readable.
    mute.force = true; // the "effect" silences its input
    chain.renderer.setStage(ChainPlace::delay, &mute);
    chain.params.set("tlOn", 0.0f);
    const auto in = std::vector<float>(static_cast<size_t>(0.2 * rate), 0.5f);
    // 9600 samples with the delay off bring the chain past its start-up fade, so the next render
    // shows the stage fade alone.
    chain.render(in, 64);
    EXPECT_EQ(mute.blocks, 0) << "off and faded out: not run";
    chain.params.set("tlOn", 1.0f);
    const auto out = chain.render(std::vector<float>(2048, 0.5f), 64);
    EXPECT_EQ(mute.clears, 1) << "cleared once before fading in";
    const int steps = static_cast<int>(0.015 * rate);
    for (int i : { 0, steps / 4, steps / 2, steps - 1 })
    {
        // Sample i is step i + 1 of 720. At i = 360, f is 361/720, the smoothstep gives about
        // 0.502 and the output is about 0.249; at i = 719, f is 1 and nothing dry is left.
        const double f = std::min(1.0, (i + 1) / (0.015 * rate));
        EXPECT_NEAR(out[static_cast<size_t>(i)], 0.5 * (1.0 - (3.0 - 2.0 * f) * f * f), 1e-4) << i;
    }
    EXPECT_EQ(out[static_cast<size_t>(steps + 10)], 0.0f);
}

TEST(ChainRenderer, NanMidChainLogsOnceAndFadesOutAndBackIn)
{
    Chain chain(256);
    CountingHost host;
    ProbeStage amp;
    amp.nanAtBlock = 50;
    chain.renderer.setHost(&host);
    chain.renderer.setStage(ChainPlace::amp, &amp);
    const auto in = guitar(static_cast<int>(1.0 * rate));
    const auto out = chain.render(in, 256);

    EXPECT_EQ(chain.renderer.safetyResetCount.load(), 1);
    EXPECT_TRUE(chain.renderer.takeSafetyReset());
    // Taking the report also clears it, so a caller that polls gets one entry per event.
    EXPECT_FALSE(chain.renderer.takeSafetyReset()) << "one log entry";
    EXPECT_EQ(host.events, 1);
    EXPECT_EQ(amp.resets, 1) << "the chain reset reached the stages";

    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    // One fade cycle: full level before, a silent stretch after the NaN, full level again.
    const size_t nanAt = 50 * 256 + 128;
    // Sample 11928, long after the start-up fade and before the NaN at 12928, so the chain is at
    // full level here.
    EXPECT_EQ(out[nanAt - 1000], in[nanAt - 1000]);
    int silentRuns = 0;
    size_t runLength = 0;
    for (size_t i = nanAt; i < out.size(); ++i)
    {
        runLength = out[i] == 0.0f ? runLength + 1 : 0;
        // Counts a stretch once, at the moment its length reaches 200; longer silence adds nothing
        // more.
        silentRuns += runLength == 200; // a silence of more than a few zero crossings
    }
    EXPECT_EQ(silentRuns, 1);
    // The render goes on for about 0.7 s after the NaN, long enough for the whole cycle to finish
    // and the output to match the input again.
    EXPECT_EQ(out.back(), in.back());
}

TEST(ChainRenderer, RunawayLevelAfterVoiceLabSilencesTheBlockAndClearsTails)
{
    Chain chain(256);
    ProbeStage voice, delay, reverb;
    chain.params.set("vlOn", 1.0f);
    chain.renderer.setStage(ChainPlace::voiceLab, &voice);
    chain.renderer.setStage(ChainPlace::delay, &delay);
    chain.renderer.setStage(ChainPlace::reverb, &reverb);
    chain.render(guitar(static_cast<int>(0.2 * rate)), 256);
    // Makes sure that the resets counted below come from the forced level and not from the run-up.
    ASSERT_EQ(chain.renderer.safetyResetCount.load(), 0);
    voice.force = true;
    // Far above full scale but finite, so it is the level check and not the NaN check that has to
    // catch it.
    voice.forceValue = 40.0f;
    const auto out = chain.render(guitar(256 * 4), 256);
    // Holds from the first sample on: the block in which the level runs away is itself silenced,
    // not just the ones after it.
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_GE(chain.renderer.safetyResetCount.load(), 1);
    EXPECT_GE(delay.clears, 2) << "fade-in clear and the safety clear";
    EXPECT_GE(reverb.clears, 2);
    // The counter rises as for a NaN, but no report is left to be taken.
    EXPECT_FALSE(chain.renderer.takeSafetyReset()) << "no message for this reset";
}

TEST(ChainRenderer, OutputChannelCounts)
{
    const auto in = guitar(static_cast<int>(0.2 * rate));
    { // mono host output: the chain runs in stereo on its scratch and folds
        Chain chain;
        const auto out = chain.render(in, 512, 1);
        // Both inputs carry the same signal, so folding the two channels to mono gives that signal
        // back unchanged.
        EXPECT_EQ(out.back(), in.back());
    }
    { // three outputs: the third is zeroed
        Chain chain;
        juce::AudioBuffer<float> buf(3, 512);
        // The third channel is filled too, so zeros found there afterwards must have been written
        // by the renderer.
        for (int c = 0; c < 3; ++c)
            buf.copyFrom(c, 0, in.data(), 512);
        chain.renderer.render(buf, 0, 512, 2, 3);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(buf.getSample(2, i), 0.0f);
    }
    { // no output channels: nothing is written, nothing breaks
        Chain chain;
        juce::AudioBuffer<float> empty(0, 512);
        // A buffer without channels has no sample data to point at, so this call must get by
        // without touching any.
        chain.renderer.render(empty, 0, 512, 0, 0);
        juce::AudioBuffer<float> buf(2, 512);
        for (int c = 0; c < 2; ++c)
            buf.copyFrom(c, 0, in.data(), 512);
        // The buffer has two channels but the call declares no outputs, so the input must still be
        // there unchanged.
        chain.renderer.render(buf, 0, 512, 2, 0);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(buf.getSample(0, i), in[static_cast<size_t>(i)]);
    }
}

TEST(ChainRenderer, KeysFullyOnHandsCapturesOverAtOnceAndResetsOnTheWayBack)
{
    Chain chain(256);
    CountingHost host;
    ProbeStage amp;
    chain.renderer.setHost(&host);
    chain.renderer.setStage(ChainPlace::amp, &amp);
    const auto in = guitar(static_cast<int>(0.2 * rate));
    chain.render(in, 256);
    chain.params.set("keysOn", 1.0f);
    // 0.2 s outlasts the 30 ms crossfade, so KEYS is fully on well before this call returns.
    chain.render(in, 256);
    EXPECT_GT(host.allSlots, 0) << "while fully on, the chain's captures change hands directly";
    // Taken after the crossfade, during which the guitar chain may still run.
    const int ampBlocks = amp.blocks;
    chain.render(in, 256);
    EXPECT_EQ(amp.blocks, ampBlocks) << "the guitar chain does not run under KEYS";
    chain.params.set("keysOn", 0.0f);
    const auto out = chain.render(in, 256);
    EXPECT_EQ(amp.resets, 1) << "reset once before the guitar chain runs again";
    // The return crossfade also fits within the 0.2 s, so the last sample comes from the guitar
    // chain at full level.
    EXPECT_EQ(out.back(), in.back()) << "pass-through KEYS path and chain agree";
}

// A stage holding what it heard when KEYS took over plays silence until it has been quiet for
// a second, and nothing of what it puts out then is heard; a stage without such memory stays
// still.
TEST(ChainRenderer, KeysLetsTheGuitarChainPlayOutOnSilenceUnheard)
{
    struct HoldingStage final : ChainStage
    {
        int rests = 0;
        float loudestHeard = 0.0f;
        void process(ChainBlock&) override {}
        void rest(ChainBlock& b) override
        {
            ++rests;
            // Measured before the stage writes its own output below, so it sees just what the
            // chain feeds in, which must be silence.
            for (int i = 0; i < b.numSamples; ++i)
                loudestHeard = std::max(loudestHeard, std::abs(b.mono[i]));
            // Three loud rests keep the stage from counting as quiet; the second of quiet starts
            // after them.
            if (rests <= 3)
                std::fill(b.mono, b.mono + b.numSamples, 0.5f); // what it lets go of
        }
    };
    Chain chain(256);
    CountingHost host;
    HoldingStage amp;
    ProbeStage cab;
    chain.renderer.setHost(&host);
    chain.renderer.setStage(ChainPlace::amp, &amp);
    chain.renderer.setStage(ChainPlace::cab, &cab);
    chain.render(guitar(static_cast<int>(0.2 * rate)), 256);
    chain.params.set("keysOn", 1.0f);
    chain.render(guitar(static_cast<int>(0.1 * rate)), 256); // the 30 ms crossfade to KEYS
    // cab has the probe's plain process() and no rest() of its own, so its count must stand still
    // from here on.
    const int cabBlocks = cab.blocks;
    const auto in = guitar(static_cast<int>(2.0 * rate));
    const auto out = chain.render(in, 256);
    // Rounded up to whole blocks: 48255 / 256 gives 188, and 188 blocks are 48128 samples. With
    // the three loud ones that makes 191 rests, counted over both renders under KEYS.
    const int oneSecond = (static_cast<int>(rate) + 255) / 256;
    EXPECT_EQ(amp.rests, 3 + oneSecond) << "until it has been quiet for a second, then nothing";
    EXPECT_EQ(amp.loudestHeard, 0.0f) << "the guitar chain plays silence";
    EXPECT_EQ(cab.blocks, cabBlocks) << "a stage without memory stays still";
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << "the KEYS path alone is heard, at " << i;
}

TEST(ChainRenderer, LongCallsAreRenderedInPreparedPieces)
{
    Chain chain(64);
    const auto in = guitar(4096);
    juce::AudioBuffer<float> buf(2, 4096);
    for (int c = 0; c < 2; ++c)
        buf.copyFrom(c, 0, in.data(), 4096);
    // One call of 4096 samples on a chain prepared for 64, so the renderer has to split it. The
    // last sample lies past the start-up fade and must equal the input.
    chain.renderer.render(buf, 0, 4096, 2, 2);
    EXPECT_EQ(buf.getSample(0, 4095), in[4095]);
}

TEST(ChainRenderer, NanInChainBIsReportedThroughChainA)
{
    test::ChainTestParams paramsA, paramsB;
    ChainRenderer a(false), b(true);
    a.bindParameters(paramsA.resolver());
    b.bindParameters(paramsB.resolver());
    // Links b to a. Only b is rendered below, so whatever a reports must have come across this
    // link.
    a.linkChainB(&b);
    CountingHost hostA, hostB;
    a.setHost(&hostA);
    b.setHost(&hostB);
    ProbeStage amp;
    // The fourth of the five blocks; the input is silence, so the NaN is the sole cause for a
    // reset.
    amp.nanAtBlock = 3;
    b.setStage(ChainPlace::amp, &amp);
    a.prepare(rate, 256);
    b.prepare(rate, 256);

    juce::AudioBuffer<float> buf(2, 256);
    for (int k = 0; k < 5; ++k)
    {
        buf.clear();
        b.render(buf, 0, 256, 2, 2);
    }
    EXPECT_TRUE(a.takeSafetyReset()) << "chain A's log hears of it";
    EXPECT_EQ(hostA.events, 1);
    EXPECT_EQ(hostB.events, 0);
    // The reset count and the fade cycle stay with b; the log entry and the host event go to a.
    EXPECT_EQ(b.safetyResetCount.load(), 1);
    EXPECT_TRUE(b.fade.requested());
}

TEST(ChainRenderer, PedalSwitchedOnUnderKeysFeedsTheKeysPathThroughTheBoard)
{
    Chain chain(256);
    CountingHost host;
    ProbeStage board, amp;
    // The board overwrites the mono signal with a constant, which tells its output apart from the
    // guitar in the KEYS path.
    board.forceMono = true;
    board.forceValue = 0.1f; // the board's output, recognisable
    chain.renderer.setHost(&host);
    chain.renderer.setStage(ChainPlace::pedalBoard, &board);
    chain.renderer.setStage(ChainPlace::amp, &amp);
    chain.params.set("keysOn", 1.0f);
    const auto in = guitar(static_cast<int>(0.2 * rate));
    chain.render(in, 256);
    // KEYS has been on since the first block and the pedal is still off; the counts after this
    // line show what the pedal alone sets in motion.
    const int boardBlocks = board.blocks, ampBlocks = amp.blocks;

    chain.params.set("hzOn", 1.0f);
    const auto out = chain.render(in, 256);
    EXPECT_GT(board.blocks, boardBlocks) << "the KEYS pedal pass runs the board";
    EXPECT_EQ(amp.blocks, ampBlocks) << "and nothing after it";
    EXPECT_GT(host.ampSlots, 0) << "the amp slots change hands in the KEYS pass";
    const int ramp = static_cast<int>(0.01 * rate);
    // Sample 240 of the 480-sample blend, where guitar and board are still mixed; ten samples
    // after its end the board alone is left.
    EXPECT_NE(out[static_cast<size_t>(ramp / 2)], 0.1f) << "a 10 ms blend, not a switch";
    EXPECT_FLOAT_EQ(out[static_cast<size_t>(ramp + 10)], 0.1f);
}
