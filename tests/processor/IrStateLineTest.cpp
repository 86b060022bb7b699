/*
 * Plays silence through a prepared processor until the cab slots of chain A settle, then compares
 * the text of formatIrStateLine with the status those slots report. The first test checks the
 * wording and order of the line for several mic set-ups. The second puts a one-sample IR into a
 * slot and checks when the line marks it as heard. Both must play blocks before they read
 * anything, since a slot's hand-over advances only while audio is processed.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/IrStateLine.h"
#include "tests/support/WavFiles.h"

#include <cmath>
#include <iostream>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct TempFolder
{
    // The random 64-bit suffix keeps runs that share the temp directory apart, so the recursive
    // delete in the destructor removes only this run's files.
    juce::File dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("virn-ir-state-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

// A decaying impulse with its peak first, so the loader keeps every sample.
juce::AudioBuffer<float> decayingIr(int length)
{
    juce::AudioBuffer<float> ir(1, length);
    // Even samples start from 0.9 and odd ones from -0.5 under an envelope falling to about e^-6,
    // so no later sample exceeds the first. With length 2400 the last one is about -0.0012.
    for (int i = 0; i < length; ++i)
        ir.setSample(0, i, (i % 2 == 0 ? 0.9f : -0.5f) * std::exp(-6.0f * float(i) / float(length)));
    return ir;
}

void playBlocks(VirnProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        // processBlock writes its output into the same buffer; without the clear, each block would
        // be fed the result of the one before.
        buffer.clear();
        p.processBlock(buffer, midi);
    }
}

// Plays until every slot of cab A has finished its hand-over and the slots that can be heard
// hold an IR, the way the cab log finds a settled chain.
bool playUntilSettled(VirnProcessor& p, int timeoutMs = 20000)
{
    return test::pumpUntil(
        [&] {
            playBlocks(p, 4);
            // Slots 0 and 1 are the built-in IRs of mics 1 and 2, slots 2 and 3 their user IRs,
            // hence s - 2 as the mic index. A mic's on switch is not looked at, so the built-in
            // slot of a mic that is off must settle too.
            for (int s = 0; s < 4; ++s)
            {
                const auto st = p.cabSimA.slot(s).status();
                // A user slot without a user IR is not played, so nothing advances it.
                if (s >= 2 && !p.cabSimA.hasUserIr[s - 2].load())
                    continue;
                // A length of 0 or 1 counts as no IR. Only the active engine's length matters; the
                // other engine may be empty.
                if (st.swapState != 0 || st.engineIrLength[st.activeEngine] <= 1)
                    return false;
            }
            return true;
        },
        timeoutMs);
}

juce::String slotPattern(const ConvolutionSlot::Status& s)
{
    // Has to match the formatter character for character, for example "[st0 act1 0/2404]", with "
    // LOST" before the bracket after a lost swap.
    return "[st" + juce::String(s.swapState) + " act" + juce::String(s.activeEngine) + " "
           + juce::String(s.engineIrLength[0]) + "/" + juce::String(s.engineIrLength[1]) + (s.swapLost ? " LOST" : "")
           + "]";
}

struct Case
{
    const char* name;
    const char* userIrMic1; // file name, or null
    bool mic2On;
    juce::StringArray expected; // pieces the line must hold, in order
};
} // namespace

TEST(IrStateLine, DescribesWhatEachMicPlays)
{
    TempFolder tmp;
    // In the second case the file name itself holds quotes, which the line prints unescaped. Its
    // len=2400 is the length of the file, not the 2404 samples the engine reports.
    const std::vector<Case> cases {
        { "both mics built-in",
          nullptr,
          true,
          { " | mic1 on=1 useIr=1 userIr=0 builtin[st0 act", "] user[st0 act",
            " | mic2 on=1 useIr=1 userIr=0 builtin[st0 act" } },
        { "user IR on mic 1",
          "close \"SM57\".wav",
          true,
          { " | mic1 on=1 useIr=1 userIr=1 \"close \"SM57\".wav\" len=2400@48000 builtin[st0 act",
            " | mic2 on=1 useIr=1 userIr=0 builtin[" } },
        { "mic 2 off", nullptr, false, { " | mic1 on=1 ", " | mic2 on=0 useIr=1 userIr=0 builtin[st0 act" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = test::makePrepared(rate, block);
        // The start rig brings user IRs of its own.
        p->cabinets().clearCabIr(0);
        p->cabinets().clearCabIr(1);
        if (c.userIrMic1 != nullptr)
        {
            const auto file = tmp.dir.getChildFile(c.userIrMic1);
            test::writeWav(file, decayingIr(2400), rate);
            juce::String error;
            p->cabinets().loadCabIr(error, 0, file);
            ASSERT_TRUE(error.isEmpty()) << error;
        }
        test::setPlain(*p, "mic2On", c.mic2On ? 1.0f : 0.0f);
        // The lambda runs only if the assertion fails, and its flag is a throw-away.
        ASSERT_TRUE(playUntilSettled(*p)) << [&] {
            bool e = false;
            return formatIrStateLine(*p, e);
        }();

        bool heardEmpty = false;
        const auto line = formatIrStateLine(*p, heardEmpty);
        EXPECT_FALSE(heardEmpty) << line;
        EXPECT_FALSE(line.contains("HEARD-IR-EMPTY")) << line;

        int from = 0;
        for (const auto& piece : c.expected)
        {
            const int at = line.indexOf(from, piece);
            EXPECT_GE(at, 0) << "\"" << piece << "\" in " << line;
            // A missing piece leaves the search position where it was, so the later pieces are
            // still looked for and one miss doesn't fail them all.
            from = at < 0 ? from : at + piece.length();
        }
        // Each slot's status appears as published, built-in before user, mic 1 before mic 2.
        from = 0;
        // Visits slots 0, 2, 1, 3. No block is played between formatting the line and reading
        // these statuses, so the two can be compared.
        for (int i = 0; i < 2; ++i)
            for (const int s : { i, 2 + i })
            {
                const auto piece = slotPattern(p->cabSimA.slot(s).status());
                const int at = line.indexOf(from, piece);
                EXPECT_GE(at, 0) << "slot " << s << " " << piece << " in " << line;
                from = at < 0 ? from : at + piece.length();
            }
        if (c.userIrMic1 != nullptr)
        {
            const auto user = p->cabSimA.slot(2).status();
            // The file's 2400 samples after four zeros: it starts at its rise.
            EXPECT_EQ(user.engineIrLength[user.activeEngine], 2404) << line;
        }
    }
}

TEST(IrStateLine, AnEmptyHeardIrIsFlaggedAndTheFlagIsNeverCleared)
{
    auto p = test::makePrepared(rate, block);
    p->cabinets().clearCabIr(0);
    p->cabinets().clearCabIr(1);
    ASSERT_TRUE(playUntilSettled(*p)) << [&] {
        bool e = false;
        return formatIrStateLine(*p, e);
    }();
    {
        // The flag gathers over several lines while the marker in the text speaks for this line
        // alone: here the flag stays true though the line has no marker.
        bool heardEmpty = true; // set by an earlier line
        const auto line = formatIrStateLine(*p, heardEmpty);
        EXPECT_TRUE(heardEmpty) << line;
        EXPECT_FALSE(line.contains("HEARD-IR-EMPTY")) << line;
    }

    // Mic 1's built-in slot ends up playing a one-sample IR, as a failed build would leave it.
    {
        const juce::ScopedLock lock(p->cabSimA.cabLock);
        juce::AudioBuffer<float> single(1, 1);
        single.setSample(0, 0, 1.0f);
        p->cabSimA.slot(0).installDirect(single, rate);
    }
    // playUntilSettled can't serve here: it takes a length of 1 as unsettled and would run into
    // its timeout.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            playBlocks(*p, 4);
            const auto st = p->cabSimA.slot(0).status();
            return st.swapState == 0 && st.engineIrLength[st.activeEngine] == 1;
        },
        20000));

    struct EmptyCase
    {
        const char* name;
        float mic1On, mic1IrOn;
        bool flagged;
    };
    // Slot 0 keeps its one-sample IR in all three cases; only the switches differ. Turning the
    // mic's IR off does not lift the flag, turning the mic off does.
    for (const auto& c : { EmptyCase { "on, IR on, no user IR: the built-in slot is heard", 1.0f, 1.0f, true },
                           EmptyCase { "on, IR off", 1.0f, 0.0f, true }, EmptyCase { "off", 0.0f, 1.0f, false } })
    {
        SCOPED_TRACE(c.name);
        test::setPlain(*p, "mic1On", c.mic1On);
        test::setPlain(*p, "mic1IrOn", c.mic1IrOn);
        // Starts false for each case, or the true left by the first two would fail the "off" case.
        bool heardEmpty = false;
        const auto line = formatIrStateLine(*p, heardEmpty);
        EXPECT_EQ(heardEmpty, c.flagged) << line;
        // Cutting the line at mic 2 shows that the marker stands in the section of the mic
        // concerned, not just somewhere in the line.
        const auto mic1 = line.upToFirstOccurrenceOf(" | mic2", false, false);
        EXPECT_EQ(mic1.contains(" !!HEARD-IR-EMPTY(1)"), c.flagged) << line;
        EXPECT_FALSE(line.fromFirstOccurrenceOf(" | mic2", false, false).contains("HEARD-IR-EMPTY")) << line;
        if (c.flagged)
        {
            EXPECT_TRUE(mic1.endsWith("] !!HEARD-IR-EMPTY(1)")) << line;
        }
    }
}
