/*
 * Guards the factory rig table as data: its row order, names, parameter entries, captures, impulse
 * responses and presets. Some tests read the rows directly. Others resolve a row with
 * factoryRigTargets on a test::LayoutHost and look at the parameter values the rig ends up with.
 * The later tests hold those values against the words in each rig's name and description, so a new
 * or renamed rig has to keep what its text says.
 */
#include "params/ParameterLookup.h"
#include "rig/RigTargets.h"
#include "tests/rig/RigTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

namespace virn
{
namespace
{

using test::rigIndex;
using test::rigNamed;

// The row numbers used throughout this file are positions in this list. A name inserted in the
// middle shifts the rows behind it and breaks those numbers, so the order is part of what is
// tested.
const char* const tableNames[] {
    "CHUGS",
    "CLEAN SPARKLE",
    "BLUES CRUNCH",
    "MODERN LEAD",
    "AMBIENT CLEAN",
    "SHIMMER CLEAN",
    "VIBE LEAD",
    "RUZAZA DIVO",
    "DJENT FULL RIG",
    "DJENT RIG 2 + VERB",
    "DUAL ZOZEROZOVO + DAZU",
    "ZOZEROZOVO LEAD",
    "TWIN CLEAN",
    "TWIN EDGE",
    "BASSMAN CRUNCH",
    "BASSMAN LEAD",
    "BASSMAN BASS",
    "BASS DI",
    "BASS - CLEAN DI + GROWL",
    "BASS - PICK PUNCH",
    "BASS - FUZZ BLEND",
    "METAL - BRUTAL V30",
    "METAL - DV-77 DJENT",
    "HARD ROCK - ROCKDRIVER",
    "BASS - VIRIVU CLEAN",
    "BASS - VIRIVU GRIT",
    "BASS - VIRIVU FINGER",
    "BASS - VIRIVU PICK",
    "BASS - VIRIVU DRIVE",
    "BASS - FINGER GRIND",
    "BASS - MID GROWL",
    "BASS - DEEP CLEAN",
    "BASS - VIRIVU DUB",
    "BASS - SVT CLEAN",
    "BASS - SVT GRIT",
    "BASS - SVT DRIVE",
    "BASS - SCOOP COMP",
    "AMBIENT CHUG",
    "COMPRESSED CLEAN",
    "DOUBLED CLEAN",
    "BASS - PICK DRIVE",
    "BASS - DEEP BODY",
    "HIGH GAIN - OPEN AIR",
    "GLASS PING-PONG",
    "CRUNCH - DOUBLE TRACKED",
    "DREAM VIBE",
    "DAZU SINGING LEAD",
    "HARMONY LEAD - E MINOR",
    "DARK MATTER CLEAN",
    "MAGNETAR CRUNCH",
    "CHUGS UP FRONT",
    "CHUG - TIGHT WAD",
    "CHUG - DEEP THUMP",
    "CHUG - GORILLA BITE",
    "CHUG - IRON BAR",
    "CHUG - CHUNKY",
    "CHUG - SALTED MIDS",
    "CHUG - SANDY CRUNCH",
    "CHUG - GATED CHUG",
    "CHUG - OCTAVE CHUG",
    "CHUG - HIGH OCTAVE",
    "CHUG - DROWNING",
    "CLEAN CHUG - AMBIENT OCTAVE",
    "CHUG - BIG FATSO",
    "METAL - DEAD STAR BINARY",
    "FX ONLY",
    "PICKIN' PARLOR",
    "SLAPBACK SUNDAY",
    "BRIGHT BITE",
    "OIL FIELD TWANG",
    "HONKY TONK CRUNCH",
    "MAIN STREET LEAD",
    "PORCH LIGHT BALLAD",
    "STEEL HORIZON",
    "RIVERBOAT TREMOLO",
    "HOT CHICKEN SOLO",
    "COMET DUST",
    "EVENT HORIZON",
    "ION STORM",
    "IIC+ RHYTHM",
    "IIC+ LEAD",
    "AQUA CLEAN",
    "CHIME TOWN",
    "BROWNFACE SOUL",
    "NASHVILLE SESSION LEAD",
    "ARENA COUNTRY",
    "ROCKABILLY TAPE ECHO",
};

// Fourteen rows: CHUGS, rows 50 to 61, and CHUG - BIG FATSO. The name alone does not decide it:
// AMBIENT CHUG (37) and CLEAN CHUG - AMBIENT OCTAVE (62) stay outside.
bool isChugFamilyRow(int row) { return row == 0 || (row >= 50 && row <= 61) || row == 63; }

std::set<int> rowsOf(std::initializer_list<int> rows) { return rows; }

TEST(FactoryRigTable, HoldsTheRowsInTheirFixedOrderWithUniqueNames)
{
    const auto& rigs = factoryRigs();
    // Both sizes are asserted before the loop, since it indexes the name list by table row and a
    // longer table would read past its end.
    ASSERT_EQ(rigs.size(), std::size(tableNames));
    ASSERT_EQ(rigs.size(), 87u);
    std::set<std::string> seen;
    for (size_t i = 0; i < rigs.size(); ++i)
    {
        EXPECT_STREQ(rigs[i].name, tableNames[i]) << "row " << i;
        // insert() reports false in second when the name is already there, so a duplicate fails on
        // its second row.
        EXPECT_TRUE(seen.insert(rigs[i].name).second) << rigs[i].name;
    }
    // The base rig is no row of the table, so looking it up by name must find nothing.
    EXPECT_EQ(findFactoryRigIndex(baseRig().name), -1);
}

TEST(FactoryRigTable, NamesAndDescriptionsArePlainPrintableText)
{
    // They reach menus, status lines and rig files: no control characters, nothing outside ASCII.
    const auto printable = [](const char* text) {
        // A null or empty text fails as well, so each rig has to carry both a name and a
        // description.
        if (text == nullptr || *text == 0)
            return false;
        // Read as unsigned, so that a byte such as 0xc3 counts as 195 and fails the upper bound
        // whether or not plain char is signed. What passes is 0x20 to 0x7e.
        for (auto* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
            if (*c < 0x20 || *c > 0x7e)
                return false;
        return true;
    };
    for (const auto& rig : factoryRigs())
    {
        EXPECT_TRUE(printable(rig.name)) << rig.name;
        EXPECT_TRUE(printable(rig.description)) << rig.name;
    }
    EXPECT_TRUE(printable(baseRig().name));
    EXPECT_TRUE(printable(baseRig().description));
}

TEST(FactoryRigTable, EveryOwnEntryNamesALayoutParameterWithinItsRange)
{
    test::LayoutHost host;
    for (const auto& rig : factoryRigs())
        for (const auto& entry : rig.params)
        {
            auto* p = host.tree.getParameter(entry.id);
            // Stops the test on an unknown ID, because the range is read through this pointer on
            // the next line.
            ASSERT_NE(p, nullptr) << rig.name << ": " << entry.id;
            const auto& range = p->getNormalisableRange();
            EXPECT_GE(entry.value, range.start) << rig.name << ": " << entry.id;
            EXPECT_LE(entry.value, range.end) << rig.name << ": " << entry.id;
        }
    // The base rig may name pcap0On although the layout need not have it; its other entries must
    // be layout parameters.
    for (const auto& entry : baseRig().params)
        EXPECT_TRUE(std::strcmp(entry.id, "pcap0On") == 0 || isLayoutParameterId(entry.id)) << entry.id;
    ASSERT_EQ(chugsBaseParams().size(), 193u);
    for (const auto& entry : chugsBaseParams())
    {
        EXPECT_TRUE(isLayoutParameterId(entry.id)) << entry.id;
        // The shared CHUGS values are held to 0 to 1, while a rig's own entries are checked
        // against the parameter's range, where an outGain of -3 is valid. The two tables must not
        // be mixed without converting.
        EXPECT_GE(entry.value, 0.0f) << entry.id;
        EXPECT_LE(entry.value, 1.0f) << entry.id;
    }
}

TEST(FactoryRigTable, OnlyTheChugsFamilyIsASnapshot)
{
    const auto& rigs = factoryRigs();
    for (int row = 0; row < int(rigs.size()); ++row)
    {
        const auto& rig = rigs[size_t(row)];
        if (isChugFamilyRow(row))
        {
            EXPECT_TRUE(rig.params.empty()) << rig.name;
            // Compares the address: the family shares one table and holds no copies, so an edit to
            // that table reaches all of its rows. Rows outside the family have a null pointer
            // here.
            EXPECT_EQ(rig.baseParams, &chugsBaseParams()) << rig.name;
            EXPECT_STREQ(rig.captureFile, rigs[0].captureFile) << rig.name;
        }
        else
            EXPECT_EQ(rig.baseParams, nullptr) << rig.name;
    }
}

TEST(FactoryRigTable, ContentColumnsNameWhatEachRigPlays)
{
    const auto& rigs = factoryRigs();
    // Compares each row with the first one in the list. The null check is needed because
    // EXPECT_STREQ takes two null pointers as equal, so rows without a capture would pass as
    // sharing one.
    const auto sameCapture = [&](std::initializer_list<int> rows) {
        for (int row : rows)
        {
            ASSERT_NE(rigs[size_t(row)].captureFile, nullptr) << rigs[size_t(row)].name;
            EXPECT_STREQ(rigs[size_t(row)].captureFile, rigs[size_t(*rows.begin())].captureFile)
                << rigs[size_t(row)].name;
        }
    };
    // Row 8, DJENT FULL RIG, plays the CHUGS capture too, yet it is not a CHUGS snapshot. Sharing
    // a capture does not make a row part of the family.
    sameCapture({ 0, 8, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63 });
    sameCapture({ 9, 49 });
    sameCapture({ 12, 43, 66, 69, 73 });
    sameCapture({ 13, 71 });
    sameCapture({ 68, 83 });
    sameCapture({ 72, 74, 86 });
    sameCapture({ 14, 44, 76 });
    sameCapture({ 67, 84 });
    sameCapture({ 79, 80 });
    const auto withCapture =
        rowsOf({ 0,  8,  9,  12, 13, 14, 15, 16, 43, 44, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
                 60, 61, 63, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 79, 80, 82, 83, 84, 85, 86 });
    for (int row = 0; row < int(rigs.size()); ++row)
    {
        const auto& rig = rigs[size_t(row)];
        // Works in both directions: a listed row without a capture fails, and so does an unlisted
        // row that has one. A rig that gains a capture has to be added to the list.
        EXPECT_EQ(rig.captureFile != nullptr, withCapture.count(row) == 1) << rig.name;
        if (rig.captureFile != nullptr)
        {
            EXPECT_TRUE(juce::String(rig.captureFile).endsWith(").nam")) << rig.name;
        }
        EXPECT_EQ(rig.pedalCaptureFile != nullptr, row == 84 || row == 85) << rig.name;
        EXPECT_EQ(rig.useDefaultStereoCab, row == 10) << rig.name;
    }

    // The same 19 rows that make up the bass menu. BASSMAN BASS, row 16, is missing here too and
    // must have no impulse responses.
    const auto bassRows = rowsOf({ 17, 18, 19, 20, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 40, 41 });
    const auto withIrs = rowsOf({ 7, 21, 22, 23, 49, 64, 76, 77, 78, 79, 80 });
    for (int row = 0; row < int(rigs.size()); ++row)
    {
        const auto& irs = rigs[size_t(row)].irFiles;
        if (bassRows.count(row) == 1)
        {
            EXPECT_STREQ(irs[0], "VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav");
            EXPECT_STREQ(irs[1], "VIRN Bass 8x10 - Ribbon (VIRN original, CC0).wav");
        }
        else if (withIrs.count(row) == 0)
        {
            EXPECT_EQ(irs[0], nullptr) << rigs[size_t(row)].name;
            EXPECT_EQ(irs[1], nullptr) << rigs[size_t(row)].name;
        }
    }
    EXPECT_STREQ(rigNamed("EVENT HORIZON").irFiles[0], "VIRN Match - Event Horizon (VIRN original, CC0).wav");
    EXPECT_STREQ(rigNamed("EVENT HORIZON").irFiles[1], "VIRN Match - Event Horizon (VIRN original, CC0).wav");
    EXPECT_STREQ(rigNamed("RUZAZA DIVO").irFiles[1], "VIRN Match - Ruzaza Divo (VIRN original, CC0).wav");
    // These three rows play the same pair of files as row 21, METAL - BRUTAL V30, one for each
    // mic.
    for (int row : { 64, 79, 80 })
        for (int mic : { 0, 1 })
            EXPECT_STREQ(rigs[size_t(row)].irFiles[size_t(mic)], rigs[21].irFiles[size_t(mic)]);
}

TEST(FactoryRigTable, RowsGivenInFullAndDerivedRowsKeepTheirEntries)
{
    const auto& blues = rigNamed("BLUES CRUNCH");
    ASSERT_EQ(blues.params.size(), 15u);
    EXPECT_STREQ(blues.params[0].id, "outGain");
    EXPECT_EQ(blues.params[0].value, -3.0f);
    EXPECT_EQ(blues.timeLabPreset, 0);
    EXPECT_EQ(blues.spaceLabPreset, 0);
    const auto& sparkle = rigNamed("CLEAN SPARKLE");
    EXPECT_EQ(sparkle.params.size(), 20u);
    EXPECT_EQ(sparkle.timeLabPreset, 2);
    EXPECT_EQ(sparkle.spaceLabPreset, 1);

    const auto& bite = rigNamed("BRIGHT BITE");
    ASSERT_EQ(bite.params.size(), 23u);
    struct Derived
    {
        const char* name;
        const char* base;
        size_t extra;
    };
    // A derived rig starts with its base rig's entries in the same order and adds its own behind
    // them. extra is the number added: CHIME TOWN has the 23 of BRIGHT BITE plus 14, so 37.
    for (const auto& d : { Derived { "AQUA CLEAN", "AMBIENT CLEAN", 28 }, Derived { "CHIME TOWN", "BRIGHT BITE", 14 },
                           Derived { "BROWNFACE SOUL", "BRIGHT BITE", 14 },
                           Derived { "NASHVILLE SESSION LEAD", "HOT CHICKEN SOLO", 11 },
                           Derived { "ARENA COUNTRY", "HONKY TONK CRUNCH", 8 },
                           Derived { "ROCKABILLY TAPE ECHO", "SLAPBACK SUNDAY", 9 } })
    {
        const auto& rig = rigNamed(d.name);
        const auto& base = rigNamed(d.base);
        // Must hold before the loop below, which uses the base's length to index the derived rig's
        // entries. Only the IDs are compared there, not the values.
        ASSERT_EQ(rig.params.size(), base.params.size() + d.extra) << d.name;
        for (size_t i = 0; i < base.params.size(); ++i)
            EXPECT_STREQ(rig.params[i].id, base.params[i].id) << d.name;
        EXPECT_EQ(rig.timeLabPreset, base.timeLabPreset) << d.name;
        EXPECT_EQ(rig.spaceLabPreset, base.spaceLabPreset) << d.name;
    }
    // A derived rig may keep its base's capture, as BROWNFACE SOUL does, or play another one, as
    // CHIME TOWN does.
    EXPECT_STREQ(rigNamed("BROWNFACE SOUL").captureFile, bite.captureFile);
    EXPECT_EQ(rigNamed("AQUA CLEAN").captureFile, nullptr);
    EXPECT_NE(rigNamed("CHIME TOWN").captureFile, bite.captureFile);

    // Entry counts cannot show which value a parameter ends with, so these checks resolve the
    // whole rig and read the result.
    test::LayoutHost host;
    const auto brownface = factoryRigTargets(host.tree, rigIndex("BROWNFACE SOUL"));
    EXPECT_EQ(brownface.at("eq1"), -1.0f);
    const auto chime = factoryRigTargets(host.tree, rigIndex("CHIME TOWN"));
    EXPECT_EQ(chime.at("tlTime"), 340.0f);
    EXPECT_EQ(chime.at("eq2"), -3.0f);
}

TEST(FactoryRigTable, OnlyTheVirivuRigsAreBassRigsAndCapturesOnlyPlayOnCaptureRigs)
{
    test::LayoutHost host;
    const auto& rigs = factoryRigs();
    for (int row = 0; row < int(rigs.size()); ++row)
    {
        const auto& rig = rigs[size_t(row)];
        // The blank after BASS matters: it lets in "BASS DI" and "BASS - ..." and keeps BASSMAN
        // CRUNCH and its like out.
        const bool bassName = juce::String(rig.name).startsWith("BASS ") && juce::String(rig.name) != "BASSMAN BASS";
        EXPECT_EQ(isBassFactoryRig(row), bassName) << rig.name;
        const auto targets = factoryRigTargets(host.tree, row);
        // A rig without a capture that selected CAPTURE would be silent; one with a capture plays it.
        EXPECT_EQ(std::lround(targets.at("ampModel")) == 3, rig.captureFile != nullptr) << rig.name;
    }
}

TEST(FactoryRigTable, EachRigSoundsLikeItsName)
{
    // Name words that promise a stage, and the target that keeps the promise.
    struct Promise
    {
        const char* word;
        const char* id;
        float atLeast;
    };
    // The words are matched as parts of the name, in capitals. "DOUB" covers both DOUBLED and
    // DOUBLE TRACKED, and "VERB" is also found inside RIVERBOAT TREMOLO, so that rig needs slOn as
    // well.
    const Promise promises[] {
        { "VIBE", "cpOn", 1 },        { "DOUB", "dbOn", 1 },
        { "HARMONY", "vlOn", 1 },     { "OCTAVE", "quOn", 1 },
        { "TREMOLO", "miOn", 1 },     { "COMP", "ncOn", 1 },
        { "SHIMMER", "slShimOn", 1 }, { "PING-PONG", "tlPingPong", 1 },
        { "MAGNETAR", "mgOn", 1 },    { "SLAPBACK", "tlOn", 1 },
        { "ECHO", "tlOn", 1 },        { "VERB", "slOn", 1 },
        { "FUZZ", "fzOn", 1 },        { "DUAL", "dualOn", 1 },
        { "CHUG", "hzOn", 1 },
    };
    test::LayoutHost host;
    const auto& rigs = factoryRigs();
    int checked = 0;
    for (int row = 0; row < int(rigs.size()); ++row)
    {
        const juce::String name = rigs[size_t(row)].name;
        const auto targets = factoryRigTargets(host.tree, row);
        for (const auto& p : promises)
            if (name.contains(p.word) && !(juce::String(p.word) == "CHUG" && name.startsWith("CLEAN CHUG")))
            {
                EXPECT_GE(targets.at(p.id), p.atLeast) << name << " promises " << p.id;
                ++checked;
            }
        // The gain limits apply to rigs that play a built-in amp model. TWIN CLEAN and BASSMAN
        // LEAD play captures, so their ampGain is not judged here.
        const bool builtIn = rigs[size_t(row)].captureFile == nullptr;
        if (builtIn && name.contains("CLEAN") && !name.startsWith("BASS"))
        {
            EXPECT_LE(targets.at("ampGain"), 4.0f) << name << " is a clean rig";
        }
        if (builtIn && (name.startsWith("METAL") || name.startsWith("HIGH GAIN") || name.contains("LEAD")))
        {
            EXPECT_GE(targets.at("ampGain"), 6.5f) << name << " is a gain rig";
        }
    }
    // Keeps the test from passing with nothing checked, as it would if renamed rigs no longer
    // matched the words.
    EXPECT_GT(checked, 20);
    EXPECT_EQ(factoryRigTargets(host.tree, rigIndex("FX ONLY")).at("ampOn"), 0.0f);
    EXPECT_EQ(factoryRigTargets(host.tree, rigIndex("DARK MATTER CLEAN")).at("eqLpf"), 6000.0f);
}

TEST(FactoryRigTable, EachRigPlaysTheEffectsItsDescriptionNames)
{
    // Description words that name an effect, and the switches of which one must be on. A word
    // after "without" names what the rig leaves out; a "top-boost" is an amp's channel.
    struct Named
    {
        const char* word;
        std::vector<const char*> ids;
    };
    // The words are in lower case because the description is lowered before the search. With
    // several IDs one switch is enough: a "gate" may be hzOn or gateOn. A phrase can meet two
    // rows, as "horizon gate" does, and hzOn then satisfies both.
    const Named named[] {
        { "slapback", { "tlOn" } },       { "echo", { "tlOn" } },
        { "delay", { "tlOn" } },          { "dotted 8th", { "tlOn" } },
        { "ping-pong", { "tlOn" } },      { "hall", { "slOn" } },
        { "room", { "slOn" } },           { "spring", { "slOn" } },
        { "studio", { "slOn" } },         { "verb", { "slOn" } },
        { "wash", { "slOn" } },           { "chorus", { "orOn" } },
        { "vibe", { "cpOn" } },           { "pulsar", { "puOn" } },
        { "boost", { "puOn" } },          { "horizon gate", { "hzOn" } },
        { "gate", { "hzOn", "gateOn" } }, { "neutron", { "ncOn", "bassOn" } },
        { "squeeze", { "ncOn" } },        { "octave", { "quOn", "slShimOn", "orShimOn" } },
        { "binary", { "dbOn" } },         { "doubled", { "dbOn" } },
        { "doubler", { "dbOn" } },        { "voicelab", { "vlOn" } },
        { "magnetar", { "mgOn" } },       { "flanger", { "mgOn" } },
        { "mira", { "miOn" } },           { "tremolo", { "miOn" } },
        { "stardust", { "sdOn" } },       { "plasma", { "fzOn" } },
        { "graphic eq", { "eqOn" } },     { "dual rig", { "dualOn" } },
    };
    test::LayoutHost host;
    const auto& rigs = factoryRigs();
    int checked = 0;
    for (int row = 0; row < int(rigs.size()); ++row)
    {
        const juce::String description = juce::String(rigs[size_t(row)].description).toLowerCase();
        const auto targets = factoryRigTargets(host.tree, row);
        for (const auto& n : named)
            for (int at = description.indexOf(n.word); at >= 0; at = description.indexOf(at + 1, n.word))
            {
                // Looks back 12 characters, which is just enough for "without the " before the
                // word, and 4 for "top-". max() keeps the start at 0 when the word stands near the
                // beginning. continue still runs the loop's step, so the next occurrence is looked
                // at.
                if (description.substring(std::max(0, at - 12), at).contains("without")
                    || description.substring(std::max(0, at - 4), at) == "top-")
                    continue;
                const bool on = std::any_of(n.ids.begin(), n.ids.end(), [&](const char* id) {
                    // Uses find() and not at(), so that a switch missing from the targets counts
                    // as off and does not throw.
                    const auto t = targets.find(id);
                    return t != targets.end() && t->second > 0.5f;
                });
                EXPECT_TRUE(on) << rigs[size_t(row)].name << " names \"" << n.word << "\"";
                ++checked;
            }
    }
    EXPECT_GT(checked, 100);
}

TEST(FactoryRigTable, PresetIndexesFollowTheEffectsRules)
{
    EXPECT_EQ(rigNamed("SLAPBACK SUNDAY").timeLabPreset, 0);
    EXPECT_EQ(rigNamed("SLAPBACK SUNDAY").spaceLabPreset, 5);
    EXPECT_EQ(rigNamed("MODERN LEAD").spaceLabPreset, 8);
    EXPECT_EQ(rigNamed("EVENT HORIZON").spaceLabPreset, 8);
    // EVENT HORIZON's gate voicing must come from its reference rig for that to be audible.
    const auto hzOn = [](const FactoryRig& rig) {
        bool on = false;
        for (const auto& p : rig.params)
            if (std::strcmp(p.id, "hzOn") == 0)
                on = p.value > 0.5f;
        return on;
    };
    // METAL - BRUTAL V30 is EVENT HORIZON's reference rig. If both had the same gate setting,
    // nothing would show which of the two rigs the voicing came from.
    EXPECT_NE(hzOn(rigNamed("EVENT HORIZON")), hzOn(rigNamed("METAL - BRUTAL V30")));
    for (const auto& rig : factoryRigs())
        EXPECT_LT(rig.timeLabPreset, int(timeLabPresets().size())) << rig.name;
}

TEST(FactoryRigTable, FirstUseFromTwoThreadsSeesOneTable)
{
    // Each thread writes its own element and both are joined before the reads, so the array needs
    // no lock. The addresses are compared, so two tables with equal content would still fail.
    const std::vector<FactoryRig>* seen[2] {};
    std::thread a([&] { seen[0] = &factoryRigs(); });
    std::thread b([&] { seen[1] = &factoryRigs(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->size(), 87u);
}

} // namespace
} // namespace virn
