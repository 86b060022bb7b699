// The capture browser over captures the test writes, on a real processor and the real message
// loop: the folder listing, and the audition's state machine with its loader thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/ui/PageTestSupport.h"

#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"
#include "support/AmpCaptureFiles.h"
#include "support/FileSizeLimit.h"
#include "ui/panels/CaptureBrowser.h"

namespace
{
using namespace virn;
using namespace virn::test;

using NoServices = test::RecordingServices; // answers nothing, records what is asked

using test::pumpUntil;

// The processor and the services outlive every browser, because the browsers are locals of the
// test bodies and take references to both. The five captures are named so that their list order
// matches their index: with no other files sorting before them, row i shows captures[i] and its
// name is "Amp i+1". Tests that add files look the row up instead.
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
        // The first weight rises from 0.2 to 0.6 in steps of 0.1, so the five files differ in
        // content as well as in name.
        for (int i = 0; i < 5; ++i)
            captures.push_back(writeLinearCapture(folder.dir, "Amp " + juce::String(i + 1) + ".nam",
                                                  { 0.2f + 0.1f * float(i), 0.1f }));
    }

    // The folder is read in the background, so the message loop runs until the listing is
    // complete. Tests write their files before calling this, as the rows are taken from that
    // listing. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<ui::CaptureBrowser> makeBrowser()
    {
        auto browser = std::make_unique<ui::CaptureBrowser>(p.editorModel(), services);
        browser->setSize(420, 520);
        browser->setFolder(folder.dir);
        EXPECT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
        return browser;
    }

    // Settled only means that no load is pending. A refused pick settles as well, so tests that
    // need a capture to be playing also check getHearingFile().
    static bool settled(const ui::CaptureBrowser& b) { return !b.isBusy(); }
    juce::String ampPath() const { return p.captures().ampCaptureView().path; }
    bool rigEdited() const { return bool(p.parameters.state.getProperty("rigEdited", false)); }

    // Gives the rig a capture of its own, as the starting point that RESTORE has to come back to.
    // The slot is loaded first and the result then reported to the captures object, which makes
    // the path visible to ampPath(). An ASSERT that fails in here ends only this helper, not the
    // test that called it.
    void loadRigCapture(const juce::File& file)
    {
        juce::String error, result;
        p.ampSlot.loadCapture(error, file);
        p.captures().onAmpCaptureLoaded(result, file, error, true);
        ASSERT_TRUE(result.isEmpty()) << result;
        // Clears the flag last, so that a true value seen later in a test comes from what the
        // browser did and not from this set-up.
        p.parameters.state.setProperty("rigEdited", false, nullptr);
    }
};

TEST_F(CaptureBrowserTest, ListsTheFolderTreeInNaturalOrder)
{
    auto nested = folder.dir.getChildFile("Sub");
    nested.createDirectory();
    // The extension matches in any case, and a nested file is listed by its path relative to the
    // folder.
    writeLinearCapture(nested, "abc.NAM", { 0.5f });
    // Names that start with a dot are left out: seven files exist and six are listed.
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

    // A folder that does not exist is treated as if none had been chosen: the status line invites
    // a choice and the button gets its prompt back in place of a folder name.
    browser->setFolder(folder.dir.getChildFile("gone"));
    ASSERT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
    EXPECT_EQ(browser->getStatusText(),
              "Choose a folder of your .nam captures. Then click one, or use the arrow keys.");
    EXPECT_EQ(browser->chooseFolderButton.getButtonText(), "CHOOSE FOLDER");

    // One file more than the list takes. The files hold only "{}", which is enough because the
    // listing goes by name and does not open them.
    const auto many = folder.dir.getChildFile("many");
    many.createDirectory();
    for (int i = 0; i < 2001; ++i)
        many.getChildFile("c" + juce::String(i) + ".nam").replaceWithText("{}");
    browser->setFolder(many);
    ASSERT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
    EXPECT_EQ(browser->getFiles().size(), 2000);
    EXPECT_TRUE(browser->getStatusText().startsWith("First 2000 captures."));
}

