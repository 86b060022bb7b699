#include "tests/stages/mod/ModRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ModulationSignals.h"

#include "stages/mod/Chorus.h"
#include "stages/mod/Phaser.h"

#include <gtest/gtest.h>

using namespace virn;
namespace word = virn::pedalOrderWord;

namespace
{

TEST(FxLoop, WithNoPedalOnItIsUnityAndOffItIsNotVisited)
{
    test::ModRig rig;
    const auto in = test::sine(330.0, 48000.0, 4096);
    auto y = in;
    rig.loop(y); // fxLoop off: untouched
    EXPECT_EQ(y, in);
    rig.params.set("fxLoop", 1.0f);
    rig.loop(y);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], in[i], 1e-6f) << i;
}

// With "or" before "ec" on the board, the loop plays the chorus before the phaser: the output
// is the two effects' own records run in that order between the send and the return.
TEST(FxLoop, PlaysItsPedalsInTheBoardOrder)
{
    for (bool chorusFirst : { true, false })
    {
        test::ModRig rig;
        std::array<int, word::positions> codes { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        if (chorusFirst)
            std::swap(codes[6], codes[7]); // ... "or" then "ec"
        rig.board->requestedPedalOrder.store(word::pack(codes));
        std::vector<float> warm(128, 0.0f);
        ChainBlock b { rig.renderer, rig.host };
        b.numSamples = 128;
        b.mono = warm.data();
        // The board fades out, takes the order, and fades back in.
        for (int k = 0; k < 40 && rig.board->activeOrder() != word::pack(codes); ++k)
            rig.board->process(b);
        ASSERT_EQ(rig.board->activeOrder(), word::pack(codes));

        rig.params.set("fxLoop", 1.0f);
        rig.params.set("ecOn", 1.0f);
        rig.params.set("orOn", 1.0f);
        rig.renderer.stageFade[21] = rig.renderer.stageFade[22] = 1.0f;
        const auto in = test::sine(220.0, 48000.0, 48000, 0.4f);
        auto y = in;
        rig.loop(y);

        dsp::Phaser phaser;
        phaser.prepare(48000.0);
        dsp::Chorus chorus;
        chorus.prepare(48000.0, 128);
        auto ref = in;
        for (size_t at = 0; at < ref.size(); at += 128)
        {
            float* x = ref.data() + at;
            for (int i = 0; i < 128; ++i)
                x[i] *= 0.25f;
            const auto runChorus = [&] { chorus.process(0, &x, 1, 128, 0.35f, 0.45f, 0.35f); };
            if (chorusFirst)
                runChorus();
            phaser.process(x, 128, 0.35f, false);
            if (!chorusFirst)
                runChorus();
            for (int i = 0; i < 128; ++i)
                x[i] *= 4.0f;
        }
        for (size_t i = 0; i < y.size(); i += 7)
            ASSERT_NEAR(y[i], ref[i], 1e-5f) << chorusFirst << " " << i;
    }
}

// Leaving the loop fades its chorus out over 15 ms, or 50 ms once the chain's fades settled.
TEST(FxLoop, SwitchedOffItsSlotsFadeOut)
{
    for (bool settled : { false, true })
    {
        test::ModRig rig;
        rig.params.set("orOn", 1.0f);
        rig.renderer.stageFade[22] = 1.0f;
        rig.renderer.fadesSettled = settled;
        auto y = test::sine(220.0, 48000.0, 128);
        rig.loop(y);
        const float step = rig.renderer.stageFadeStep * (settled ? 0.3f : 1.0f);
        EXPECT_NEAR(rig.renderer.stageFade[22], 1.0f - 128.0f * step, 1e-4f) << settled;
        std::vector<float> more(settled ? 2432 : 640, 0.0f);
        rig.loop(more);
        EXPECT_EQ(rig.renderer.stageFade[22], 0.0f) << settled;
    }
}

// BASS MODE keeps VIRIVU out of the loop; a mono chain runs on its one channel.
TEST(FxLoop, BassModeTurnsTheOctaveSlotOffAndAMonoChainUsesOneChannel)
{
    test::ModRig rig;
    rig.params.set("fxLoop", 1.0f);
    rig.params.set("quOn", 1.0f);
    rig.params.set("bassOn", 1.0f);
    auto y = test::sine(110.0, 48000.0, 4096, 0.4f);
    rig.loop(y);
    EXPECT_EQ(rig.renderer.stageFade[20], 0.0f);
    rig.params.set("bassOn", 0.0f);
    rig.loop(y);
    EXPECT_EQ(rig.renderer.stageFade[20], 1.0f);

    rig.params.set("cpOn", 1.0f);
    auto mono = test::sine(330.0, 48000.0, 4096);
    std::vector<float> second(4096, 0.25f);
    const auto untouched = second;
    ChainBlock b { rig.renderer, rig.host };
    b.numSamples = 128;
    b.mono = mono.data();
    b.second = second.data();
    b.stereo = false;
    rig.mods->fxLoop.process(b);
    EXPECT_EQ(second, untouched);
}

TEST(FxLoop, AllFourSlotsRunWithoutAllocating)
{
    test::ModRig rig;
    for (const char* id : { "fxLoop", "quOn", "ecOn", "orOn", "cpOn", "ecStereo" })
        rig.params.set(id, 1.0f);
    auto l = test::sine(196.0, 48000.0, 48000, 0.3f), r = l;
    rig.loop(l, &r); // first pass: fades in, all at rest
    auto l2 = l, r2 = r;
    const long before = test::countedAllocations.load();
    {
        test::CountAllocations counting;
        rig.loop(l2, &r2);
    }
    EXPECT_EQ(test::countedAllocations.load(), before);
    for (float v : l2)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
