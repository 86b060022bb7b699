// Amp-capture bookkeeping on a real processor: the fall-back amp for a missing capture with
// its message, failed loads, the capture folder list and the full-rig choices file.
#include "ProcessorProbe.h"
#include "engines/capture/AmpCaptureBook.h"
#include "processor/VirnProcessor.h"
#include "storage/PlainFile.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace virn;

namespace
{

// Goes through the normalised 0 to 1 range because that is what setValueNotifyingHost takes;
// notifying makes the change reach the parameter's listeners, as a host's change would. In these
// tests index 3 is the CAPTURE amp, and 0, 1, 2 and 4 are built-in amps.
void setAmp(VirnProcessor& p, int choice)
{
    auto* amp = p.parameters.getParameter("ampModel");
    amp->setValueNotifyingHost(amp->convertTo0to1(float(choice)));
}

// Rounds instead of truncating: an index that went through the normalised float range can come
// back as 2.9999, which a plain cast would turn into 2.
int amp(VirnProcessor& p)
{
    auto* a = p.parameters.getParameter("ampModel");
    return juce::roundToInt(a->convertFrom0to1(a->getValue()));
}

} // namespace

TEST(ServiceAmpCapture, FallbackAmpFollowsTheCaptureName)
{
    struct Case
    {
        const char* name;
        int choice;
    };
    // The pairs fix the order and reach of the name rules. "BassClean" gives 4, so bass is tested
    // before clean. "my clean twin" gives 0, so clean counts anywhere in the name, while "Crunchy"
    // gives 1 and "x crunch" gives 2, so crunch counts only at the start. A name that matches
    // nothing, the empty one included, ends at 2.
    const Case cases[] = {
        { "Bass Monster.nam", 4 },
        { "my clean twin.nam", 0 },
        { "BassClean.nam", 4 },
        { "Crunchy.nam", 1 },
        { "PEDAL boost.nam", 1 },
        { "Lead.nam", 2 },
        { "", 2 },
        { "x crunch.nam", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fallbackAmpForCaptureName(c.name), c.choice) << c.name;
}

TEST(ServiceAmpCapture, MissingCaptureSwitchesACaptureAmpWithAMessage)
{
    VirnProcessor p;
    struct Case
    {
        const char* stored;
        int choice;
        const char* message;
    };
    // The stored path may come from a session saved on another system, so the file name has to be
    // cut out at a backslash as well as at a slash: the first case must report "Bass Rig.nam" and
    // not the whole Windows path. An empty path is reported as "(no file)" and takes the default
    // amp, 2.
    const Case cases[] = {
        { "C:\\Users\\ann\\Captures\\Bass Rig.nam", 4,
          "Capture not found: Bass Rig.nam. Switched the amp to VIRIVU BX. Put the .nam back in VIRN's Captures "
          "folder, or pick one in the amp section." },
        { "/Users/ann/Fat Clean.nam", 0,
          "Capture not found: Fat Clean.nam. Switched the amp to DOVUDO. Put the .nam back in VIRN's Captures folder, "
          "or pick one in the amp section." },
        { "", 2,
          "Capture not found: (no file). Switched the amp to ZOZEROZOVO. Put the .nam back in VIRN's Captures folder, "
          "or pick one in the amp section." },
    };
    for (const auto& c : cases)
    {
        // Has to be repeated for each case: the fall-back of the case before left a built-in amp
        // selected, and on a built-in amp the call does no more than empty the message.
        setAmp(p, 3);
        juce::String message;
        p.captures().fallBackFromMissingCapture(message, c.stored);
        EXPECT_EQ(message, juce::String(c.message));
        EXPECT_EQ(amp(p), c.choice) << c.stored;
    }
    setAmp(p, 1);
    // Filled beforehand so that the check shows the call clearing an old message, not just leaving
    // the string alone.
    juce::String message = "untouched";
    p.captures().fallBackFromMissingCapture(message, "/x/Bass.nam");
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(amp(p), 1) << "a built-in amp needs no fall-back";
}

TEST(ServiceAmpCapture, FailedLoadKeepsTheBookkeeping)
{
    VirnProcessor p;
    setAmp(p, 0);
    // The error string is both input and output: a non-empty one tells onAmpCaptureLoaded that the
    // load failed, and its text moves into result, leaving error empty. The later calls reuse the
    // same variable and count as successful loads for that reason.
    juce::String result, error = "That capture could not be read.";
    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    } counter;
    p.addChangeListener(&counter);
    // The last argument asks for the switch to the CAPTURE amp. It is true here so that the
    // unchanged amp, still 0 below, shows that a failed load overrides the request.
    p.captures().onAmpCaptureLoaded(result, juce::File("/x/a.nam"), error, true);
    // Change messages are queued for the message loop, which this test does not run. Dispatching
    // them here makes the callback run before the listener is removed and the count is read.
    p.dispatchPendingMessages();
    p.removeChangeListener(&counter);
    EXPECT_EQ(result, "That capture could not be read.");
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(p.session().sessionPaths().ampCapture.isEmpty());
    EXPECT_EQ(test::probe(p).fullRigChoice().load(), -1);
    EXPECT_EQ(amp(p), 0);
    EXPECT_EQ(counter.count, 1) << "a change is sent after a failed load too";

    // A successful load books the file and, when asked, switches the amp to CAPTURE.
    p.captures().onAmpCaptureLoaded(result, juce::File("/x/b.nam"), error, false);
    // The file does not exist on disk; the bookkeeping goes by the error string alone and does not
    // open the capture.
    EXPECT_EQ(p.session().sessionPaths().ampCapture, "/x/b.nam");
    EXPECT_EQ(amp(p), 0);
    p.captures().onAmpCaptureLoaded(result, juce::File("/x/b.nam"), error, true);
    EXPECT_EQ(amp(p), 3);
    p.captures().clearAmpCapture();
    EXPECT_TRUE(p.session().sessionPaths().ampCapture.isEmpty());
}