// The chosen folder is remembered for the next start; when the settings file cannot be written
// the folder is still shown now, and the status line says that it will not be there next time.
TEST_F(CaptureBrowserTest, AChosenFolderThatCannotBeRememberedSaysSo)
{
    auto browser = makeBrowser();
    const auto other = folder.dir.getChildFile("Other");
    ASSERT_TRUE(other.createDirectory());
    writeLinearCapture(other, "Other.nam", { 0.3f });
    {
        // The limit holds only inside this block, so the settings have to be written during
        // useChosenFolder itself for the write to fail. It is lifted again before the message loop
        // runs.
        FileSizeLimit limit(1);
        browser->useChosenFolder(other);
    }
    ASSERT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
    EXPECT_EQ(browser->getFolder(), other);
    EXPECT_EQ(browser->getFiles().size(), 1);
    // The stored setting did not change, although the browser already shows the new folder.
    EXPECT_NE(readUiSetting("userCaptureFolder").toString(), other.getFullPathName());
    EXPECT_EQ(browser->getStatusText(), "Couldn't write the settings file in " + userDataDir().getFullPathName()
                                            + ", so this folder is not remembered for the next start.");

    // Choosing the same folder again retries the write. Once it succeeds, the usual count takes
    // the place of the warning.
    browser->useChosenFolder(other);
    ASSERT_TRUE(pumpUntil([&] { return !browser->isReadingFolder(); }));
    EXPECT_EQ(readUiSetting("userCaptureFolder").toString(), other.getFullPathName());
    EXPECT_EQ(browser->getStatusText(), "1 captures. Click one or use the arrow keys to hear it on the CAPTURE amp.");
    // No setFolder call here: the constructor itself reads the remembered folder.
    const ui::CaptureBrowser next(p.editorModel(), services);
    EXPECT_EQ(next.getFolder(), other) << "the next start browses it";
}

TEST_F(CaptureBrowserTest, FiveRapidPicksInstallOnlyTheLast)
{
    auto browser = makeBrowser();
    // The five picks are made without running the message loop in between, so each one replaces a
    // request that has not been installed yet.
    for (int row = 0; row < 5; ++row)
        browser->audition(row);
    EXPECT_TRUE(browser->isBusy());
    // A default File means that no audition is heard, so this waits for a capture to be installed
    // and not just for the loader to go quiet.
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser) && browser->getHearingFile() != juce::File(); }));
    EXPECT_EQ(ampPath(), captures[4].getFullPathName());
    EXPECT_EQ(browser->getHearingFile(), captures[4]);
    EXPECT_TRUE(browser->getStatusText().startsWith("Hearing Amp 5. KEEP"));
    EXPECT_TRUE(browser->isAuditioning());
    EXPECT_TRUE(browser->keepButton.isEnabled());
}

