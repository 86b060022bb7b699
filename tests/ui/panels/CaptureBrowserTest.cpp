// The capture browser over captures the test writes, on a real processor and the real message
// loop: the folder listing, and the audition's state machine with its loader thread.
#include <gtest/gtest.h>

#include "tests/ui/PageTestSupport.h"

#include "processor/VirnProcessor.h"
#include "support/AmpCaptureFiles.h"
#include "ui/panels/CaptureBrowser.h"

namespace
{
using namespace virn;
using namespace virn::test;

using NoServices = test::RecordingServices; // answers nothing, records what is asked

using test::pumpUntil;

struct CaptureBrowserTest : ::testing::Test
{
    CaptureFolder folder;
    VirnProcessor p { false };
    NoServices services;
    std::vector<juce::File> captures;

    void SetUp() override
    {
        p.setPlayConfigDetails(2, 2, 48000, 256);
        p.prepareToPlay(48000, 256);
        for (int i = 0; i < 5; ++i)
            captures.push_back(writeLinearCapture(folder.dir, "Amp " + juce::String(i + 1) + ".nam",
                                                  { 0.2f + 0.1f * float(i), 0.1f }));
    }

    std::unique_ptr<ui::CaptureBrowser> makeBrowser()
    {
        auto browser = std::make_unique<ui::CaptureBrowser>(p.editorModel(), services);
        browser->setSize(420, 520);
        browser->setFolder(folder.dir);
        EXPECT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
        return browser;
    }

    static bool settled(const ui::CaptureBrowser& b) { return !b.isBusy(); }
    juce::String ampPath() const { return p.captures().ampCaptureView().path; }
    bool rigEdited() const { return bool(p.parameters.state.getProperty("rigEdited", false)); }

    void loadRigCapture(const juce::File& file)
    {
        juce::String error, result;
        p.ampSlot.loadCapture(error, file);
        p.captures().onAmpCaptureLoaded(result, file, error, true);
        ASSERT_TRUE(result.isEmpty()) << result;
        p.parameters.state.setProperty("rigEdited", false, nullptr);
    }
};

TEST_F(CaptureBrowserTest, ListsTheFolderTreeInNaturalOrder)
{
    auto nested = folder.dir.getChildFile("Sub");
    nested.createDirectory();
    writeLinearCapture(nested, "abc.NAM", { 0.5f });
    writeLinearCapture(folder.dir, ".hidden.nam", { 0.5f });
    auto browser = makeBrowser();
    juce::StringArray rows;
    for (const auto& f : browser->getFiles())
        rows.add(ui::CaptureBrowser::rowText(f, folder.dir));
    EXPECT_EQ(rows.joinIntoString("|"), "Amp 1|Amp 2|Amp 3|Amp 4|Amp 5|Sub/abc");
    EXPECT_EQ(browser->getStatusText(), "6 captures. Click one or use the arrow keys to hear it on the CAPTURE amp.");
    EXPECT_EQ(browser->chooseFolderButton.getButtonText(), folder.dir.getFileName());
    EXPECT_FALSE(browser->keepButton.isEnabled());
    EXPECT_TRUE(browser->nextButton.isEnabled());
}

TEST_F(CaptureBrowserTest, EmptyMissingAndOverfullFolders)
{
    auto browser = makeBrowser();
    const auto empty = folder.dir.getChildFile("empty");
    empty.createDirectory();
    browser->setFolder(empty);
    ASSERT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
    EXPECT_EQ(browser->getStatusText(), "No .nam captures in this folder.");
    EXPECT_EQ(browser->getNumRows(), 1) << "one row for the placeholder";
    EXPECT_FALSE(browser->nextButton.isEnabled());

    browser->setFolder(folder.dir.getChildFile("gone"));
    ASSERT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
    EXPECT_EQ(browser->getStatusText(),
              "Choose a folder of your .nam captures. Then click one, or use the arrow keys.");
    EXPECT_EQ(browser->chooseFolderButton.getButtonText(), "CHOOSE FOLDER");

    const auto many = folder.dir.getChildFile("many");
    many.createDirectory();
    for (int i = 0; i < 2001; ++i)
        many.getChildFile("c" + juce::String(i) + ".nam").replaceWithText("{}");
    browser->setFolder(many);
    ASSERT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
    EXPECT_EQ(browser->getFiles().size(), 2000);
    EXPECT_TRUE(browser->getStatusText().startsWith("First 2000 captures."));
}

TEST_F(CaptureBrowserTest, FiveRapidPicksInstallOnlyTheLast)
{
    auto browser = makeBrowser();
    for (int row = 0; row < 5; ++row)
        browser->audition(row);
    EXPECT_TRUE(browser->isBusy());
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser) && browser->getHearingFile() != juce::File(); }));
    EXPECT_EQ(ampPath(), captures[4].getFullPathName());
    EXPECT_EQ(browser->getHearingFile(), captures[4]);
    EXPECT_TRUE(browser->getStatusText().startsWith("Hearing Amp 5. KEEP"));
    EXPECT_TRUE(browser->isAuditioning());
    EXPECT_TRUE(browser->keepButton.isEnabled());
}

