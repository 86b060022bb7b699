/*
 * Checks how sets of parameter values are built, filtered and written to a plugin's parameter
 * tree, and how a property list edits the state. A listener on the host's parameters counts what a
 * write sets off, so the tests can tell a skipped write from one that repeats the same value.
 */
#include "tests/rig/RigTestSupport.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

// Counts the gestures and value changes a host would see.
struct HostWatch final : juce::AudioProcessorParameter::Listener
{
    // Registers with every parameter of the processor, which must outlive this object because the
    // destructor walks the same parameters again to unregister.
    explicit HostWatch(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* param : processor.getParameters())
            param->addListener(this);
    }
    ~HostWatch() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener(this);
    }
    void parameterValueChanged(int, float) override { ++changes; }
    // A gesture reports its start and its end; counting starts alone makes one complete gesture
    // count as one.
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }

    juce::AudioProcessor& processor;
    int changes = 0;
    int gestures = 0;
};

TEST(ParameterTargets, ClassifiesGlobalAndRigIndependentIds)
{
    for (const char* id : { "tunerRef", "lpLevel", "mtGroove", "ppSpeed", "inGain", "wmTrig", "inCal", "oversample" })
        EXPECT_TRUE(isGlobalParam(id)) << id;
    // Matching is by exact text: another capital or an extra letter makes a different id.
    for (const char* id : { "outGain", "gateOn", "InGain", "inGainX" })
        EXPECT_FALSE(isGlobalParam(id)) << id;
    EXPECT_TRUE(isRigIndependentParam("capQuality"));
    EXPECT_TRUE(isRigIndependentParam("transpose"));
    EXPECT_FALSE(isRigIndependentParam("capquality"));
    EXPECT_FALSE(isRigIndependentParam("inGainTrim"));
}

TEST(ParameterTargets, DefaultTargetsSkipGlobalsAndOptionallyTheSharedSettings)
{
    test::LayoutHost host;
    const auto all = buildDefaultTargets(host.tree, false);
    // With true, shared settings such as outGain drop out too, while ampModel, which belongs to
    // the rig, stays.
    const auto kept = buildDefaultTargets(host.tree, true);
    EXPECT_EQ(all.at("outGain"), 0.0f);
    EXPECT_NEAR(all.at("tlTime"), 375.0f, 0.001f);
    EXPECT_EQ(all.at("ampModel"), 2.0f);
    EXPECT_EQ(kept.count("outGain"), 0u);
    EXPECT_EQ(kept.count("ampModel"), 1u);
    for (const auto* map : { &all, &kept })
        for (const auto& [id, value] : *map)
            EXPECT_FALSE(isGlobalParam(id)) << id;
}

TEST(ParameterTargets, WritesOnlyWhatChangesAndSkipsUnknownIds)
{
    test::LayoutHost host;
    // Declared after the host, so it is destroyed first and unregisters while the parameters still
    // exist.
    HostWatch watch(host);
    // A fresh host already holds its defaults, so writing them back must notify nobody.
    applyParameterTargets(host.tree, buildDefaultTargets(host.tree, false));
    applyParameterTargets(host.tree, { { "noSuchId", 1.0f } });
    EXPECT_EQ(watch.changes, 0);
    EXPECT_EQ(watch.gestures, 0);

    applyParameterTargets(host.tree, { { "tlTime", 500.0f }, { "ampGain", 4.0f }, { "slDecay", 99.0f } });
    // The counter was still 0 before this call, so both gestures belong to tlTime and slDecay.
    EXPECT_EQ(watch.gestures, 2); // ampGain is already 4
    EXPECT_NEAR(*host.tree.getRawParameterValue("tlTime"), 500.0f, 0.01f);
    EXPECT_EQ(*host.tree.getRawParameterValue("slDecay"), 20.0f); // held to the range
}

TEST(ParameterTargets, PropertyListRemovesOnVoidAndKeepsTheLaterValue)
{
    juce::ValueTree state("VIRN");
    state.setProperty("rigDbOn", true, nullptr);
    // Entries apply in list order: the void value removes rigDbOn, then 0.48 overwrites -1.66.
    applyPropertyList(state, { { "rigDbOn", juce::var() }, { "rigTrimDb", -1.66 }, { "rigTrimDb", 0.48 } });
    EXPECT_FALSE(state.hasProperty("rigDbOn"));
    EXPECT_EQ(double(state.getProperty("rigTrimDb")), 0.48);
}

} // namespace
} // namespace virn