TEST_F(CaptureBrowserTest, PickingWhatAlreadyPlaysChangesNothing)
{
    // The capture is loaded before the browser exists, so the selection checked below comes from
    // the browser looking up what already plays.
    loadRigCapture(captures[2]);
    auto browser = makeBrowser();
    EXPECT_EQ(browser->getSelectedRow(), 2) << "the playing capture is selected before any audition";
    // No load is started for it, so the status and the flags can be checked at once, without
    // running the message loop.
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
    // With Ctrl the key is reported as not handled and the selection stays on row 0. With Shift it
    // steps like a plain arrow key, from row 0 to row 1.
    EXPECT_FALSE(browser->handleKey(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(browser->handleKey(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(browser->getSelectedRow(), 1);
    // Lets the loads started by the steps finish before the browser is destroyed. Destruction
    // during a load has its own test.
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
}

TEST_F(CaptureBrowserTest, RestoreBringsBackTheRigsCapture)
{
    loadRigCapture(captures[0]);
    auto browser = makeBrowser();
    browser->audition(3);
    ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[3]; }));
    EXPECT_EQ(ampPath(), captures[3].getFullPathName());
    // The rig's capture has to be read from its file again, so RESTORE goes through the loader and
    // ends later. isAuditioning() stays true until that load is in.
    browser->restoreRigCapture();
    ASSERT_TRUE(pumpUntil([&] { return !browser->isAuditioning() && settled(*browser); }));
    EXPECT_EQ(browser->getStatusText(), "Back to your rig's capture.");
    EXPECT_EQ(ampPath(), captures[0].getFullPathName());
    // Listening to another capture and going back does not count as an edit of the rig.
    EXPECT_FALSE(rigEdited());
}

TEST_F(CaptureBrowserTest, RestoreWithoutARigCaptureClearsTheSlotAtOnce)
{
    auto browser = makeBrowser();
    browser->audition(1);
    ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[1]; }));
    // Without a rig capture there is nothing to read, so the slot is cleared inside this call. The
    // checks below rely on that and do not run the message loop.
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
    // Row 2 (Amp 3) is still loading when KEEP comes, so what is kept is Amp 2, the capture being
    // heard, and not the one selected.
    browser->audition(2);
    browser->keepCapture();
    EXPECT_TRUE(browser->getStatusText().startsWith("Kept Amp 2 in your rig."));
    EXPECT_TRUE(rigEdited());
    EXPECT_FALSE(browser->isAuditioning());
    // KEEP does not cancel the pending load. When Amp 3 arrives it starts a new audition, and what
    // RESTORE goes back to from then on is Amp 2, not the Amp 1 the rig began with.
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
    // The extra file may shift the rows, so its row is looked up. indexOf gives -1 for a file that
    // was not listed, which the ASSERT catches before the row is used.
    const int row = browser->getFiles().indexOf(broken);
    ASSERT_GE(row, 0);
    browser->audition(row);
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
    EXPECT_TRUE(browser->getStatusText().startsWith("Broken: ")) << browser->getStatusText();
    EXPECT_TRUE(browser->getStatusText().endsWith(" The capture you were hearing keeps playing."));
    EXPECT_TRUE(browser->isAuditioning()) << "KEEP and RESTORE stay enabled";
    // KEEP is available here although no audition was ever heard. It must not claim to have kept
    // something or mark the rig as edited, because the slot still holds the rig's own capture.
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
    // The file has to exist while the folder is read, to get a row. It is deleted afterwards, so
    // the failure comes from the loader and not from the listing.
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
    // This reason ends in a path without a full stop, so one is added before the second sentence.
    EXPECT_EQ(browser->getStatusText(), "Gone: File not found: " + gone.getFullPathName() + ". " + keeps);

    browser->audition(brokenRow);
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
    const auto text = browser->getStatusText();
    ASSERT_TRUE(text.startsWith("Broken: ") && text.endsWith(" " + keeps)) << text;
    // Removes the closing sentence and the space before it, which leaves "Broken: " and the
    // reason. The reason must end with exactly one closing mark: none missing, and no second full
    // stop after one it already had.
    const auto reason = text.dropLastCharacters(keeps.length() + 1);
    EXPECT_TRUE(reason.endsWithChar('.') || reason.endsWithChar('!') || reason.endsWithChar('?')) << text;
    EXPECT_FALSE(reason.endsWith("..")) << text;
    EXPECT_EQ(ampPath(), captures[0].getFullPathName());
}