TEST_F(CaptureBrowserTest, PickingWhatAlreadyPlaysChangesNothing)
{
    loadRigCapture(captures[2]);
    auto browser = makeBrowser();
    EXPECT_EQ(browser->getSelectedRow(), 2) << "the playing capture is selected before any audition";
    browser->audition(2);
    EXPECT_EQ(browser->getStatusText(), "Amp 3 is already playing.");
    EXPECT_FALSE(browser->isAuditioning());
    EXPECT_FALSE(browser->isBusy());
}

TEST_F(CaptureBrowserTest, StepsWrapAndKeysWithCtrlAreLeftToTheList)
{
    auto browser = makeBrowser();
    browser->step(-1);
    EXPECT_EQ(browser->getSelectedRow(), 4) << "previous with nothing selected takes the last";
    browser->step(1);
    EXPECT_EQ(browser->getSelectedRow(), 0) << "next after the last wraps to the first";
    EXPECT_FALSE(browser->handleKey(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(browser->handleKey(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(browser->getSelectedRow(), 1);
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
}

TEST_F(CaptureBrowserTest, RestoreBringsBackTheRigsCapture)
{
    loadRigCapture(captures[0]);
    auto browser = makeBrowser();
    browser->audition(3);
    ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[3]; }));
    EXPECT_EQ(ampPath(), captures[3].getFullPathName());
    browser->restoreRigCapture();
    ASSERT_TRUE(pumpUntil([&] { return !browser->isAuditioning() && settled(*browser); }));
    EXPECT_EQ(browser->getStatusText(), "Back to your rig's capture.");
    EXPECT_EQ(ampPath(), captures[0].getFullPathName());
    EXPECT_FALSE(rigEdited());
}

TEST_F(CaptureBrowserTest, RestoreWithoutARigCaptureClearsTheSlotAtOnce)
{
    auto browser = makeBrowser();
    browser->audition(1);
    ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[1]; }));
    browser->restoreRigCapture();
    EXPECT_EQ(browser->getStatusText(), "Back to your rig (no capture).");
    EXPECT_FALSE(p.captures().ampCaptureView().loaded);
    EXPECT_FALSE(browser->isBusy()) << "no loader round trip";
}

TEST_F(CaptureBrowserTest, KeepWhileALoadIsInFlightTakesANewSnapshot)
{
    loadRigCapture(captures[0]);
    auto browser = makeBrowser();
    browser->audition(1);
    ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[1]; }));
    browser->audition(2);
    browser->keepCapture();
    EXPECT_TRUE(browser->getStatusText().startsWith("Kept Amp 2 in your rig."));
    EXPECT_TRUE(rigEdited());
    EXPECT_FALSE(browser->isAuditioning());
    ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[2]; }));
    EXPECT_TRUE(browser->isAuditioning()) << "the load that arrived took a snapshot of the kept capture";
    browser->restoreRigCapture();
    ASSERT_TRUE(pumpUntil([&] { return !browser->isAuditioning() && settled(*browser); }));
    EXPECT_EQ(ampPath(), captures[1].getFullPathName()) << "RESTORE returns to the kept capture";
}

TEST_F(CaptureBrowserTest, AFailedFirstPickKeepsNothing)
{
    loadRigCapture(captures[0]);
    const auto broken = folder.dir.getChildFile("Broken.nam");
    broken.replaceWithText("{ not json");
    auto browser = makeBrowser();
    const int row = browser->getFiles().indexOf(broken);
    ASSERT_GE(row, 0);
    browser->audition(row);
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
    EXPECT_TRUE(browser->getStatusText().startsWith("Broken: ")) << browser->getStatusText();
    EXPECT_TRUE(browser->getStatusText().endsWith(" The capture you were hearing keeps playing."));
    EXPECT_TRUE(browser->isAuditioning()) << "KEEP and RESTORE stay enabled";
    browser->keepCapture();
    EXPECT_FALSE(browser->getStatusText().startsWith("Kept ")) << browser->getStatusText();
    EXPECT_FALSE(rigEdited()) << "the rig still plays its own capture";
    EXPECT_EQ(ampPath(), captures[0].getFullPathName());
}

