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

// A new post order while a chord rings through the flanger, the tremolo and the rotary, at
// several rates and block sizes. Reversing the order swaps the sounding slots: the slots' output
// dips, the new order is taken at the silence 10 ms after the request whatever the block, held
// silent for 15 ms and brought back over 10 ms, with no step on the way. Moving the crusher,
// which is off, changes nothing that sounds: that order is taken at once and nothing dips.
TEST(PostSlots, ANewOrderWhileAChordRingsMakesNoStep)
{
    const struct
    {
        const char* name;
        std::uint16_t order;
        bool dips;
    } moves[] = {
        { "sd,sg,mi,mg", 0x1B, true },
        { "sd (off) first", 0x93, false },
    };
    for (const auto& move : moves)
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int block : { 32, 97, 512, 2048 })
            {
                const auto context =
                    juce::String(move.name) + ", " + juce::String(rate) + " Hz, block " + juce::String(block);
                test::ModRig rig(rate, 2048);
                for (const char* id : { "mgOn", "miOn", "sgOn" })
                    rig.params.set(id, 1.0f);
                const int half = int(rate / 2);
                auto chord = test::sine(220.0, rate, 2 * half, 0.4f);
                const auto fifth = test::sine(329.63, rate, 2 * half, 0.3f);
                for (size_t i = 0; i < chord.size(); ++i)
                    chord[i] += fifth[i];
                std::vector<float> first[2], second[2];
                for (int c = 0; c < 2; ++c)
                {
                    first[c].assign(chord.begin(), chord.begin() + half);
                    second[c].assign(chord.begin() + half, chord.end());
                }
                rig.post(first[0], &first[1], block);
                rig.mods->postSlots.requestedPostOrder.store(move.order);
                rig.post(second[0], &second[1], block);

                const auto ms = [rate](double t) { return size_t(t * rate / 1000.0); };
                // A step shows in the second difference, which the chord keeps far below it.
                const auto bend = [](const std::vector<float>& x, size_t i) {
                    return std::abs(x[i + 1] - 2.0f * x[i] + x[i - 1]);
                };
                for (int c = 0; c < 2; ++c)
                {
                    float steady = 0.0f, around = 0.0f, peakAfter = 0.0f, silentPeak = 0.0f;
                    // The modulation moves the chord's own bend about: take its largest before
                    // the move and once the new order plays.
                    for (size_t i = ms(100.0); i + 1 < first[c].size(); ++i)
                        steady = std::max(steady, bend(first[c], i));
                    for (size_t i = ms(200.0); i + 1 < second[c].size(); ++i)
                        steady = std::max(steady, bend(second[c], i));
                    std::vector<float> joined(first[c].end() - 2, first[c].end());
                    joined.insert(joined.end(), second[c].begin(), second[c].begin() + long(ms(100.0)));
                    for (size_t i = 1; i + 1 < joined.size(); ++i)
                        around = std::max(around, bend(joined, i));
                    for (size_t i = ms(10.5); i < ms(24.5); ++i)
                        silentPeak = std::max(silentPeak, std::abs(second[c][i]));
                    for (size_t i = ms(40.0); i < second[c].size(); ++i)
                        peakAfter = std::max(peakAfter, std::abs(second[c][i]));
                    EXPECT_LE(around, 1.5f * steady) << context << ", channel " << c;
                    EXPECT_GT(peakAfter, 0.3f) << context << ": the slots play again after the move";
                    if (move.dips)
                        EXPECT_EQ(silentPeak, 0.0f) << context << ", channel " << c;
                    else
                        EXPECT_GT(silentPeak, 0.1f) << context << ", channel " << c;
                }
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