TEST_F(CaptureBrowserTest, DestroyingWhileHearingLeavesTheCaptureAndMarksTheRigEdited)
{
    // The inner block destroys the browser while captures[4] is heard. Closing does not undo an
    // audition: the capture stays in the slot, and because it is not the one the rig was stored
    // with, the rig is marked as edited, as KEEP would do.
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
    // Several rounds, because how far the loader has got when the browser goes differs from run to
    // run.
    for (int round = 0; round < 4; ++round)
    {
        auto browser = makeBrowser();
        for (int row = 0; row < 5; ++row)
            browser->audition(row);
        browser.reset(); // joins the loader; its late result is dropped by the alive token
        // Runs the message loop once the browser is gone, so that a result which was already
        // posted is delivered now and not in a later test.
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
    // Rig B is recorded with captures[1] in the slot, once as a rig tree and once as a whole
    // session. Each round below then uses three different captures: 0 for the earlier rig, 3 for
    // the audition and 1 for the arriving rig. The path at the end therefore tells which of them
    // won.
    loadRigCapture(captures[1]);
    p.parameters.state.setProperty("rigKind", "user", nullptr);
    p.parameters.state.setProperty("rigName", "B", nullptr);
    const auto rigB = p.rigs().makeRigTree("B");
    juce::MemoryBlock sessionB;
    p.getStateInformation(sessionB);

    // The ways a rig can arrive, each reduced to one call that returns once the rig has been
    // applied.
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
              // The callback writes to this local by reference, so the lambda must not return
              // before the answer has come.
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
    // Three arrivals at three moments make nine rounds, each with a new browser.
    for (const auto& arrival : arrivals)
        for (auto moment : { Moment::hearingThenRestore, Moment::hearingThenClose, Moment::loadInFlight })
        {
            SCOPED_TRACE(juce::String(arrival.name) + " / moment " + juce::String(int(moment)));
            // The round before left rig B's capture in the slot, so the earlier rig is set up
            // again.
            loadRigCapture(captures[0]);
            auto browser = makeBrowser();
            bool closed = false;
            browser->onClose = [&] { closed = true; };
            browser->audition(3);
            // In the loadInFlight rounds nothing waits here, so the rig arrives before the
            // audition's result has been installed.
            if (moment != Moment::loadInFlight)
            {
                ASSERT_TRUE(pumpUntil([&] { return browser->getHearingFile() == captures[3]; }));
            }
            arrival.bring(p);
            // triggerClick only posts the click. The button's action runs when the message loop
            // does, after the rig has arrived.
            if (moment == Moment::hearingThenRestore)
                browser->restoreButton.triggerClick();
            else if (moment == Moment::hearingThenClose)
                browser->closeButton.triggerClick();
            ASSERT_TRUE(pumpUntil([&] { return settled(*browser) && (moment != Moment::hearingThenClose || closed); }));
            // settled() can already be true before a posted click or a late result has been
            // handled. The extra time lets those run, so that a wrong restore would show up in the
            // checks below.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            EXPECT_EQ(ampPath(), captures[1].getFullPathName()) << "the arrived rig's capture plays";
            EXPECT_FALSE(browser->isAuditioning()) << browser->getStatusText();
            EXPECT_FALSE(rigEdited()) << "the arrived rig is as it was stored";
        }
}
} // namespace

