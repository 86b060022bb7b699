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

// Moving loop pedals on the board while a chord rings through the loop: the board fades only its
// own output for the move, while the loop still carries the amp's and the effects' ringing.
// CRESCENT moved past ORBIT (both sounding) is taken at a silence of the loop's own, without a
// step, and the loop plays again afterwards; CEPHEID, off, moved among them changes nothing that
// sounds, so the loop keeps playing straight through.
TEST(FxLoop, ReorderingItsPedalsWhileTheyRingMakesNoStep)
{
    const struct
    {
        const char* name;
        std::array<int, word::positions> codes;
        bool dips;
    } moves[] = {
        { "ORBIT before CRESCENT", { 11, 12, 0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10 }, true },
        { "CEPHEID (off) first", { 11, 12, 0, 1, 2, 6, 3, 4, 5, 7, 8, 9, 10 }, false },
    };
    constexpr int rate = 48000;
    for (const auto& move : moves)
        for (int block : { 32, 64, 97, 128, 512 })
        {
            const auto context = juce::String(move.name) + ", block " + juce::String(block);
            test::ModRig rig(48000.0, 512);
            rig.params.set("fxLoop", 1.0f);
            rig.params.set("ecOn", 1.0f);
            rig.params.set("orOn", 1.0f);
            rig.renderer.stageFade[21] = rig.renderer.stageFade[22] = 1.0f;
            auto y = test::sine(220.0, 48000.0, rate, 0.4f);
            for (size_t i = 0; i < y.size(); ++i)
                y[i] += 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * 329.63 * double(i) / 48000.0));
            std::vector<float> first(y.begin(), y.begin() + rate / 2), second(y.begin() + rate / 2, y.end());
            rig.loop(first, nullptr, block);

            rig.board->requestedPedalOrder.store(word::pack(move.codes));
            std::vector<float> silent(size_t(block), 0.0f);
            ChainBlock b { rig.renderer, rig.host };
            b.numSamples = block;
            b.mono = silent.data();
            for (int k = 0; k < 1000 && rig.board->activeOrder() != word::pack(move.codes); ++k)
                rig.board->process(b);
            ASSERT_EQ(rig.board->activeOrder(), word::pack(move.codes)) << context;
            rig.loop(second, nullptr, block);

            // A step shows in the second difference, which the two tones keep far below it.
            const auto bend = [](const std::vector<float>& x, size_t i) {
                return std::abs(x[i + 1] - 2.0f * x[i] + x[i - 1]);
            };
            float steady = 0.0f, around = 0.0f, quietest = 1.0f, peakAfter = 0.0f;
            for (size_t i = size_t(rate / 10); i + 1 < first.size(); ++i)
                steady = std::max(steady, bend(first, i));
            std::vector<float> joined(first.end() - 2, first.end());
            joined.insert(joined.end(), second.begin(), second.begin() + rate / 10);
            for (size_t i = 1; i + 1 < joined.size(); ++i)
                around = std::max(around, bend(joined, i));
            // The loudest sample of each 5 ms over the first 100 ms after the move.
            for (size_t at = 0; at < size_t(rate / 10); at += size_t(rate / 200))
            {
                float peak = 0.0f;
                for (size_t i = at; i < at + size_t(rate / 200); ++i)
                    peak = std::max(peak, std::abs(second[i]));
                quietest = std::min(quietest, peak);
            }
            for (size_t i = size_t(rate / 10); i < second.size(); ++i)
                peakAfter = std::max(peakAfter, std::abs(second[i]));
            EXPECT_LE(around, 1.5f * steady) << context;
            EXPECT_GT(peakAfter, 0.5f) << context << ": the loop plays again after the move";
            if (move.dips)
                EXPECT_LT(quietest, 0.01f) << context;
            else
                EXPECT_GT(quietest, 0.1f) << context;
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
