#include "ui/editor/AbCompare.h"

#include <gtest/gtest.h>

using namespace virn::ui;

namespace
{
// The live rig is one number (the sound) and a file name that may go missing.
struct FakePair : AbHost
{
    int sound = 1;
    juce::String file = "amp.nam";
    juce::StringArray missing;
    juce::String identity = "rig one";
    int applications = 0;

    juce::ValueTree makeRigTree() override
    {
        juce::ValueTree rig("VIRN_RIG");
        rig.setProperty("name", "A/B", nullptr);
        rig.setProperty("sound", sound, nullptr);
        rig.setProperty("file", file, nullptr);
        return rig;
    }
    juce::String applyRigTree(const juce::ValueTree& rig) override
    {
        ++applications;
        sound = rig["sound"];
        file = rig["file"].toString();
        return missing.contains(file) ? "Rig loaded, but these files were not found: " + file : juce::String();
    }
    bool hasRigBar() const override { return true; }
    juce::ValueTree writeRigIdentity() override
    {
        juce::ValueTree id("RIG_ID");
        id.setProperty("name", identity, nullptr);
        return id;
    }
    void readRigIdentity(const juce::ValueTree& id) override { identity = id["name"].toString(); }
    void refreshRigBar() override {}
};

struct Slots
{
    std::array<juce::ValueTree, 2> rig, rigId;
    int live = 0;
    AbSlots view() { return { rig, rigId, live }; }
};
} // namespace

TEST(AbCompare, StateTable)
{
    FakePair pair;
    Slots s;
    // Each row: the click, the sound changed before it, then what is live, heard and shown.
    const struct
    {
        int slot;
        bool shift;
        int soundBefore;
        int live;
        int heard;
        const char* status;
    } rows[] = {
        { 0, false, 1, 0, 1, "" }, // A while A is live
        { 0, true, 1, 0, 1, "" },  // shift on live A, B never stored
        { 1, false, 1, 1, 1, "B is a copy of A: change it, then flip A / B to compare" }, // B starts as A
        { 0, false, 2, 0, 1, "Now playing A" },                                           // B was changed to 2
        { 1, false, 1, 1, 2, "Now playing B" },
        { 0, true, 2, 1, 2, "B copied into A" }, // A not live: gets the live sound, nothing audible
        { 0, false, 2, 0, 2, "Now playing A" },
        { 1, false, 3, 1, 2, "Now playing B" },  // A keeps 3
        { 1, true, 2, 1, 3, "A copied into B" }, // B live: replaced by A's stored rig
    };
    for (const auto& r : rows)
    {
        pair.sound = r.soundBefore;
        const auto status = abButtonClicked(s.view(), pair, r.slot, r.shift);
        EXPECT_EQ(status, r.status) << "slot " << r.slot << " shift " << r.shift;
        EXPECT_EQ(s.live, r.live);
        EXPECT_EQ(pair.sound, r.heard);
    }
}

TEST(AbCompare, FirstFlipCopiesWithoutApplyingAndMissingFilesAreReported)
{
    FakePair pair;
    Slots s;
    abButtonClicked(s.view(), pair, 1, false);
    EXPECT_EQ(pair.applications, 0) << "B as a copy of A changes nothing audible";
    EXPECT_EQ(s.rigId[1]["name"].toString(), "rig one");

    pair.file = "other.nam";
    pair.identity = "rig two";
    pair.missing.add("amp.nam");
    const auto status = abButtonClicked(s.view(), pair, 0, false);
    EXPECT_EQ(status, "Rig loaded, but these files were not found: amp.nam") << "the flip happens and names them";
    EXPECT_EQ(s.live, 0);
    EXPECT_EQ(pair.identity, "rig one") << "the slot's rig identity comes back with it";
}