namespace
{
// Files that only look like captures. Each pick says what is wrong with it, the rig's capture
// keeps playing, the list and the selection stay right and the next good pick still plays.
TEST_F(CaptureBrowserTest, HostileCapturesAreRefusedAndTheRigKeepsPlaying)
{
    loadRigCapture(captures[0]);
    // The text of a capture that loads, used as the base for the variants that differ from it in
    // one respect.
    const auto good = juce::File(captures[1]).loadFileAsString();
    struct Hostile
    {
        const char* name;
        std::function<void(const juce::File&)> write;
    };
    // The writer keeps its own copy of the body, because it runs later, when the text passed in is
    // gone.
    const auto text = [](juce::String body) { return [body](const juce::File& f) { f.replaceWithText(body); }; };
    // Field and weights are passed as text, so that they can hold numbers which no float or double
    // could carry here.
    const auto linear = [](const juce::String& field, const juce::String& weights) {
        return "{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": " + field
               + ", \"bias\": false}, \"weights\": [" + weights + "], \"sample_rate\": 48000}";
    };
    // Most entries break one thing. 1e400 is beyond the largest double, about 1.8e308. A receptive
    // field of 8 comes with only two weights. 2147483647 is the largest 32-bit int, so adding 1 to
    // it in 32 bits would overflow, and a buffer of that size must not be allocated on the file's
    // word. 100000 open brackets would exhaust the stack of a parser that recurses without a depth
    // limit.
    const Hostile hostile[] = {
        { "Empty", text({}) },
        { "Truncated", text(good.substring(0, good.length() / 2)) },
        { "Huge",
          [](const juce::File& f) {
              f.create();
              // Growing the file this way fills it with zeros up to 65 * 1048576 = 68157440 bytes
              // without building that content in memory.
              std::filesystem::resize_file(f.getFullPathName().toStdString(), std::uintmax_t(65) << 20);
          } },
        { "Wrong Architecture", text(good.replace("\"Linear\"", "\"Transformer\"")) },
        { "Infinite Weights", text(linear("2", "1e400, 0.5")) },
        { "Missing Weights", text(linear("8", "0.5, 0.5")) },
        { "Absurd Field", text(linear("2147483647", "0.5")) },
        { "Deep", text(juce::String::repeatedString("[", 100000)) },
        { "Array Root", text("[1, 2, 3]") },
        { "Binary",
          [](const juce::File& f) {
              juce::MemoryBlock junk(4096);
              // A fixed pattern, so each run writes the same bytes: 7, 138, 13 and so on. As 131
              // is odd, each stretch of 256 bytes holds every byte value once, zero included.
              for (size_t i = 0; i < junk.getSize(); ++i)
                  static_cast<char*>(junk.getData())[i] = char((i * 131 + 7) & 0xff);
              f.replaceWithData(junk.getData(), junk.getSize());
          } },
    };
    for (const auto& h : hostile)
        h.write(folder.dir.getChildFile(juce::String(h.name) + ".nam"));

    auto browser = makeBrowser();
    // All ten bad files are listed beside the five good ones, 15 in total. The contents are judged
    // only when a file is picked.
    ASSERT_EQ(browser->getFiles().size(), int(std::size(hostile)) + 5);
    const juce::String keeps = " The capture you were hearing keeps playing.";
    for (const auto& h : hostile)
    {
        SCOPED_TRACE(h.name);
        const int row = browser->getFiles().indexOf(folder.dir.getChildFile(juce::String(h.name) + ".nam"));
        ASSERT_GE(row, 0);
        browser->audition(row);
        ASSERT_TRUE(pumpUntil([&] { return settled(*browser); }));
        const auto status = browser->getStatusText();
        EXPECT_TRUE(status.startsWith(juce::String(h.name) + ": ")) << status;
        EXPECT_TRUE(status.endsWith(keeps)) << status;
        // The name is followed by a colon and a space, 2 of these 8 characters, so the reason
        // itself must be at least 7 characters long.
        EXPECT_GT(status.length(), juce::String(h.name).length() + keeps.length() + 8) << "a reason is given";
        EXPECT_EQ(ampPath(), captures[0].getFullPathName());
        EXPECT_EQ(browser->getSelectedRow(), row);
        // Still the default File after each refusal, because no pick has been installed yet.
        EXPECT_EQ(browser->getHearingFile(), juce::File());
    }
    EXPECT_TRUE(browser->isAuditioning());
    // After ten refusals in a row the loader still takes a good file, and RESTORE still knows the
    // capture the rig had before the first pick.
    browser->audition(browser->getFiles().indexOf(captures[3]));
    ASSERT_TRUE(pumpUntil([&] { return settled(*browser) && browser->getHearingFile() == captures[3]; }));
    EXPECT_EQ(ampPath(), captures[3].getFullPathName());
    browser->restoreRigCapture();
    ASSERT_TRUE(pumpUntil([&] { return !browser->isAuditioning() && settled(*browser); }));
    EXPECT_EQ(ampPath(), captures[0].getFullPathName());
    EXPECT_FALSE(rigEdited());
}

// Names a player's folder really holds: spaces, accents, symbols, a long name, the same name in
// two folders. Each row reads as its relative path and each pick plays the file of its row.
TEST_F(CaptureBrowserTest, OddAndDuplicateNamesListAndPlayTheirOwnFile)
{
    const auto a = folder.dir.getChildFile("Clean"), b = folder.dir.getChildFile("Dirty");
    a.createDirectory();
    b.createDirectory();
    // The literal is split after \x9c because a hex escape takes every hex digit that follows, and
    // the b and e of "ber" would be read as part of it. The last name is 4 * 50 = 200 characters
    // plus the extension, which stays below the usual limit of 255 for a file name.
    const juce::String odd[] = { juce::String::fromUTF8("Fender \xc3\x9c"
                                                        "ber #1 (50%).nam"),
                                 "a;b&c'd.nam", juce::String::repeatedString("Long", 50) + ".nam" };
    std::vector<juce::File> extra;
    for (const auto& n : odd)
        extra.push_back(writeLinearCapture(folder.dir, n, { 0.3f }));
    // Both files are called Amp.nam, so the status line reads the same for them. Only the full
    // path checked below shows that the right one plays.
    extra.push_back(writeLinearCapture(a, "Amp.nam", { 0.4f }));
    extra.push_back(writeLinearCapture(b, "Amp.nam", { 0.6f }));
    auto browser = makeBrowser();
    // Five from the fixture, three odd names and the two Amp.nam files.
    ASSERT_EQ(browser->getFiles().size(), 10);
    for (const auto& f : extra)
    {
        const int row = browser->getFiles().indexOf(f);
        ASSERT_GE(row, 0) << f.getFullPathName();
        // Rows use forward slashes on every platform, while JUCE's relative path uses the
        // platform's separator. The last 4 characters are the extension.
        EXPECT_EQ(ui::CaptureBrowser::rowText(f, folder.dir),
                  f.getRelativePathFrom(folder.dir).replace("\\", "/").dropLastCharacters(4));
        browser->audition(row);
        ASSERT_TRUE(pumpUntil([&] { return settled(*browser) && browser->getHearingFile() == f; }))
            << browser->getStatusText();
        EXPECT_EQ(ampPath(), f.getFullPathName());
        EXPECT_TRUE(browser->getStatusText().startsWith("Hearing " + f.getFileNameWithoutExtension() + ". "));
    }
}
} // namespace

