// The audition's snapshot and restore, the taper of a new pick and the capture pedal slots'
// queries, on a real processor with captures written by the test.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "support/AmpCaptureFiles.h"

namespace
{
using namespace virn;
using namespace virn::test;

float plain(VirnProcessor& p, const char* id) { return p.parameters.getRawParameterValue(id)->load(); }

void setPlain(VirnProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

void loadAmp(VirnProcessor& p, const juce::File& capture)
{
    juce::String error, result;
    p.ampSlot.loadCapture(error, capture);
    p.captures().onAmpCaptureLoaded(result, capture, error, true);
    ASSERT_TRUE(result.isEmpty()) << result;
}

struct CaptureStateTest : ::testing::Test
{
    CaptureFolder folder;
    VirnProcessor p { false };
    juce::File rigCapture, other;
    void SetUp() override
    {
        p.setPlayConfigDetails(2, 2, 48000, 256);
        p.prepareToPlay(48000, 256);
        rigCapture = writeLinearCapture(folder.dir, "Rig Amp.nam", { 0.5f, 0.25f });
        other = writeLinearCapture(folder.dir, "Other Amp.nam", { 0.9f });
    }
};

TEST_F(CaptureStateTest, RestorePutsBackTheRigsCaptureAndItsSettings)
{
    loadAmp(p, rigCapture);
    p.parameters.state.setProperty("capTaper", 1.5, nullptr);
    p.parameters.state.setProperty("rigEdited", false, nullptr);
    p.captures().setCaptureFolder(folder.dir.getFullPathName());
    p.captures().setFullRigChoice(false);

    CaptureState saved;
    p.captures().saveCaptureState(saved);
    EXPECT_TRUE(saved.valid);
    EXPECT_EQ(saved.capturePath, rigCapture.getFullPathName());
    EXPECT_FLOAT_EQ(saved.ampModel, 3.0f);

    // The audition: another capture with the new taper, another amp choice.
    loadAmp(p, other);
    p.captures().useCurrentCaptureTaper();
    EXPECT_EQ(double(p.parameters.state.getProperty("capTaper")), 2.0);
    setPlain(p, "ampModel", 1.0f);
    p.parameters.state.setProperty("rigEdited", true, nullptr);
    p.captures().setFullRigChoice(true);

    NamSlot::Prepared prepared;
    p.ampSlot.prepareCapture(prepared, rigCapture);
    EXPECT_TRUE(p.captures().restoreCaptureState(saved, prepared).isEmpty());
    CaptureInfo info;
    p.ampSlot.copyCaptureInfo(info);
    EXPECT_EQ(info.path, rigCapture.getFullPathName());
    EXPECT_FLOAT_EQ(plain(p, "ampModel"), 3.0f);
    EXPECT_EQ(double(p.parameters.state.getProperty("capTaper")), 1.5);
    EXPECT_FALSE(bool(p.parameters.state.getProperty("rigEdited")));
    EXPECT_EQ(p.captures().getFullRigChoice(), 0);
}

TEST_F(CaptureStateTest, RestoreWithoutACaptureOrWithoutAValidRecord)
{
    // No valid record: nothing changes.
    loadAmp(p, other);
    NamSlot::Prepared none;
    EXPECT_TRUE(p.captures().restoreCaptureState(CaptureState {}, none).isEmpty());
    EXPECT_TRUE(p.ampSlot.hasCapture.load());

    // A rig without a capture and without a taper: the slot empties, the taper goes.
    CaptureState empty;
    empty.valid = true;
    empty.ampModel = 2.0f;
    p.parameters.state.setProperty("capTaper", 2.0, nullptr);
    EXPECT_TRUE(p.captures().restoreCaptureState(empty, none).isEmpty());
    EXPECT_FALSE(p.ampSlot.hasCapture.load());
    EXPECT_FALSE(p.parameters.state.hasProperty("capTaper"));
    EXPECT_EQ(p.ampStage->capTaper.load(), 0.0f);
    EXPECT_FLOAT_EQ(plain(p, "ampModel"), 2.0f);

    // A rig capture that no longer builds: its error comes back and the slot stays empty.
    loadAmp(p, other);
    CaptureState gone;
    gone.valid = true;
    gone.capturePath = folder.dir.getChildFile("gone.nam").getFullPathName();
    NamSlot::Prepared failed;
    p.ampSlot.prepareCapture(failed, juce::File(gone.capturePath));
    EXPECT_TRUE(p.captures().restoreCaptureState(gone, failed).isNotEmpty());
    EXPECT_FALSE(p.ampSlot.hasCapture.load());
}

TEST_F(CaptureStateTest, PedalSlotsLiteDigitsAndSiblingsInNaturalOrder)
{
    p.parameters.state.setProperty("pcapLite", "13", nullptr);
    const bool expected[] = { false, true, false, true };
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(p.captures().isPedalCaptureLite(slot), expected[slot]) << slot;
    p.parameters.state.removeProperty("pcapLite", nullptr);
    EXPECT_FALSE(p.captures().isPedalCaptureLite(1));

    EXPECT_TRUE(p.captures().pedalCaptureSiblings(0).isEmpty());
    const auto pedals = folder.dir.getChildFile("pedals");
    pedals.createDirectory();
    for (const char* name : { "drive 10.nam", "drive 2.nam", "Drive 1.nam" })
        writeLinearCapture(pedals, name, { 1.0f });
    pedals.getChildFile("notes.txt").replaceWithText("not a capture");
    ASSERT_TRUE(p.captures().loadPedalCapture(2, pedals.getChildFile("drive 2.nam")).isEmpty());
    juce::StringArray names;
    for (const auto& f : p.captures().pedalCaptureSiblings(2))
        names.add(f.getFileName());
    EXPECT_EQ(names.joinIntoString("|"), "Drive 1.nam|drive 2.nam|drive 10.nam");

    // The capture itself deleted, its folder still there: the others are listed.
    pedals.getChildFile("drive 2.nam").deleteFile();
    EXPECT_EQ(p.captures().pedalCaptureSiblings(2).size(), 2);
    pedals.deleteRecursively();
    EXPECT_TRUE(p.captures().pedalCaptureSiblings(2).isEmpty());
}

// The taper a rig file or a session stored goes back to the amp as the rig push would give it:
// finite, whatever number or text the tree held.
TEST_F(CaptureStateTest, RestoreOfAHostileTaperGivesTheAmpAFiniteOne)
{
    loadAmp(p, rigCapture);
    for (const char* stored : { "1e300", "-1e300", "inf", "nan", "abc" })
    {
        p.parameters.state.setProperty("capTaper", stored, nullptr);
        CaptureState saved;
        p.captures().saveCaptureState(saved);
        NamSlot::Prepared none;
        none.preparedRate = 48000.0;
        p.captures().restoreCaptureState(saved, none);
        EXPECT_TRUE(std::isfinite(p.ampStage->capTaper.load())) << stored << ": " << p.ampStage->capTaper.load();
    }
}

} // namespace
