#include "tests/stages/mod/ModRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ModulationSignals.h"

#include "rig/PedalOrder.h"
#include "stages/mod/BitCrusher.h"
#include "stages/mod/Tremolo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace virn;

namespace
{

// The text of "postOrder" becomes the word the slots read; a slot code per 2 bits.
TEST(PostSlots, PostOrderTextsAndTheirWords)
{
    struct Case
    {
        const char* text;
        std::uint16_t word;
        int first, last; // the slot played first and last (0 mg, 1 mi, 2 sg, 3 sd)
    };
    const Case cases[] = {
        { "", 0xE4, 0, 3 },           { "mg,mi,sg,sd", 0xE4, 0, 3 }, { "sd,sg,mi,mg", 0x1B, 3, 0 },
        { "sg", 0xD2, 2, 3 },         // missing stages follow in code order
        { "mi, mi ,sd", 0x8D, 1, 2 }, // trimmed, the repeat skipped
        { "xx,mg", 0xE4, 0, 3 },
    };
    for (const auto& c : cases)
    {
        const std::uint16_t w = packPostOrder(parsePostOrder(c.text));
        EXPECT_EQ(w, c.word) << c.text;
        EXPECT_EQ(w & 3, c.first) << c.text;
        EXPECT_EQ((w >> 6) & 3, c.last) << c.text;
    }
    EXPECT_EQ(PostSlots::defaultOrder, 0xE4);
}

// With "sd,sg,mi,mg" the crusher runs before the tremolo; the default order runs it after.
// The order is taken at the next sub-block, without a fade.
TEST(PostSlots, TheSlotsPlayInThePostOrder)
{
    for (bool crusherFirst : { true, false })
    {
        test::ModRig rig;
        rig.mods->postSlots.requestedPostOrder.store(crusherFirst ? 0x1B : 0xE4);
        rig.params.set("sdOn", 1.0f);
        rig.params.set("miOn", 1.0f);
        rig.renderer.stageFade[24] = rig.renderer.stageFade[26] = 1.0f;
        const auto in = test::sine(220.0, 48000.0, 128 * 188, 0.5f);
        auto y = in;
        rig.post(y);

        dsp::BitCrusher crusher;
        crusher.prepare(48000.0);
        dsp::Tremolo tremolo;
        tremolo.prepare(48000.0);
        const float hz = 0.5f * std::pow(24.0f, 0.62f);
        auto ref = in;
        for (size_t at = 0; at < ref.size(); at += 128)
        {
            float* x[] = { ref.data() + at };
            const auto crush = [&] { crusher.process(x, 1, 128, 0.55f, 0.45f, false, 1.0f); };
            if (crusherFirst)
                crush();
            tremolo.process(x, 1, 128, 0, hz, 0.5f, 0.2f, false, -1.0);
            if (!crusherFirst)
                crush();
        }
        for (size_t i = 0; i < y.size(); i += 5)
            ASSERT_NEAR(y[i], ref[i], 1e-6f) << crusherFirst << " " << i;
    }
}

// MIRA switched on from silence restarts from phase 0 and fades in over 15 ms.
TEST(PostSlots, ASlotSwitchedOnFromSilenceRestartsAndFadesIn)
{
    test::ModRig rig;
    rig.params.set("miOn", 1.0f);
    auto y = test::sine(220.0, 48000.0, 4800);
    rig.post(y);
    const double expectedPhase = 4800.0 * 0.5 * std::pow(24.0, 0.62) / 48000.0;
    EXPECT_NEAR(rig.mods->postSlots.tremolo.phase, expectedPhase - std::floor(expectedPhase), 1e-3);
    EXPECT_EQ(rig.renderer.stageFade[24], 1.0f);
    rig.params.set("miOn", 0.0f);
    std::vector<float> off(768, 0.0f);
    rig.post(off);
    EXPECT_EQ(rig.renderer.stageFade[24], 0.0f);
    rig.params.set("miOn", 1.0f);
    std::vector<float> again(128, 0.0f);
    rig.post(again);
    EXPECT_NEAR(rig.mods->postSlots.tremolo.phase, 128.0 * 0.5 * std::pow(24.0, 0.62) / 48000.0, 1e-3);
}

// SPINAR at mix 1 and width 0: both outputs carry the rotor's mid; at mix 0 the dry passes.
TEST(PostSlots, RotaryWidthAndMix)
{
    test::ModRig rig;
    rig.params.set("sgOn", 1.0f);
    rig.params.set("sgWidth", 0.0f);
    rig.renderer.stageFade[25] = 1.0f;
    auto l = test::sine(800.0, 48000.0, 9600), r = test::sine(500.0, 48000.0, 9600);
    rig.post(l, &r);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR(l[i], r[i], 1e-6f) << i; // dry + (mid - dry) rounds apart by an ulp

    test::ModRig dry;
    dry.params.set("sgOn", 1.0f);
    dry.params.set("sgMix", 0.0f);
    dry.renderer.stageFade[25] = 1.0f;
    const auto in = test::sine(800.0, 48000.0, 9600);
    auto y = in, z = in;
    dry.post(y, &z);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], in[i], 1e-6f) << i;
}

// A mono post chain: the rotary processes every sample of a long block (it used to leave all
// but the first 4096 dry), and gives the same output whatever the block size.
TEST(PostSlots, MonoRotaryProcessesLongBlocksWhole)
{
    const auto in = test::sine(700.0, 48000.0, 16384, 0.4f);
    std::vector<float> out[2];
    const int blocks[2] = { 8192, 64 };
    for (int k = 0; k < 2; ++k)
    {
        test::ModRig rig(48000.0, 8192);
        rig.params.set("sgOn", 1.0f);
        rig.renderer.stageFade[25] = 1.0f;
        out[k] = in;
        rig.post(out[k], nullptr, blocks[k]);
    }
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[0][i], out[1][i]) << i;
    double diff = 0.0;
    for (size_t i = 4096; i < 8192; ++i)
        diff += std::abs(out[0][i] - in[i]);
    EXPECT_GT(diff / 4096.0, 0.01);
}

// The chain reset puts the flanger back to rest; switching every slot on allocates nothing.
TEST(PostSlots, ChainResetClearsTheFlangerAndNothingAllocates)
{
    test::ModRig rig;
    for (const char* id : { "mgOn", "miOn", "sgOn", "sdOn" })
        rig.params.set(id, 1.0f);
    auto l = test::sine(300.0, 48000.0, 9600), r = l;
    const long before = test::countedAllocations.load();
    {
        test::CountAllocations counting;
        rig.post(l, &r); // includes the four switch-on resets
    }
    EXPECT_EQ(test::countedAllocations.load(), before);
    rig.renderer.resetChain();
    for (float v : rig.mods->postSlots.flanger.line[0].data)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
