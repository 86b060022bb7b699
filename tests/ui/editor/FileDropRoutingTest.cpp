// Where a dropped file goes: real files written by the test, dropped on a real editor whose
// pages record what they are offered.
#include <gtest/gtest.h>

#include "support/NamedPipe.h"
#include "support/TempUserFolder.h"
#include "tests/ui/EditorTestSupport.h"
#include "ui/editor/FileDropRouting.h"
#include "ui/panels/CaptureGearType.h"

namespace
{
using namespace virn;
using virn::test::RecordingEditor;
using virn::test::setPlain;

struct DropFolder
{
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("drops", "");
    DropFolder() { root.createDirectory(); }
    ~DropFolder() { root.deleteRecursively(); }
    juce::File write(const juce::String& name, const juce::String& text)
    {
        auto f = root.getChildFile(name);
        f.replaceWithText(text);
        return f;
    }
};

juce::String captureJson(const juce::String& gearType)
{
    return R"({"version": "0.5.2", "metadata": {"name": "x", "gear_type": )" + gearType
           + R"(}, "architecture": "Linear", "config": {"receptive_field": 2}, "weights": [0.5, 0.1]})";
}

TEST(FileDropRouting, UntakenFilesFallBackToThePageThatFitsThem)
{
    DropFolder drops;
    auto folder = drops.root.getChildFile("captures");
    folder.createDirectory();
    struct Row
    {
        juce::File file;
        int page;
        juce::Point<int> at;
    };
    const Row rows[] = {
        { drops.write("room.wav", "RIFF"), 2, { 0, 0 } },
        { drops.write("ROOM.AIFF", "FORM"), 2, { 0, 0 } },
        { folder, 0, { -1, -1 } },
        { drops.write("pedal.nam", captureJson("\"  Pedal \"")), 1, { -1, -1 } },
        { drops.write("amp.nam", captureJson("\"amp\"")), 0, { -1, -1 } },
        { drops.write("rig.nam", captureJson("\"full_rig\"")), 0, { -1, -1 } },
        { drops.write("bare.nam", R"({"version": "0.5.2", "weights": []})"), 0, { -1, -1 } },
        { drops.write("large-pedal.nam", R"({"version": "0.5.2", "weights": [)"
                                             + juce::String::repeatedString("-0.0123456789, ", 100000)
                                             + R"(1], "metadata": {"name": "x", "gear_type": "pedal"}})"),
          1,
          { -1, -1 } },
        { drops.write("broken.nam", "{ not json"), 0, { -1, -1 } },
        { drops.write("song.mp3", "ID3"), -1, { -1, -1 } },
    };
    for (const auto& row : rows)
    {
        VirnProcessor processor(false);
        RecordingEditor r(processor);
        r.editor.selectPage(5);
        r.editor.filesDropped(juce::StringArray(row.file.getFullPathName()), 100, 300);
        const auto name = row.file.getFileName();
        ASSERT_EQ(r.pagesA[5]->offered.size(), 1u) << name << ": the page under the drop is asked first";
        if (row.page < 0)
        {
            EXPECT_EQ(r.editor.currentPage, ui::Page::practice) << name << " is dropped silently";
            continue;
        }
        EXPECT_EQ(ui::pageIndex(r.editor.currentPage), row.page) << name;
        ASSERT_EQ(r.pagesA[size_t(row.page)]->offered.size(), 1u) << name;
        EXPECT_EQ(r.pagesA[size_t(row.page)]->offered[0].at, row.at) << name;
    }
}

TEST(FileDropRouting, RigAndPresetFilesNeverReachAPage)
{
    // The imports are stored as user rigs: in a folder of their own they keep their own names
    // whatever ran before.
    const test::TempUserFolder user;
    DropFolder drops;
    const auto rig = drops.write("My Rig.VIRNRIG", R"(<VIRN_RIG name="My Rig" bpm="99"/>)");
    const auto shared = drops.write(
        "shared.virnpreset", "<?xml version=\"1.0\"?>\n<VIRN_SHARE>\n<VIRN_RIG name=\"Lent\"/>\n</VIRN_SHARE>\n");
    const auto module = drops.write("delay.virnpreset", "<?xml version=\"1.0\"?>\n<VIRN_PRESET module=\"delay\"/>\n");
    const auto deep = drops.write("deep.virnrig", juce::String::repeatedString("<a>", 100000));
    struct Row
    {
        juce::File file;
        juce::String status;
    };
    const Row rows[] = {
        { rig, "RIG: My Rig" },
        { shared, "Imported \"Lent\"" },
        { module, "That .virnpreset is a module preset, not a shared rig" },
        { deep, "Not a VIRN rig file: deep.virnrig" },
    };
    for (const auto& row : rows)
    {
        VirnProcessor processor(false);
        RecordingEditor r(processor);
        setPlain(processor, "dualOn", 1.0f);
        r.editor.selectDualView(1);
        r.editor.filesDropped(juce::StringArray(row.file.getFullPathName()), 900, 300);
        EXPECT_EQ(r.editor.statusText, row.status) << row.file.getFileName();
        for (auto* page : r.pagesA)
            EXPECT_TRUE(page->offered.empty()) << row.file.getFileName();
        for (auto* page : r.pagesB)
            EXPECT_TRUE(page->offered.empty()) << row.file.getFileName();
    }
    VirnProcessor processor(false);
    RecordingEditor r(processor);
    r.editor.filesDropped(juce::StringArray(rig.getFullPathName()), 0, 0);
    EXPECT_DOUBLE_EQ(processor.transport.tempoBpm.load(), 99.0) << "the rig reached the processor";
}

// Side by side, a drop on the right half goes to chain B's page first, in its own coordinates.
TEST(FileDropRouting, DualViewOffersEachHalfToItsChain)
{
    DropFolder drops;
    const auto ir = drops.write("cab.wav", "RIFF");
    VirnProcessor processor(false);
    RecordingEditor r(processor);
    r.editor.setSize(1280, 840);
    setPlain(processor, "dualOn", 1.0f);
    r.editor.selectPage(2);
    r.editor.selectDualView(1);
    r.pagesB[2]->takes = true;
    r.editor.filesDropped(juce::StringArray(ir.getFullPathName()), 900, 300);
    ASSERT_EQ(r.pagesB[2]->offered.size(), 1u);
    // Canvas (900, 300) lies at ((900 - 640) * 2, (300 - 74) * 2 - 104) on the half-size page.
    EXPECT_EQ(r.pagesB[2]->offered[0].at, juce::Point<int>(520, 348));
    EXPECT_TRUE(r.pagesA[2]->offered.empty());

    r.editor.selectDualView(2);
    r.editor.filesDropped(juce::StringArray(ir.getFullPathName()), 100, 200);
    ASSERT_EQ(r.pagesB[2]->offered.size(), 2u);
    EXPECT_EQ(r.pagesB[2]->offered[1].at, juce::Point<int>(100, 96));

    // A command-line file arrives at (0, 0): the page point is (0, -104); not taken there, the
    // IR goes to the CAB page again at (0, 0).
    r.editor.selectDualView(0);
    r.editor.filesDropped(juce::StringArray(ir.getFullPathName()), 0, 0);
    ASSERT_EQ(r.pagesA[2]->offered.size(), 2u);
    EXPECT_EQ(r.pagesA[2]->offered[0].at, juce::Point<int>(0, -104));
    EXPECT_EQ(r.pagesA[2]->offered[1].at, juce::Point<int>(0, 0));
}

// A named pipe given the name of a preset, capture or rig file (a second start hands such a name
// over from the desktop) is not read: opening one waits for a writer that never comes, and the
// window would stop answering. Should the drop wait on one anyway, a watchdog opens the pipe for
// writing after a few seconds, so the test ends and says so.
TEST(FileDropRouting, APipeNamedLikeAPlayerFileDoesNotHoldTheDrop)
{
    const test::TempUserFolder user;
    DropFolder drops;
    struct Row
    {
        juce::String name;
        juce::String status; // empty: routed to a page
        int page;
    };
    const Row rows[] = {
        { "pipe.virnpreset", "That .virnpreset is a module preset, not a shared rig", -1 },
        { "pipe.nam", {}, 0 },
        { "pipe.virnrig", "Not a VIRN rig file: pipe.virnrig", -1 },
    };
    for (const auto& row : rows)
    {
        const auto pipe = drops.root.getChildFile(row.name);
        ASSERT_TRUE(test::swapInPipe(pipe));
        test::PipeWatchdog watchdog(pipe, std::chrono::seconds(3));
        VirnProcessor processor(false);
        RecordingEditor r(processor);
        r.editor.selectPage(5);
        r.editor.filesDropped(juce::StringArray(pipe.getFullPathName()), 0, 0);
        EXPECT_FALSE(watchdog.finish()) << row.name << ": the drop waited on the pipe";
        if (row.page < 0)
            EXPECT_EQ(r.editor.statusText, row.status) << row.name;
        else
            EXPECT_EQ(ui::pageIndex(r.editor.currentPage), row.page) << row.name;
        pipe.deleteFile();
    }
}

TEST(FileDropRouting, OnlySupportedFilesAndFoldersAreOfInterest)
{
    DropFolder drops;
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    const auto text = drops.write("notes.txt", "x").getFullPathName();
    EXPECT_FALSE(editor.isInterestedInFileDrag({ text }));
    EXPECT_TRUE(editor.isInterestedInFileDrag({ text, drops.write("a.FLAC", "x").getFullPathName() }));
    EXPECT_TRUE(editor.isInterestedInFileDrag({ drops.root.getFullPathName() }));
}

// The gear type comes from a bounded read: the field is found ahead of large weights, and a
// file that hides it past the bound, or nests without end, costs only the bound.
TEST(CaptureGearType, ProbeReadsOnlyWhatItNeeds)
{
    struct Row
    {
        juce::String json;
        juce::String gear;
    };
    const juce::String bigWeights = "[" + juce::String::repeatedString("0.125, ", 400000) + "1]";
    const Row rows[] = {
        { captureJson("\" PEDAL\""), "pedal" },
        { captureJson("\"amp_cab\""), "amp_cab" },
        { captureJson("7"), "" },
        { R"({"metadata": {"nested": {"gear_type": "pedal"}}, "weights": []})", "" },
        { R"({"weights": [1, [2, {"a": "\"}"}]], "metadata": {"gear_type": "pedal"}})", "pedal" },
        // Past the first bound, the metadata is read at the document's end, and only there.
        { R"({"weights": )" + bigWeights + R"(, "metadata": {"gear_type": "pedal"}})", "pedal" },
        { R"({"weights": )" + bigWeights + R"(, "metadata": {"gear_type": "pedal"}} )", "pedal" },
        { R"({"weights": )" + bigWeights + R"(, "metadata": {"gear_type": "pedal"}, "more": )" + bigWeights + "}", "" },
        { R"({"weights": )" + bigWeights + R"(, "notes": "\"metadata\": {\"gear_type\": \"pedal\"}"})", "" },
        { R"({"weights": )" + bigWeights + R"(, "metadata": {"gear_type": "amp"}, "x": {"metadata": 1}})", "amp" },
        { R"({"weights": )" + bigWeights + juce::String::repeatedString(R"(, "metadata": {"a": [)", 6000), "" },
        { juce::String::repeatedString("[", 200000), "" },
        { "", "" },
    };
    for (const auto& row : rows)
    {
        juce::MemoryInputStream in(row.json.toRawUTF8(), row.json.getNumBytesAsUTF8(), false);
        EXPECT_EQ(ui::probeCaptureGearType(in), row.gear) << row.json.substring(0, 80);
    }
    const juce::String late = R"({"weights": )" + bigWeights + R"(, "metadata": {"gear_type": "pedal"}})";
    juce::MemoryInputStream in(late.toRawUTF8(), late.getNumBytesAsUTF8(), false);
    EXPECT_EQ(ui::probeCaptureGearType(in, 1 << 24), "pedal") << "within a larger bound the field is found";
}

} // namespace
