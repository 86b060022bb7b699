/*
 * Plays a plucked string through a real chain renderer holding the synth stage and its blend, then
 * checks what comes out. Each test builds a SynthChain, sets parameters or the tempo on it and
 * calls play, which renders blocks of 256 samples. The checks read the kept last block, the energy
 * between the channels, the allocation count or the state left in the stage and engine.
 * Parameters, tempo and the ringing string carry over from one play to the next.
 */
#include "chain/ChainRenderer.h"
#include "dsp/synth/SynthTestSignals.h"
#include "stages/synth/DavodoStage.h"
#include "support/ChainTestParams.h"
#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// The real DAVODO stage and its post-cab blend in a real chain renderer, fed a plucked phrase.
struct SynthChain
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    dsp::DavodoEngine engine;
    std::atomic<double> tempo { 120.0 };
    std::unique_ptr<DavodoStage> stage;
    test::PluckedString string;
    std::vector<float> lastLeft = std::vector<float>(block), lastRight = std::vector<float>(block);
    juce::AudioBuffer<float> buffer { 2, block };

    SynthChain()
    {
        params.set("gateOn", 0.0f);
        params.set("auOn", 1.0f);
        renderer.rig.harmWarmth = false;
        renderer.bindParameters(params.resolver());
        engine.prepare(rate);
        stage = std::make_unique<DavodoStage>(engine, false, params.resolver(), &tempo);
        // The renderer gets plain pointers to the stage and to the blend inside it, so one
        // DavodoStage serves both places and must stay alive while the chain renders.
        renderer.setStage(ChainPlace::davodo, stage.get());
        renderer.setStage(ChainPlace::davodoBlend, &stage->postBlend);
        renderer.prepare(rate, block);
    }

    // Plays `seconds`, plucking a new note every half second; returns the energy of L - R.
    double play(double seconds)
    {
        double sideEnergy = 0.0;
        // A part block is dropped: 3 s make 562.5 blocks, so 562 are played.
        const int blocks = int(seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                // t restarts at 0 in each call, so plucks fall 2400 samples (50 ms) into each half
                // second and a shorter call plucks nothing. The notes go 52, 55, 58, 61, 64 and
                // back to 52.
                const int t = b * block + i;
                if (t % int(0.5 * rate) == int(0.05 * rate))
                    string.pluck(52 + (t / int(0.5 * rate)) % 5 * 3);
                const float x = string.frequency > 0.0 ? string.next() : 0.0f;
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            renderer.render(buffer, 0, block, 2, 2);
            std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + block, lastLeft.begin());
            std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + block, lastRight.begin());
            for (int i = 0; i < block; ++i)
            {
                const double d = double(lastLeft[(size_t)i]) - lastRight[(size_t)i];
                sideEnergy += d * d;
            }
        }
        return sideEnergy;
    }
};

TEST(DavodoChain, AMonoChainKeepsTheSynthsWidthOnTwoOutputs)
{
    SynthChain on;
    on.params.set("auChorus", 0.0f);
    on.play(2.0);
    // The blend's side is exactly what separates the two outputs.
    const float g = on.stage->postBlend.synthGain;
    const float* sl = on.stage->synthLeft();
    const float* sr = on.stage->synthRight();
    // Both inputs carry the same string signal, which cancels in L - R and leaves g * (sl - sr).
    // The summed error over the last block must stay under 1% of the summed difference.
    double err = 0.0, sig = 0.0;
    for (int i = 0; i < block; ++i)
    {
        const double expected = double(g) * (sl[i] - sr[i]);
        err += std::abs(on.lastLeft[(size_t)i] - on.lastRight[(size_t)i] - expected);
        sig += std::abs(expected);
    }
    ASSERT_GT(sig, 1e-4);
    EXPECT_LT(err, 0.01 * sig);

    SynthChain off;
    off.params.set("auOn", 0.0f);
    EXPECT_EQ(off.play(1.0), 0.0);
}

TEST(DavodoChain, TheHostTempoReachesTheEngineWithinItsLimits)
{
    SynthChain c;
    struct Case
    {
        double host;
        float applied;
    };
    // The limits are 30 and 300. The NaN row follows the one that applies 30, so its 120 cannot be
    // a left-over.
    const Case cases[] = {
        { 90.0, 90.0f }, { 1000.0, 300.0f }, { 10.0, 30.0f }, { std::numeric_limits<double>::quiet_NaN(), 120.0f }
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.host);
        c.tempo = k.host;
        c.play(double(block) / rate);
        EXPECT_EQ(c.engine.tempoBpm, k.applied);
    }
}

TEST(DavodoChain, TheBlendMeasuresWhereTheSynthIsMixedIn)
{
    for (const bool pre : { false, true })
    {
        SCOPED_TRACE(pre);
        // Each pass needs a new chain: in a shared one the first pass would already have
        // initialised the matcher expected to be unused.
        SynthChain c;
        c.params.set("auPre", pre ? 1.0f : 0.0f);
        c.play(3.0);
        const auto& used = pre ? c.stage->preMatcher : c.stage->matcher;
        const auto& unused = pre ? c.stage->matcher : c.stage->preMatcher;
        EXPECT_TRUE(used.initialised);
        EXPECT_FALSE(unused.initialised);
        EXPECT_NE(used.gainDb, 0.0f);
        EXPECT_LE(std::abs(used.gainDb), 15.0f);
    }
}

TEST(DavodoChain, PlayingSwitchingPatchesAndChorusDoNotAllocate)
{
    SynthChain c;
    c.play(0.5); // first start outside the count
    const long before = test::countedAllocations.load();
    {
        test::CountAllocations counting;
        // The list must end on patch 0, which the currentPatch check below expects. Even patches
        // run with chorus and glide, odd ones without.
        for (const int patch : { 3, 11, 13, 6, 0 })
        {
            c.params.set("auVoice", float(patch));
            c.params.set("auChorus", patch % 2 == 0 ? 0.6f : 0.0f);
            c.params.set("auGlide", patch % 2 == 0 ? 1.0f : 0.0f);
            c.params.set("auTune", patch > 5 ? 1.0f : 0.0f);
            c.play(0.4);
        }
        c.params.set("auOn", 0.0f);
        c.play(0.5);
        c.params.set("auOn", 1.0f);
        c.play(0.3);
    }
    EXPECT_EQ(test::countedAllocations.load(), before);
    EXPECT_EQ(c.stage->currentPatch, 0);
}

} // namespace