TEST(ServiceAmpCapture, CaptureFolderListingFollowsTheLoadedCapture)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("virn-amp-tests")
                            .getChildFile(juce::Uuid().toString());
    folder.createDirectory();
    // The names tell a natural sort from a plain text sort. By number the order is 1, 2, 10, so "A
    // 10.nam" has index 2; by characters "A 10" would come before "A 2" and have index 1.
    for (auto* name : { "A 1.nam", "A 2.nam", "A 10.nam" })
        folder.getChildFile(name).replaceWithText("{}");
    VirnProcessor p;
    juce::String result, error;
    // The capture has to be booked before the folder is set, because the list is built around the
    // loaded capture and its index is looked up from it.
    p.captures().onAmpCaptureLoaded(result, folder.getChildFile("A 10.nam"), error, false);
    p.captures().setCaptureFolder(folder.getFullPathName());
    EXPECT_EQ(p.session().sessionPaths().captureFolderCount, 3);
    EXPECT_EQ(p.session().sessionPaths().captureFolderIndex, 2);

    p.captures().onAmpCaptureLoaded(result, folder.getChildFile("A 2.nam"), error, false);
    EXPECT_EQ(p.session().sessionPaths().captureFolderIndex, 1) << "stepping within the list keeps it";
    // With the flag set, a capture from another folder leaves the list and its index alone. With
    // it cleared, the same load drops the list: count 0 and index -1.
    test::probe(p).keepCaptureFolder() = true;
    p.captures().onAmpCaptureLoaded(result, juce::File("/elsewhere/x.nam"), error, false);
    EXPECT_EQ(p.session().sessionPaths().captureFolderIndex, 1);
    test::probe(p).keepCaptureFolder() = false;
    p.captures().onAmpCaptureLoaded(result, juce::File("/elsewhere/x.nam"), error, false);
    EXPECT_EQ(p.session().sessionPaths().captureFolderCount, 0);
    EXPECT_EQ(p.session().sessionPaths().captureFolderIndex, -1);

    for (auto* bad : { "relative/folder", "/no/such/folder", "" })
    {
        // With a capture loaded, the count of 0 is down to the refused path and not to the rule
        // checked last, that there is no list without a capture.
        p.captures().onAmpCaptureLoaded(result, folder.getChildFile("A 1.nam"), error, false);
        p.captures().setCaptureFolder(bad);
        EXPECT_EQ(p.session().sessionPaths().captureFolderCount, 0) << bad;
    }
    p.captures().clearAmpCapture();
    p.captures().setCaptureFolder(folder.getFullPathName());
    EXPECT_EQ(p.session().sessionPaths().captureFolderCount, 0) << "no list while no capture is loaded";
    folder.deleteRecursively();
}