namespace
{
// A chord rings while the player steps between a quiet and a loud capture and goes back to the
// rig's own: every change goes through the chain fade (no step larger than the loud capture's
// own steady output makes), and each capture settles at the level its weights give.
TEST_F(CaptureBrowserTest, SteppingWhileAChordRingsChangesLevelWithoutClicks)
{
    // With a single weight a linear capture is a plain gain, so loud against quiet is 1.0 / 0.2 =
    // 5, or about 14 dB.
    const auto quiet = writeLinearCapture(folder.dir, "Z Quiet.nam", { 0.2f });
    const auto loud = writeLinearCapture(folder.dir, "Z Loud.nam", { 1.0f });
    struct Setting
    {
        double rate;
        int block;
    };
    // A block of 97 does not divide the rate, so changes fall at other places within a block than
    // with the powers of two.
    for (const auto s : { Setting { 48000.0, 32 }, Setting { 44100.0, 97 }, Setting { 96000.0, 512 } })
    {
        SCOPED_TRACE(juce::String(s.rate) + " Hz / " + juce::String(s.block));
        p.releaseResources();
        p.setPlayConfigDetails(2, 2, s.rate, s.block);
        p.prepareToPlay(s.rate, s.block);
        loadRigCapture(quiet);
        auto browser = makeBrowser();

        juce::AudioBuffer<float> buffer(2, s.block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        long long n = 0;
        // Appends the left output to out, in whole blocks: asking for 100 samples with a block of
        // 32 plays 128. n runs on across calls, so the chord keeps its phase. Starting it again at
        // each call would put a step into the input that could pass for a click.
        const auto play = [&](int samples) {
            for (int done = 0; done < samples; done += s.block)
            {
                for (int i = 0; i < s.block; ++i, ++n)
                {
                    const double t = double(n) / s.rate;
                    const auto v = float(0.05
                                         * (std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                            + std::sin(2.0 * juce::MathConstants<double>::pi * 138.59 * t)
                                            + std::sin(2.0 * juce::MathConstants<double>::pi * 164.81 * t)));
                    buffer.setSample(0, i, v);
                    buffer.setSample(1, i, v);
                }
                p.processBlock(buffer, midi);
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + s.block);
            }
        };
        const int second = int(s.rate);
        // Level and largest sample-to-sample step over [from, to), which must not be empty because
        // the sum is divided by its length. The first step is taken against the sample before
        // from, so a jump right at the border counts too.
        const auto stats = [&](size_t from, size_t to, double& rms, double& maxStep) {
            double sum = 0.0;
            maxStep = 0.0;
            for (size_t i = from; i < to; ++i)
            {
                sum += double(out[i]) * out[i];
                if (i > 0)
                    maxStep = std::max(maxStep, double(std::abs(out[i] - out[i - 1])));
            }
            rms = std::sqrt(sum / double(to - from));
        };
        // Audio keeps running while the load is awaited, four blocks at each check, so the moment
        // of the change itself is recorded in out.
        const auto hear = [&](const juce::File& f) {
            browser->audition(browser->getFiles().indexOf(f));
            EXPECT_TRUE(pumpUntil([&] {
                play(s.block * 4);
                return settled(*browser) && browser->getHearingFile() == f;
            }));
        };

        play(2 * second); // settles on the rig's own quiet capture
        const size_t rigFrom = out.size();
        play(second / 2);
        const size_t rigEnd = out.size();
        hear(loud);
        // The half second after a change holds the fade and is kept out of the level windows. It
        // still counts for allStep, where a click would show.
        play(second / 2);
        const size_t loudFrom = out.size();
        play(second / 2);
        const size_t loudEnd = out.size();
        hear(quiet);
        play(second / 2);
        const size_t quietFrom = out.size();
        play(second / 2);
        const size_t quietEnd = out.size();
        // Back to the loud capture first, so that the restore has to cross the full change in
        // level as well.
        hear(loud);
        play(second / 2);
        browser->restoreRigCapture();
        ASSERT_TRUE(pumpUntil([&] {
            play(s.block * 4);
            return !browser->isAuditioning() && settled(*browser);
        }));
        play(second / 2);
        const size_t restoredFrom = out.size();
        play(second / 2);

        double rigRms = 0, rigStep = 0, loudRms = 0, loudStep = 0, quietRms = 0, quietStep = 0;
        double restoredRms = 0, restoredStep = 0, allRms = 0, allStep = 0;
        stats(rigFrom, rigEnd, rigRms, rigStep);
        stats(loudFrom, loudEnd, loudRms, loudStep);
        stats(quietFrom, quietEnd, quietRms, quietStep);
        stats(restoredFrom, out.size(), restoredRms, restoredStep);
        // Covers everything but the first half second, in which the output is still settling after
        // prepareToPlay.
        stats(size_t(second / 2), out.size(), allRms, allStep);
        std::printf("%6.0f Hz /%4d: rig %.5f, loud %.5f (step %.5f), quiet %.5f, restored %.5f, largest step %.5f\n",
                    s.rate, s.block, rigRms, loudRms, loudStep, quietRms, restoredRms, allStep);
        EXPECT_GT(rigRms, 1e-4) << "the chord is heard";
        // Both auditions play on the current capture taper, so their weights alone set them apart.
        EXPECT_NEAR(20.0 * std::log10(loudRms / quietRms), 20.0 * std::log10(5.0), 1.0);
        // 0.5 dB allows a factor of about 1.06 either way.
        EXPECT_NEAR(20.0 * std::log10(restoredRms / rigRms), 0.0, 0.5) << "the rig sounds as before";
        // The limit is measured anew for each setting, because the same chord makes smaller steps
        // from sample to sample at a higher rate.
        EXPECT_LT(allStep, 1.5 * loudStep) << "a change clicked";
        EXPECT_EQ(ampPath(), quiet.getFullPathName());
        browser.reset();
    }
}
} // namespace
