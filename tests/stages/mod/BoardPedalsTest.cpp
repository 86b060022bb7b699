#include "tests/stages/mod/ModRig.h"
#include "tests/support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace virn;

namespace
{

void boardBlocks(test::ModRig& rig, std::vector<float>& x, bool keysPass = false)
{
    for (size_t at = 0; at + 128 <= x.size(); at += 128)
    {
        ChainBlock b { rig.renderer, rig.host };
        b.numSamples = 128;
        b.mono = x.data() + at;
        b.keysPedalPass = keysPass;
        rig.board->process(b);
    }
}

// ORBIT switched on after a second of playing starts with the last 21 ms in its lines.
TEST(BoardPedals, OrbitWarmStartsFromTheInputHistory)
{
    test::ModRig rig;
    auto x = test::sine(220.0, 48000.0, 48000, 0.3f);
    boardBlocks(rig, x);
    const auto& lines = rig.mods->chorus.boardChorus().modern.line[0].data;
    EXPECT_EQ(test::peakAbs(lines), 0.0f);
    rig.params.set("orOn", 1.0f);
    std::vector<float> y(128, 0.0f);
    boardBlocks(rig, y);
    EXPECT_GT(test::peakAbs(lines), 0.1f);
}

// Behind PULSAR the history holds the driven signal that reaches the chorus, not the
// board's input.
TEST(BoardPedals, OrbitWarmStartHoldsTheSignalThatReachesIt)
{
    test::ModRig rig;
    rig.params.set("puOn", 1.0f);
    rig.params.set("puDrive", 1.0f);
    const auto input = test::sine(220.0, 48000.0, 48000, 0.02f);
    auto x = input;
    boardBlocks(rig, x);
    const std::vector<float> lastIn(input.end() - 1008, input.end()), lastOut(x.end() - 1008, x.end());
    const float inPeak = test::peakAbs(lastIn), outPeak = test::peakAbs(lastOut);
    ASSERT_GT(outPeak, 2.0f * inPeak) << "the drive changes the level the chorus sees";

    rig.params.set("orOn", 1.0f);
    std::vector<float> y(128, 0.0f);
    boardBlocks(rig, y);
    const auto& lines = rig.mods->chorus.boardChorus().modern.line[0].data;
    EXPECT_NEAR(test::peakAbs(lines), outPeak, 0.15f * outPeak) << "board input peak " << inPeak;
}

// CRESCENT's SCRIPT make-up is one value for both places: moved from the board to the FX
// loop, the pedal keeps its level instead of gliding up from unity again.
TEST(BoardPedals, CrescentMakeupIsSharedByBothPlaces)
{
    test::ModRig rig;
    rig.renderer.rig.pedU.store(16);
    rig.params.set("ecOn", 1.0f);
    rig.params.set("ecBlock", 0.0f);
    auto x = test::sine(220.0, 48000.0, 24000, 0.3f);
    boardBlocks(rig, x);
    const float revised = std::pow(10.0f, 0.055f);
    EXPECT_EQ(rig.mods->phaser.makeupGain(), revised);

    rig.params.set("fxLoop", 1.0f);
    std::vector<float> left(128, 0.1f), right(128, 0.1f);
    rig.loop(left, &right);
    EXPECT_EQ(rig.mods->phaser.makeupGain(), revised) << "the loop starts where the board left it";

    rig.params.set("ecBlock", 1.0f);
    auto more = test::sine(220.0, 48000.0, 24000, 0.3f), moreRight = more;
    rig.loop(more, &moreRight);
    EXPECT_EQ(rig.mods->phaser.makeupGain(), 1.0f) << "BLOCK takes it back to unity";
}

// With the FX loop on, the board's modulation pedals are excluded: they stay faded out there.
TEST(BoardPedals, TheFxLoopTakesThePedalsOffTheBoard)
{
    test::ModRig rig;
    for (const char* id : { "quOn", "ecOn", "orOn", "cpOn" })
        rig.params.set(id, 1.0f);
    auto x = test::sine(220.0, 48000.0, 4096, 0.3f);
    boardBlocks(rig, x);
    for (int code : { 3, 4, 5, 6 })
        EXPECT_EQ(rig.renderer.stageFade[size_t(PedalBoard::fadeIndexFor(code))], 1.0f) << code;
    rig.params.set("fxLoop", 1.0f);
    boardBlocks(rig, x);
    for (int code : { 3, 4, 5, 6 })
        EXPECT_EQ(rig.renderer.stageFade[size_t(PedalBoard::fadeIndexFor(code))], 0.0f) << code;
    // Fully off on the board, CRESCENT's and CEPHEID's lights go dark.
    rig.params.set("ecOn", 0.0f);
    rig.params.set("cpOn", 0.0f);
    boardBlocks(rig, x);
    EXPECT_EQ(rig.mods->phaser.display(), 0.0f);
    EXPECT_EQ(rig.mods->vibe.display(), 0.0f);
}

// LATCH toggles on each new press of HOLD / TAP; holding it does not toggle again.
TEST(BoardPedals, RedshiftLatchTogglesOnEachPress)
{
    test::ModRig rig;
    rig.params.set("wmOn", 1.0f);
    rig.params.set("wmMode", 2.0f);
    std::vector<float> x(128, 0.0f);
    const bool presses[] = { true, true, false, true, false, false };
    const bool engaged[] = { true, true, true, false, false, false };
    for (int k = 0; k < 6; ++k)
    {
        rig.params.set("wmTrig", presses[k] ? 1.0f : 0.0f);
        boardBlocks(rig, x);
        EXPECT_EQ(rig.mods->redshift.engaged.load(), engaged[k]) << k;
    }
    rig.params.set("wmMode", 0.0f);
    boardBlocks(rig, x);
    EXPECT_FALSE(rig.mods->redshift.engaged.load());
}

// Presses that come and go between two blocks (a quick tap at a large block, a footswitch's
// press and release in one MIDI buffer) reach LATCH through the trigger's listener: one toggles,
// two cancel out, and those made while the pedal is off are dropped.
TEST(BoardPedals, RedshiftLatchCountsPressesBetweenBlocks)
{
    test::ModRig rig;
    rig.params.set("wmOn", 1.0f);
    rig.params.set("wmMode", 2.0f);
    std::vector<float> x(128, 0.0f);
    auto& pedal = rig.mods->redshift;
    const auto tap = [&] {
        pedal.parameterValueChanged(0, 1.0f);
        pedal.parameterValueChanged(0, 0.0f);
    };
    const struct
    {
        int taps;
        bool on, engaged;
    } steps[] = { { 1, true, true }, { 0, true, true },  { 1, true, false }, { 2, true, false },
                  { 3, true, true }, { 1, false, true }, { 0, true, true } };
    for (const auto& step : steps)
    {
        rig.params.set("wmOn", step.on ? 1.0f : 0.0f);
        for (int k = 0; k < step.taps; ++k)
            tap();
        boardBlocks(rig, x);
        EXPECT_EQ(pedal.engaged.load(), step.engaged) << step.taps << " taps, on " << step.on;
    }
}

// A change of the legacy flag resets the shifter and hands it the revision.
TEST(BoardPedals, RedshiftLegacyFlagResetsTheShifter)
{
    test::ModRig rig;
    rig.params.set("wmOn", 1.0f);
    rig.params.set("wmTreadle", 1.0f);
    auto x = test::sine(220.0, 48000.0, 4096, 0.3f);
    boardBlocks(rig, x);
    EXPECT_EQ(rig.mods->redshift.shifter().revision, 0);
    rig.mods->redshift.legacy.store(true);
    std::vector<float> y(128, 0.0f);
    boardBlocks(rig, y);
    EXPECT_EQ(rig.mods->redshift.shifter().revision, 1);
}

} // namespace