TEST(ServiceAmpCapture, FullRigChoicesAreReadByCaptureKey)
{
    const auto user = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("virn-fullrig-tests")
                          .getChildFile(juce::Uuid().toString());
    user.createDirectory();
    // Points the user folder at the temporary one, so this has to come before the first read or
    // write of the choices. It is unset at the end because the variable would otherwise stay in
    // force for the tests that follow in this process.
    setenv("VIRN_USER_DIR", user.getFullPathName().toRawUTF8(), 1);
    const auto capture = user.getChildFile("Plexi Full Rig.nam");
    capture.replaceWithText("12345");
    // The key is the file name, a bar and the size in bytes: "12345" gives 5, and a missing file
    // gives 0. The folder is not part of it, so a moved capture keeps its answer, while one
    // replaced by a file of another size does not.
    EXPECT_EQ(fullRigChoiceKey(capture), "Plexi Full Rig.nam|5");
    EXPECT_EQ(fullRigChoiceKey(user.getChildFile("gone.nam")), "gone.nam|0");

    // Reading has three results: 1 for yes, 0 for no and -1 for no stored answer. A caller must
    // not treat -1 as a no.
    EXPECT_EQ(readFullRigChoice(capture), -1) << "no file";
    writeFullRigChoice(capture, true);
    EXPECT_EQ(readFullRigChoice(capture), 1);
    writeFullRigChoice(capture, false);
    EXPECT_EQ(readFullRigChoice(capture), 0);
    user.getChildFile("fullrig-choices.json").replaceWithText("[1, 2]");
    EXPECT_EQ(readFullRigChoice(capture), -1) << "not an object";
    writeFullRigChoice(capture, true);
    EXPECT_EQ(readFullRigChoice(capture), 1) << "rewritten as an object";

    // A disk that fills while the answers are written keeps the answers it held: a cut file
    // moved over them would be refused on the next read, and every answer lost with it.
    {
        const auto held = user.getChildFile("fullrig-choices.json");
        // The 400-character name goes into the key, so adding this answer makes the choices file
        // outgrow the 64 spare bytes allowed below, and the write has to run into the limit.
        const auto other = user.getChildFile(juce::String::repeatedString("Long Name ", 40) + ".nam");
        other.replaceWithText("1");
        const auto before = held.loadFileAsString();
        {
            virn::test::FileSizeLimit limit(rlim_t(held.getSize() + 64));
            writeFullRigChoice(other, true);
        }
        EXPECT_EQ(held.loadFileAsString(), before);
        EXPECT_EQ(readFullRigChoice(capture), 1) << "the answer held before the disk filled";
        EXPECT_EQ(readFullRigChoice(other), -1);
    }

    // A pipe in place of the choices: the backup of a file it cannot read would wait in the
    // pipe's open for a writer. The answer is not kept and the pipe stays.
    const auto choices = user.getChildFile("fullrig-choices.json");
    ASSERT_TRUE(virn::test::swapInPipe(choices));
    // Starts at 0, a valid answer, so that the -1 expected below can only have come from the read.
    int read = 0;
    EXPECT_TRUE(virn::test::returnsBesidePipe(choices, [&] { read = readFullRigChoice(capture); }));
    EXPECT_EQ(read, -1);
    EXPECT_TRUE(virn::test::returnsBesidePipe(choices, [&] { writeFullRigChoice(capture, false); }))
        << "the answer waited on the pipe";
    EXPECT_FALSE(isPlainFile(choices));
    EXPECT_FALSE(choices.withFileExtension("json.bak").exists());
    unsetenv("VIRN_USER_DIR");
    user.deleteRecursively();
}

// The standalone program and plug-ins in a host answer for their captures into the one file:
// an answer written by one process while another rewrote the file must still be there after.
TEST(ServiceAmpCapture, FullRigChoicesWrittenInSeveralProcessesAreAllKept)
{
    virn::test::TempUserFolder f;
    constexpr int processes = 4, answers = 25;
    // Every process answers for captures of its own, so no answer may replace another and a
    // missing one can only have been lost in a concurrent rewrite.
    const auto capture = [&](int process, int answer) {
        return f.dir.getChildFile("Rig " + juce::String(process) + " Cab " + juce::String(answer) + ".nam");
    };
    std::vector<pid_t> children;
    for (int c = 1; c < processes; ++c)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // A forked child draws the same temporary file names as its parent, which no two
            // processes started apart do: each moves on past the names the others draw.
            for (int skip = 0; skip < 100 * c; ++skip)
                juce::TemporaryFile advance(f.dir.getChildFile("fullrig-choices.json"));
            for (int i = 0; i < answers; ++i)
                writeFullRigChoice(capture(c, i), i % 2 == 0);
            // Ends the child on the spot. Returning instead would clean up the shared folder under
            // the other processes and run the rest of the tests a second time.
            _exit(0);
        }
        children.push_back(child);
    }
    // The parent writes before it waits for the children, so that its rewrites overlap with
    // theirs; waiting first would leave its own answers without competition.
    for (int i = 0; i < answers; ++i)
        writeFullRigChoice(capture(0, i), i % 2 == 0);
    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    int kept = 0;
    // Yes and no alternate, so the value is checked as well as its presence: "Cab 3" must read 0,
    // and a lost answer reads -1 and matches neither. All 4 x 25 = 100 have to count.
    for (int c = 0; c < processes; ++c)
        for (int i = 0; i < answers; ++i)
            kept += readFullRigChoice(capture(c, i)) == (i % 2 == 0 ? 1 : 0) ? 1 : 0;
    EXPECT_EQ(kept, processes * answers);
    EXPECT_EQ(f.dir.findChildFiles(juce::File::findFiles, false).size(), 1) << "only fullrig-choices.json";
}