// The reason a pick failed and what keeps playing are two sentences, whether the reason ends
// with a full stop or not.
TEST_F(CaptureBrowserTest, AFailedPickSaysWhyAndWhatKeepsPlayingInTwoSentences)
{
    loadRigCapture(captures[0]);
    const auto gone = writeLinearCapture(folder.dir, "Gone.nam", { 0.5f });
    const auto broken = folder.dir.getChildFile("Broken.nam");
    broken.replaceWithText("{ not json");
    auto browser = makeBrowser();
    const int goneRow = browser->getFiles().indexOf(gone), brokenRow = browser->getFiles().indexOf(broken);
    ASSERT_GE(goneRow, 0);
    ASSERT_GE(brokenRow, 0);
    ASSERT_TRUE(gone.deleteFile()) << "gone after the listing, before the pick";

    const juce::String keeps = "The capture you were hearing keeps playing.";
    browser->audition(goneRow);
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
    EXPECT_EQ(browser->getStatusText(), "Gone: File not found: " + gone.getFullPathName() + ". " + keeps);

    browser->audition(brokenRow);
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
    const auto text = browser->getStatusText();
    ASSERT_TRUE(text.startsWith("Broken: ") && text.endsWith(" " + keeps)) << text;
    const auto reason = text.dropLastCharacters(keeps.length() + 1);
    EXPECT_TRUE(reason.endsWithChar('.') || reason.endsWithChar('!') || reason.endsWithChar('?')) << text;
    EXPECT_FALSE(reason.endsWith("..")) << text;
    EXPECT_EQ(ampPath(), captures[0].getFullPathName());
}

TEST_F(CaptureBrowserTest, DestroyingWhileHearingLeavesTheCaptureAndMarksTheRigEdited)
{
    loadRigCapture(captures[0]);
    {
        auto browser = makeBrowser();
        browser->audition(4);
        ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[4]; }));
    }
    EXPECT_EQ(ampPath(), captures[4].getFullPathName());
    EXPECT_TRUE(rigEdited());
}

TEST_F(CaptureBrowserTest, DestroyingWithALoadInFlightIsSafe)
{
    for (int round = 0; round < 4; ++round)
    {
        auto browser = makeBrowser();
        for (int row = 0; row < 5; ++row)
            browser->audition(row);
        browser.reset(); // joins the loader; its late result is dropped by the alive token
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    EXPECT_FALSE(rigEdited()) << "no audition installed, nothing marked";
}

} // namespace

namespace
{
// A rig or a session that arrives while an audition runs brings its own capture. The audition
// ends with it: a result still on its way is not installed over it, and neither RESTORE nor
// closing the panel puts the earlier rig's capture back.
TEST_F(CaptureBrowserTest, ARigArrivingDuringAnAuditionKeepsItsOwnCapture)
{
    loadRigCapture(captures[1]);
    p.parameters.state.setProperty("rigKind", "user", nullptr);
    p.parameters.state.setProperty("rigName", "B", nullptr);
    const auto rigB = p.rigs().makeRigTree("B");
    juce::MemoryBlock sessionB;
    p.getStateInformation(sessionB);

    struct Arrival
    {
        const char* name;
        std::function<void(VirnProcessor&)> bring;
    };
    const Arrival arrivals[] = {
        { "rig tree",
          [&](VirnProcessor& proc) {
              juce::String m;
              proc.rigs().applyRigTree(m, rigB);
          } },
        { "async rig tree",
          [&](VirnProcessor& proc) {
              bool answered = false;
              proc.rigs().applyRigTreeAsync(rigB, [&](const juce::String&) { answered = true; });
              EXPECT_TRUE(pumpUntil([&] { return answered; }));
          } },
        { "session restore",
          [&](VirnProcessor& proc) { proc.setStateInformation(sessionB.getData(), int(sessionB.getSize())); } },
    };
    enum class Moment
    {
        hearingThenRestore,
        hearingThenClose,
        loadInFlight
    };
    for (const auto& arrival : arrivals)
        for (auto moment : { Moment::hearingThenRestore, Moment::hearingThenClose, Moment::loadInFlight })
        {
            SCOPED_TRACE(juce::String(arrival.name) + " / moment " + juce::String(int(moment)));
            loadRigCapture(captures[0]);
            auto browser = makeBrowser();
            bool closed = false;
            browser->onClose = [&] { closed = true; };
            browser->audition(3);
            if (moment != Moment::loadInFlight)
            {
                ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[3]; }));
            }
            arrival.bring(p);
            if (moment == Moment::hearingThenRestore)
                browser->restoreButton.triggerClick();
            else if (moment == Moment::hearingThenClose)
                browser->closeButton.triggerClick();
            ASSERT_TRUE(pumpUntil([&] { return settled(*browser) && (moment != Moment::hearingThenClose || closed); }));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            EXPECT_EQ(ampPath(), captures[1].getFullPathName()) << "the arrived rig's capture plays";
            EXPECT_FALSE(browser->isAuditioning()) << browser->getStatusText();
            EXPECT_FALSE(rigEdited()) << "the arrived rig is as it was stored";
        }
}
} // namespace
