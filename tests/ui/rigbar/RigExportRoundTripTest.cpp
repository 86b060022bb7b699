// A rig exported through the rig bar with the player's own capture and IRs, opened on another
// computer after the originals are gone: the files travel inside, and the rig plays as it did.
#include "processor/RigRoadSupport.h"
#include "rig/FactoryRigLookup.h"
#include "storage/BoundedXml.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "tests/ui/EditorTestSupport.h"
#include "ui/rigbar/RigBar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace virn::test
{

// One processor and one editor serve both ends of the trip. What makes the second half "another
// computer" is the deleted folder of originals and the second ScratchUser, so the order of export,
// delete, import must stay as it is.
TEST(RigExportRoundTrip, AnExportedRigPlaysTheSameOnAnotherComputerOnceTheOriginalsAreGone)
{
    ScratchUser sender;
    auto p = makePrepared(48000.0, 256);
    ASSERT_EQ(p->rigs().loadFactoryRig(findFactoryRigIndex("BLUES CRUNCH")), "");
    // The capture and both IRs share this folder, so a single recursive delete later removes all
    // the originals at once.
    const auto own = sender.root.getChildFile("own");
    own.createDirectory();
    const auto capture = writeLinearCapture(own, "amp.nam", { 0.6f, 0.3f, -0.15f, 0.05f });
    bool answered = false;
    // The load answers later through the callback, which writes to a local by reference, so
    // messages are pumped until it has run.
    p->captures().loadAmpCaptureAsync(capture, [&](const CaptureControls::AmpCaptureOutcome&) { answered = true; });
    ASSERT_TRUE(pumpUntil([&] { return answered; }, 60000));
    ASSERT_EQ(p->captures().loadedAmpCapture(), capture);

    auto rig = p->rigs().makeRigTree("Mine");
    // A ValueTree is a handle to shared data: setting properties on this child changes the rig
    // itself.
    auto files = rig.getChildWithName("FILES");
    files.setProperty("ir0", sender.wav("own/cab.wav", 900).getFullPathName(), nullptr);
    files.setProperty("ir1", sender.wav("own/cab2.wav", 300).getFullPathName(), nullptr);
    juce::String problems;
    p->rigs().applyUserRig(problems, rig);
    ASSERT_TRUE(waitForRigFiles(*p));
    ASSERT_EQ(problems, "");
    // Taken from the processor again once the files have loaded, so the reference sound comes from
    // what it holds and not from the tree edited by hand.
    const auto sent = p->rigs().makeRigTree("Mine");
    const auto input = pluckedChord(48000.0);
    const auto original = playRig(sent, input, problems);
    ASSERT_EQ(problems, "");
    // The comparisons below scale with this peak, and a silent original would make them worthless.
    ASSERT_GT(peakOf(original), 1.0e-3);

    RecordingEditor r { *p };
    auto& bar = *r.editor.rigBar;
    bar.stopTimer();
    const auto exported = sender.root.getChildFile("out/Mine.virnrig");
    exported.getParentDirectory().createDirectory();
    bar.exportTo(exported);
    // Chain B's built-in IRs travel too: only the factory capture and IR folders stay behind.
    EXPECT_TRUE(r.editor.statusText.startsWith("Exported Mine.virnrig (with ")) << r.editor.statusText;
    const auto carried = readBoundedValueTree(exported).getChildWithName("EMBED");
    juce::StringArray carriedPaths;
    for (const auto& file : carried)
        carriedPaths.add(file["path"].toString());
    for (const auto* key : { "ampCapture", "ir0", "ir1" })
        EXPECT_TRUE(carriedPaths.contains(files[key].toString())) << key << " travels inside";
    // Must follow the export, which needs the files, and precede the import, which could otherwise
    // succeed by finding them at their old paths.
    ASSERT_TRUE(own.deleteRecursively());

    ScratchUser receiver;
    // Copied before the import, so the names expected below don't depend on what the import does
    // to the bar.
    const auto rigName = bar.name;
    bar.importRigFile(exported);
    EXPECT_EQ(r.editor.statusText,
              "Imported rig \"" + rigName + "\" with " + juce::String(carried.getNumChildren()) + " captures / IRs");
    ASSERT_TRUE(waitForRigFiles(*p));
    const auto received = loadPresetTree(rigsDir(), rigName, ".virnrig");
    ASSERT_TRUE(received.isValid());
    EXPECT_FALSE(received.getChildWithName("EMBED").isValid()) << "the stored rig names its files";
    const auto unpacked = rigFilesDir().getChildFile(legalPresetName(rigName));
    const auto storedFiles = received.getChildWithName("FILES");
    for (const auto* key : { "ampCapture", "ir0", "ir1" })
        EXPECT_TRUE(juce::File(storedFiles[key].toString()).isAChildOf(unpacked))
            << key << " " << storedFiles[key].toString();
    EXPECT_TRUE(p->captures().loadedAmpCapture().isAChildOf(unpacked)) << "the imported rig is the one loaded";
    EXPECT_EQ(p->cabinets().cabIrPath(0, 1), storedFiles["ir1"].toString());

    const auto played = playRig(received, input, problems);
    EXPECT_EQ(problems, "");
    ASSERT_EQ(played.size(), 2u);
    // With a peak of 0.5 the imported rig may differ by less than 0.0000005, while the rig without
    // its files must differ by more than 0.005.
    EXPECT_LT(largestDifference(played, original), 1.0e-6 * peakOf(original));

    // The sender's rig where its files are gone plays otherwise: the comparison above hears them.
    juce::String missing;
    // The complaints expected here get their own string.
    const auto withoutFiles = playRig(sent, input, missing);
    EXPECT_TRUE(missing.contains("cab.wav")) << missing.toStdString();
    ASSERT_EQ(withoutFiles.size(), 2u);
    EXPECT_GT(largestDifference(withoutFiles, original), 1.0e-2 * peakOf(original));
}

} // namespace virn::test
