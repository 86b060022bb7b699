// The two upgrade steps of older rigs on the live processor: the ORBIT shimmer that moved to
// DARUV EDO, and ROVAVURAD rigs that ran on top of bass mode, keys mode or the VIRIVU BX amp.
#include "RigRoadSupport.h"
#include "storage/UserDataStore.h"

#include <gtest/gtest.h>

using namespace virn;
using namespace virn::test;

namespace
{

// The cases share one processor, so each one first sets the parameters it checks or feeds to the
// migration; nothing left by the previous case can decide the result.
TEST(RigMigrationOnProcessor, OrbitShimmerMovesToTheReverb)
{
    ScratchUser user;
    VirnProcessor p(false);
    struct Case
    {
        const char* what;
        int format;
        float orOn, orShimOn, orShim, orMix, slOn, slAlgo;
        // A negative wantSlShimmer means the amount must stay as it was before the migration.
        float wantSlShimOn, wantSlShimmer, wantSlOn, wantOrOn, wantOrShimOn, wantSlAlgo;
    };
    // With format 2 and orShim 0.35, the amount lands in slShimmer and slOn goes to 1. An orMix of
    // 0.005 then lets ORBIT be switched off, while 0.5 keeps it on with its shimmer flag cleared.
    // In the format 1 rows, slAlgo 4 turns into 0 plus the shimmer flag, and slAlgo 2 is left
    // alone.
    const Case cases[] {
        { "format 1, IR mode without a file: the shimmer hall", 1, 0, 0, 0, 0.5f, 0, 4, 1, -1, 0, 0, 0, 0 },
        { "format 1, another algorithm", 1, 0, 0, 0, 0.5f, 0, 2, 0, -1, 0, 0, 0, 2 },
        { "format 2, ORBIT only there for its shimmer", 2, 1, 1, 0.35f, 0.005f, 0, 0, 1, 0.35f, 1, 0, 0, 0 },
        { "format 2, ORBIT also mixed in", 2, 1, 1, 0.35f, 0.5f, 0, 0, 1, 0.35f, 1, 1, 0, 0 },
        { "format 2, ORBIT off, flag on", 2, 0, 1, 0.35f, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0 },
        { "format 2, flag off", 2, 1, 0, 0.35f, 0.5f, 0, 0, 0, -1, 0, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        setPlain(p, "slShimOn", 0.0f);
        setPlain(p, "slShimmer", 0.0f);
        setPlain(p, "orOn", c.orOn);
        setPlain(p, "orShimOn", c.orShimOn);
        setPlain(p, "orShim", c.orShim);
        setPlain(p, "orMix", c.orMix);
        setPlain(p, "slOn", c.slOn);
        setPlain(p, "slAlgo", c.slAlgo);
        // Read back through the parameter instead of assumed, so the "unchanged" rows compare with
        // what the processor really holds.
        const float shimmerBefore = plain(p, "slShimmer");
        p.migrateOrbitShimmer(c.format);
        EXPECT_EQ(plain(p, "slShimOn"), c.wantSlShimOn) << c.what;
        EXPECT_NEAR(plain(p, "slShimmer"), c.wantSlShimmer < 0 ? shimmerBefore : c.wantSlShimmer, 0.01f) << c.what;
        EXPECT_EQ(plain(p, "slOn"), c.wantSlOn) << c.what;
        EXPECT_EQ(plain(p, "orOn"), c.wantOrOn) << c.what;
        EXPECT_EQ(plain(p, "orShimOn"), c.wantOrShimOn) << c.what;
        EXPECT_EQ(plain(p, "slAlgo"), c.wantSlAlgo) << c.what;
    }
}

TEST(RigMigrationOnProcessor, RovavuradBecomesAGuitarRig)
{
    ScratchUser user;
    VirnProcessor p(false);
    struct Case
    {
        float anOn, bassOn, keysOn, ampModel;
        const char* logged; // nullptr: nothing changes
        float wantAmp;
    };
    // Row one has amp 4 under bass mode and ends on amp 2; row two leaves keys mode with amp 0
    // untouched. Row three keeps bass, keys and amp 4 because anOn is 0, and row four has nothing
    // underneath to clear.
    const Case cases[] {
        { 1, 1, 0, 4, "1.76.42 migrate: ROVAVURAD session/rig had BASS VIRIVU BX -> GUITAR / ZOZEROZOVO underneath",
          2 },
        { 1, 0, 1, 0, "1.76.42 migrate: ROVAVURAD session/rig had KEYS -> GUITAR / ZOZEROZOVO underneath", 0 },
        { 0, 1, 1, 4, nullptr, 4 },
        { 1, 0, 0, 1, nullptr, 1 },
    };
    for (const auto& c : cases)
    {
        setPlain(p, "anOn", c.anOn);
        setPlain(p, "bassOn", c.bassOn);
        setPlain(p, "keysOn", c.keysOn);
        setPlain(p, "ampModel", c.ampModel);
        // The event list carries over from case to case, so the entries from this index on are the
        // ones this case added.
        const int eventsBefore = p.getEvents().size();
        p.migrateRovavuradSession();
        const auto events = p.getEvents();
        if (c.logged == nullptr)
        {
            EXPECT_EQ(plain(p, "bassOn"), c.bassOn);
            EXPECT_EQ(plain(p, "keysOn"), c.keysOn);
            // Other events may appear here; just a migration message would be wrong.
            for (int i = eventsBefore; i < events.size(); ++i)
                EXPECT_FALSE(events[i].contains("migrate")) << events[i];
        }
        else
        {
            EXPECT_EQ(plain(p, "bassOn"), 0.0f);
            EXPECT_EQ(plain(p, "keysOn"), 0.0f);
            bool found = false;
            // Matching the end of the entry tolerates any text the log puts in front of the
            // message.
            for (int i = eventsBefore; i < events.size(); ++i)
                found = found || events[i].endsWith(c.logged);
            EXPECT_TRUE(found) << c.logged;
        }
        EXPECT_EQ(plain(p, "ampModel"), c.wantAmp);
        p.migrateRovavuradSession();
        EXPECT_EQ(p.getEvents().size(), events.size()) << "a second run changes nothing";
    }
}

// A host restores a session saved while the rig menus still had a COUNTRY group, with no window
// open: the session's own group selections take the category of the rig it names (or go when it
// names no factory rig), and the settings file loses them, so the next save carries none.
TEST(RigMigrationOnProcessor, ARestoredSessionNamesNoCountryGroup)
{
    // Comes before the settings are written, so they land in the scratch folder and not in the
    // player's own.
    ScratchUser user;
    struct Case
    {
        const char* identity; // root attributes naming the rig
        const char* want;     // lastGroup and presetGroup afterwards; nullptr: removed
    };
    // A rig name without a rigKind is still looked up among the factory rigs, as row two shows.
    // Row three names a factory rig but says "user", and that kind wins: both group attributes go.
    const Case cases[] {
        { R"(rigKind="factory" rigName="EVENT HORIZON")", "2" },
        { R"(rigName="HONKY TONK CRUNCH")", "1" },
        { R"(rigKind="user" rigName="BLUES CRUNCH")", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.identity);
        // Written anew for each case, because the restore removes the two group entries. The group
        // is stored once by name and once by number, and defaultRig is the control that must
        // survive.
        ASSERT_TRUE(writeUiSetting("rigGroup", "COUNTRY"));
        ASSERT_TRUE(writeUiSetting("lastGroup", 4));
        ASSERT_TRUE(writeUiSetting("defaultRig", "Mine"));
        VirnProcessor p(false);
        // The old group appears as padded lower-case text in one attribute and as a number in the
        // other, and both have to be recognised. browseGroup="3" is the control that has to come
        // through unchanged.
        const auto xml = juce::parseXML(juce::String("<VIRN soundV=\"1\" ") + c.identity
                                        + R"( lastGroup=" country " presetGroup="4" browseGroup="3"/>)");
        ASSERT_NE(xml, nullptr);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(*xml, state);
        p.setStateInformation(state.getData(), int(state.getSize()));

        // The checks read a fresh save instead of the live state, since what matters is what the
        // host would store next.
        juce::MemoryBlock saved;
        p.getStateInformation(saved);
        const auto back = juce::AudioProcessor::getXmlFromBinary(saved.getData(), int(saved.getSize()));
        ASSERT_NE(back, nullptr);
        for (auto* key : { "lastGroup", "presetGroup" })
        {
            if (c.want == nullptr)
                EXPECT_FALSE(back->hasAttribute(key)) << key << " = " << back->getStringAttribute(key);
            else
                EXPECT_EQ(back->getStringAttribute(key), c.want) << key;
        }
        EXPECT_EQ(back->getStringAttribute("browseGroup"), "3");
        EXPECT_TRUE(readUiSetting("rigGroup").isVoid());
        EXPECT_TRUE(readUiSetting("lastGroup").isVoid());
        EXPECT_EQ(readUiSetting("defaultRig").toString(), "Mine");
    }
}

// virn-render plays through a rig file and through a factory rig by name.
TEST(RigMigrationOnProcessor, VirnRenderPlaysRigFilesAndFactoryRigs)
{
    // The variables it sets are inherited by the child process, so the tool also runs against the
    // scratch folders.
    ScratchUser user;
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built";
    juce::ValueTree rig("VIRN_RIG");
    juce::ValueTree params("PARAMS");
    params.setProperty("ampModel", 0.0, nullptr);
    rig.appendChild(params, nullptr);
    juce::ValueTree files("FILES");
    // Nothing creates this file, so the rig has to load and render with its IR missing.
    files.setProperty("ir0", user.root.getChildFile("gone/cab.wav").getFullPathName(), nullptr);
    rig.appendChild(files, nullptr);
    const auto rigFile = user.root.getChildFile("mine.virnrig");
    ASSERT_TRUE(rigFile.replaceWithText(rig.toXmlString()));

    for (const juce::StringArray& extra : { juce::StringArray { "--rig", rigFile.getFullPathName() },
                                            juce::StringArray { "--factory", "BLUES CRUNCH" } })
    {
        const auto out = user.root.getChildFile("out.wav");
        // Both passes write the same path; without this, the first pass's file could satisfy the
        // size check of the second.
        out.deleteFile();
        juce::ChildProcess child;
        juce::StringArray args { tool.getFullPathName(), "@bass", out.getFullPathName(), "--block", "256" };
        args.addArray(extra);
        ASSERT_TRUE(child.start(args, juce::ChildProcess::wantStdErr));
        // Reads until the child closes its output, and so has to come before the wait: a child
        // blocked on a full pipe would never exit.
        const auto said = child.readAllProcessOutput();
        ASSERT_TRUE(child.waitForProcessToFinish(120000));
        EXPECT_EQ(child.getExitCode(), 0u) << said;
        // A WAV holding little more than its header would fail this, even with exit code 0.
        EXPECT_GT(out.getSize(), 1000000) << said;
        // The factory pass names no missing file; the note is expected for the rig file alone,
        // with the bare file name instead of the path.
        if (extra[0] == "--rig")
        {
            EXPECT_TRUE(said.contains("note: Rig loaded, but these files were not found: cab.wav")) << said;
        }
    }
}

} // namespace
