// The rig-level keys of a rig tree: what the writer leaves out, what the reader fills in and
// derives for trees written before the sound versions existed, and hostile values.
#include "rig/RigTreeKeys.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace virn
{
namespace
{

// Builds a rig tree with the given properties and a PARAMS child, which is there even when no
// parameter is named. The 0.5 is arbitrary: these tests look at which parameters a tree holds, not
// at their values.
juce::ValueTree rigWith(std::initializer_list<std::pair<const char*, juce::var>> props,
                        std::initializer_list<const char*> paramIds = {})
{
    juce::ValueTree rig("VIRN_RIG");
    for (const auto& [key, value] : props)
        rig.setProperty(key, value, nullptr);
    juce::ValueTree params("PARAMS");
    for (auto* id : paramIds)
        params.setProperty(id, 0.5, nullptr);
    rig.appendChild(params, nullptr);
    return rig;
}

// Runs the reader on a state tree and hands that state back. The default argument makes a new
// state for each call; a ValueTree passed in shares its data, so leftovers put there beforehand
// meet the reader. The 2.5 and 0.7 come back as slRefDecay and slRefSize.
juce::ValueTree restored(const juce::ValueTree& rig, juce::ValueTree state = juce::ValueTree("VIRN"))
{
    restoreRigStateKeys(state, rig, 2.5, 0.7);
    return state;
}

TEST(RigTreeKeys, SoundVersionsAreDerivedForOlderTrees)
{
    struct Case
    {
        const char* what;
        juce::ValueTree rig;
        bool harmWarmth;
        int cabMatchV, fxV, wmV, fuzzV, soundV;
    };
    // Rows are best read in pairs. Adding wmMode to soundV 1 moves fxV from 1 to 2 and nothing
    // else. Dropping brightV from the fifth row turns harmWarmth off and leaves the other versions
    // at 2. In the last row the stored harmWarmth, fxV and cabMatchV are kept, while wmV and fuzzV
    // are still derived as 2 from soundV 1.
    const Case cases[] {
        { "nothing at all: the oldest forms", rigWith({}), false, 1, 1, 1, 1, 0 },
        { "soundV 1, no version keys", rigWith({ { "soundV", 1 } }), true, 2, 1, 2, 2, 1 },
        { "soundV 1 and wmMode", rigWith({ { "soundV", 1 } }, { "wmMode" }), true, 2, 2, 2, 2, 1 },
        { "soundV 2 and no fxV", rigWith({ { "soundV", 2 } }), true, 2, 2, 2, 2, 2 },
        { "brightV with anOn, wmMode, teqOn", rigWith({ { "brightV", 2 } }, { "anOn", "wmMode", "teqOn" }), true, 2, 2,
          2, 2, 0 },
        { "the same without brightV", rigWith({}, { "anOn", "wmMode", "teqOn" }), false, 2, 2, 2, 2, 0 },
        { "stored keys win", rigWith({ { "soundV", 1 }, { "harmWarmth", false }, { "fxV", 1 }, { "cabMatchV", "1" } }),
          false, 1, 1, 2, 2, 1 },
    };
    for (const auto& c : cases)
    {
        const auto s = restored(c.rig);
        EXPECT_EQ(bool(s["harmWarmth"]), c.harmWarmth) << c.what;
        EXPECT_EQ(int(s["cabMatchV"]), c.cabMatchV) << c.what;
        EXPECT_EQ(int(s["fxV"]), c.fxV) << c.what;
        EXPECT_EQ(int(s["wmV"]), c.wmV) << c.what;
        EXPECT_EQ(int(s["fuzzV"]), c.fuzzV) << c.what;
        EXPECT_EQ(int(s["soundV"]), c.soundV) << c.what;
        // No row stores anTrimV, so the reader gives the oldest trims, while the writer stamps 3.
        EXPECT_EQ(int(s["anTrimV"]), 1) << c.what;
    }
}

TEST(RigTreeKeys, ReaderFillsEveryKeyAndNormalisesOrders)
{
    juce::ValueTree state("VIRN");
    // Leftovers of an earlier rig: the first must go because the new rig lacks the key, the second
    // must be replaced.
    state.setProperty("pcapLite", "13", nullptr);
    state.setProperty("slRefDecay", 99.0, nullptr);
    const auto s =
        restored(rigWith({ { "slRefDecay", 7.0 }, { "shimStyle", 3 }, { "pedalOrder", "cp, or,hz" } }), state);
    EXPECT_EQ(double(s["rigTrimDb"]), 0.0);
    EXPECT_EQ(double(s["matchDb"]), 0.0);
    EXPECT_EQ(int(s["matchV"]), 1);
    EXPECT_EQ(double(s["slRefDecay"]), 2.5) << "the rig's own parameters decide, not a stored reference";
    EXPECT_EQ(double(s["slRefSize"]), 0.7);
    EXPECT_EQ(double(s["shimStyle"]), 0.0) << "only 0, 6 and 9 are styles";
    // The three named pedals keep their given order, with the blank before "or" trimmed. The other
    // ten are filled in around them, rs and fz in front and the rest behind.
    EXPECT_EQ(s["pedalOrder"].toString(), "rs,fz,cp,or,hz,nc,pu,qu,ec,pc0,pc1,pc2,pc3");
    EXPECT_EQ(s["postOrder"].toString(), "mg,mi,sg,sd");
    EXPECT_FALSE(s.hasProperty("pcapLite")) << "the previous rig's pedal LITE digits go";

    // The style is accepted as text too, and a rig that carries pcapLite itself keeps it.
    const auto six = restored(rigWith({ { "shimStyle", "6" }, { "pcapLite", "" } }));
    EXPECT_EQ(double(six["shimStyle"]), 6.0);
    EXPECT_TRUE(six.hasProperty("pcapLite"));
}

TEST(RigTreeKeys, HostileNumbersReadAsTheDefault)
{
    const double inf = std::numeric_limits<double>::infinity();
    const auto s = restored(rigWith({ { "rigTrimDb", inf },
                                      { "lrTrim", "nan" },
                                      { "matchDb", -inf },
                                      { "capTrim", std::numeric_limits<double>::quiet_NaN() },
                                      { "pmTight", 1.0e308 },
                                      { "hgVoice", 1.0e300 },
                                      { "anTrimV", "99999999999999999999" } }));
    EXPECT_EQ(double(s["rigTrimDb"]), 0.0);
    EXPECT_EQ(double(s["lrTrim"]), 0.0);
    EXPECT_EQ(double(s["matchDb"]), 0.0);
    EXPECT_EQ(double(s["capTrim"]), 0.0);
    // 1.0e308 is a valid double, so no default is demanded here, only a finite result.
    EXPECT_TRUE(std::isfinite(double(s["pmTight"])));
    // Converting a double beyond the int range is undefined in C++, so the value is clamped before
    // the cast.
    EXPECT_EQ(int(s["hgVoice"]), 1000000000) << "held inside the integer range";
    EXPECT_EQ(rigInt(juce::var(std::numeric_limits<double>::quiet_NaN()), 7), 7);
    // Text is cut toward zero, not rounded.
    EXPECT_EQ(rigInt(juce::var("2.7"), 0), 2);
    // Texts the framework's own number reading would overflow on.
    EXPECT_EQ(finiteRigNumber(rigWith({ { "capKnee", "1e600000023" } }), "capKnee", 0.0), 0.0);
    // This number would fit an int, which shows that the limit is one thousand million either way
    // and not the type's own range.
    EXPECT_EQ(rigInt(juce::var("-2147483648"), 0), -1000000000);
    // Blanks around the word are ignored; below, a readable "0" beats the fallback of true.
    EXPECT_TRUE(rigFlag(juce::var(" yes "), false));
    EXPECT_FALSE(rigFlag(juce::var("0"), true));
    EXPECT_EQ(rigInt(juce::var(), 3), 3);
}

// Rig files carry their numbers as text with a full stop; a host may have switched the C
// library to a language whose decimal mark is a comma.
TEST(RigTreeKeys, TextReadsTheSameUnderACommaLocale)
{
    const char* const texts[] = { "0.5", "-3.25", " 7.3", "1.5e-3", "+2.75dB", "1,5", "nan", "1e600000023" };
    // Read before the locale changes, these are the reference values for the second pass.
    std::vector<double> underC;
    for (auto* text : texts)
        underC.push_back(rigNumber(juce::var(text)));
    EXPECT_EQ(underC[0], 0.5);
    // A leading plus is accepted and the letters after the number are ignored.
    EXPECT_EQ(underC[4], 2.75);
    test::CommaLocale comma;
    // If the switch did not take, the loop would compare the C locale with itself and pass without
    // testing anything, so the test stops here.
    ASSERT_TRUE(comma.inForce());
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        const double now = rigNumber(juce::var(texts[i]));
        // NaN does not equal itself, so EXPECT_EQ would fail on the "nan" text even when both
        // readings agree.
        if (std::isnan(underC[i]))
            EXPECT_TRUE(std::isnan(now)) << texts[i];
        else
            EXPECT_EQ(now, underC[i]) << texts[i];
    }
    EXPECT_EQ(double(restored(rigWith({ { "rigTrimDb", "-3.5" } }))["rigTrimDb"]), -3.5);
}

TEST(RigTreeKeys, WriterLeavesOutWhatIsOffOrZero)
{
    struct Case
    {
        const char* key;
        juce::var stored;
        bool written;
        juce::var expected;
    };
    // What counts as off depends on the key: hgVoice -1 is left out but pedU -1 is written, and
    // pmTight -0.2 is left out while lrTrim -1.5 stays. An order is written only when it departs
    // from the usual one, and then in full: "hz,nc" gives nothing, "nc,hz" gives all thirteen
    // names.
    const Case cases[] {
        { "cabVoice", false, false, {} },
        { "cabVoice", 0, false, {} },
        { "cabVoice", "0", false, {} },
        { "cabVoice", "1", true, true },
        { "hgVoice", -1, false, {} },
        { "hgVoice", 4, true, 4 },
        { "pedU", -1, true, -1 },
        { "pmTight", -0.2, false, {} },
        { "pmTight", 0.4, true, 0.4 },
        { "lrTrim", -1.5, true, -1.5 },
        { "capTrim", -2.0, true, -2.0 },
        { "pedalOrder", "hz,nc", false, {} },
        { "pedalOrder", "nc,hz", true, "rs,fz,nc,hz,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { "postOrder", "sd", true, "sd,mg,mi,sg" },
        { "pcapLite", "", true, "" },
    };
    for (const auto& c : cases)
    {
        // One key per state, so a row cannot be influenced by another.
        juce::ValueTree state("VIRN");
        state.setProperty(c.key, c.stored, nullptr);
        juce::ValueTree rig("VIRN_RIG");
        writeRigStateKeys(rig, state);
        EXPECT_EQ(rig.hasProperty(c.key), c.written) << c.key << " = " << c.stored.toString();
        if (c.written)
        {
            EXPECT_EQ(rig[c.key], c.expected) << c.key;
        }
    }
}

TEST(RigTreeKeys, WriterOfAnEmptyStateWritesOnlyTheAlwaysKeys)
{
    juce::ValueTree state("VIRN");
    juce::ValueTree rig("VIRN_RIG");
    writeRigStateKeys(rig, state);
    writeSoundStamps(rig);
    writeVersionKeys(rig, state, false);
    juce::StringArray keys;
    for (int i = 0; i < rig.getNumProperties(); ++i)
        keys.add(rig.getPropertyName(i).toString());
    // Properties keep the order in which they were set, so this pins the order of the three writer
    // calls as well as the set of keys.
    EXPECT_EQ(keys.joinIntoString(","), "rigTrimDb,matchDb,matchV,brightV,soundV,harmWarmth,anTrimV,cabMatchV,fxV,"
                                        "fuzzV,wmV");
    EXPECT_EQ(bool(rig["harmWarmth"]), true);
    EXPECT_EQ(int(rig["anTrimV"]), 3);
    EXPECT_EQ(int(rig["matchV"]), 1);

    juce::ValueTree chainB("VIRN_RIG");
    writeVersionKeys(chainB, state, true);
    EXPECT_EQ(chainB.getNumProperties(), 1);
    EXPECT_EQ(int(chainB["anTrimV"]), 3) << "an A/B copy onto chain A keeps the current trims";
}

} // namespace
} // namespace virn
