/*
 * Checks how a factory rig turns into parameter targets and state properties, and what remains in
 * a host once they are applied. The first tests read the map and the property list that rigTargets
 * and factoryRigTargets produce without applying them. The later ones run applyRigTargets or
 * applyBaseRig on a fresh test::LayoutHost and read parameters and state back. The bool argument
 * of applyRigTargets picks the chain, false for A and true for B, and that decides which settings
 * are stamped and which survive.
 */
#include "rig/RigTargets.h"
#include "rig/BaseRig.h"
#include "rig/FactoryRigLookup.h"
#include "tests/rig/RigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace virn
{
namespace
{

using test::lastValue;
using test::rigIndex;

// Applying a rig to chain A must set these state properties and applying it to chain B must not;
// one test walks the list for both.
const char* const versionKeys[] { "harmWarmth", "anTrimV", "cabMatchV", "fxV", "fuzzV", "wmV", "soundV" };

// Every parameter's plain value and every state property, as text, for comparing two chains.
juce::StringPairArray snapshotOf(test::LayoutHost& host)
{
    // getValue gives the normalised 0 to 1 value, kept to six decimals so that smaller float noise
    // does not count as a difference. The "param " and "prop " prefixes stop a parameter and a
    // property with the same name from overwriting each other.
    juce::StringPairArray out;
    for (auto* p : host.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            out.set("param " + ranged->getParameterID(), juce::String(ranged->getValue(), 6));
    const auto state = host.tree.state;
    for (int i = 0; i < state.getNumProperties(); ++i)
        out.set("prop " + state.getPropertyName(i).toString(), state[state.getPropertyName(i)].toString());
    return out;
}

TEST(RigTargets, IndexesAreClampedIntoTheTable)
{
    test::LayoutHost host;
    EXPECT_EQ(factoryRigTargets(host.tree, -3), factoryRigTargets(host.tree, 0));
    // 86 has to be the last index of the factory table, so this number moves when rigs are added
    // or removed.
    EXPECT_EQ(factoryRigTargets(host.tree, 500), factoryRigTargets(host.tree, 86));
}

TEST(RigTargets, OrdinaryRigsStartFromTheBaseRigAndSnapshotsDoNot)
{
    test::LayoutHost host;
    PropertyList blues, chugs;
    // The returned map holds parameter values; the property writes go into the list passed as the
    // last argument.
    const auto b = rigTargets(host.tree, rigIndex("BLUES CRUNCH"), false, blues);
    const auto c = rigTargets(host.tree, rigIndex("CHUGS"), false, chugs);
    EXPECT_EQ(b.at("ampModel"), 1.0f);
    EXPECT_EQ(b.at("capQuality"), 1.0f); // from the base rig
    EXPECT_EQ(b.at("ptOn"), 0.0f);       // the rig's own pmTight 0 comes last
    EXPECT_EQ(b.count("pcap0On"), 1u);   // reaches the map, never the tree
    EXPECT_EQ(c.count("pcap0On"), 0u);

    // The list is not merged: rigTrimDb stands in it twice and the later entry is the rig's own
    // trim, so whoever applies the list must keep its order.
    int trims = 0;
    for (const auto& p : blues)
        trims += p.first == juce::Identifier("rigTrimDb") ? 1 : 0;
    EXPECT_EQ(trims, 2);
    EXPECT_EQ(double(lastValue(blues, "rigTrimDb")), double(factoryRigTrimDb(rigIndex("BLUES CRUNCH"))));
    EXPECT_EQ(double(lastValue(blues, "slRefDecay")), double(b.at("slDecay")));
    // A void value stands for removing the key, so the list opens with a removal.
    EXPECT_TRUE(blues.front().second.isVoid());
}

TEST(RigTargets, BrightSwitchIsOffForCapturesAndRovavurad)
{
    test::LayoutHost host;
    EXPECT_EQ(factoryRigTargets(host.tree, rigIndex("ROCKABILLY TAPE ECHO")).at("ampBright"), 0.0f);
    EXPECT_EQ(factoryRigTargets(host.tree, rigIndex("AMBIENT CLEAN")).at("ampBright"), 1.0f);
}

TEST(RigTargets, AStandInRigTakesTheReverbReferenceOfItsRig)
{
    test::LayoutHost host;
    PropertyList storm;
    const auto targets = rigTargets(host.tree, rigIndex("ION STORM"), false, storm);
    const auto sparkle = factoryRigTargets(host.tree, rigIndex("CLEAN SPARKLE"));
    EXPECT_FLOAT_EQ(float(double(lastValue(storm, "slRefDecay"))), sparkle.at("slDecay"));
    EXPECT_FLOAT_EQ(float(double(lastValue(storm, "slRefSize"))), sparkle.at("slSize"));
    // The rig's own decay differs from the borrowed one; without this the two matches above could
    // come from ION STORM's own values.
    EXPECT_NE(targets.at("slDecay"), sparkle.at("slDecay"));
}

TEST(RigTargets, ApplyStampsTheRigKeysOnChainAAndNoVersionsOnChainB)
{
    test::LayoutHost a, b;
    // Planted before the rig is applied, so its absence further down proves a removal and not just
    // a key that was never there.
    a.tree.state.setProperty("rigDbOn", true, nullptr);
    applyRigTargets(a.tree, rigIndex("IIC+ LEAD"), false);
    applyRigTargets(b.tree, rigIndex("IIC+ LEAD"), true);

    for (const char* key : versionKeys)
    {
        EXPECT_TRUE(a.tree.state.hasProperty(key)) << key;
        EXPECT_FALSE(b.tree.state.hasProperty(key)) << key;
    }
    EXPECT_EQ(int(a.tree.state["anTrimV"]), 3);
    EXPECT_TRUE(bool(a.tree.state["harmWarmth"]));
    EXPECT_FALSE(a.tree.state.hasProperty("rigDbOn"));
    const double trim = double(factoryRigTrimDb(rigIndex("IIC+ LEAD")));
    EXPECT_EQ(double(a.tree.state["rigTrimDb"]), trim);
    EXPECT_EQ(int(a.tree.state["dbVer"]), 2);
    EXPECT_EQ(double(a.tree.state["matchDb"]), 0.0);
    EXPECT_EQ(double(b.tree.state["rigTrimDb"]), trim);
    // getValue is normalised, so it is converted to the plain value first; getRawParameterValue
    // below is plain already.
    EXPECT_EQ(a.tree.getParameter("ampModel")->convertFrom0to1(a.tree.getParameter("ampModel")->getValue()), 3.0f);
    EXPECT_EQ(*a.tree.getRawParameterValue("outGain"), 0.0f);
}

TEST(RigTargets, ChainBKeepsItsRigIndependentSettings)
{
    test::LayoutHost b;
    b.tree.getParameter("transpose")->setValueNotifyingHost(b.tree.getParameter("transpose")->convertTo0to1(5.0f));
    applyRigTargets(b.tree, rigIndex("CHUGS"), true);
    EXPECT_EQ(*b.tree.getRawParameterValue("transpose"), 5.0f);
}

TEST(RigTargets, ARigSoundsTheSameWhateverWasLoadedBefore)
{
    // Each target rig is loaded after two different predecessors; both chains must end alike.
    const char* const targets[] { "CHUGS", "CHUG - DROWNING", "CHUG - GATED CHUG", "BLUES CRUNCH", "ION STORM" };
    // Five targets times three pairs gives fifteen runs, each on two new hosts, so nothing carries
    // over between runs.
    const char* const before[][2] { { "AMBIENT CHUG", "GLASS PING-PONG" },
                                    { "SHIMMER CLEAN", "METAL - DEAD STAR BINARY" },
                                    { "BASSMAN BASS", "CLEAN SPARKLE" } };
    for (const char* target : targets)
        for (const auto& pair : before)
        {
            test::LayoutHost first, second;
            applyRigTargets(first.tree, rigIndex(pair[0]), false);
            applyRigTargets(second.tree, rigIndex(pair[1]), false);
            applyRigTargets(first.tree, rigIndex(target), false);
            applyRigTargets(second.tree, rigIndex(target), false);
            const auto a = snapshotOf(first);
            const auto b = snapshotOf(second);
            // The loop below walks only the keys of the first snapshot; the size check catches a
            // key that exists only in the second.
            EXPECT_EQ(a.size(), b.size()) << target << " after " << pair[0] << " / " << pair[1];
            for (const auto& key : a.getAllKeys())
                EXPECT_EQ(a[key], b[key]) << target << " after " << pair[0] << " / " << pair[1] << ": " << key;
        }
}

TEST(BaseRig, ResetsToTheBaseRigAndDropsTheDoublerSwitch)
{
    test::LayoutHost host;
    host.tree.state.setProperty("rigDbOn", true, nullptr);
    host.tree.getParameter("transpose")
        ->setValueNotifyingHost(host.tree.getParameter("transpose")->convertTo0to1(-3.0f));
    // 1.0 is the top of the normalised range, so the plain 0 expected after the reset cannot be a
    // leftover.
    host.tree.getParameter("outGain")->setValueNotifyingHost(1.0f);
    applyBaseRig(host.tree, true);
    EXPECT_FALSE(host.tree.state.hasProperty("rigDbOn"));
    EXPECT_EQ(*host.tree.getRawParameterValue("transpose"), -3.0f);
    EXPECT_EQ(*host.tree.getRawParameterValue("outGain"), 0.0f); // the base record's own write, then the rig level rule
    EXPECT_EQ(*host.tree.getRawParameterValue("ampModel"), 2.0f);
    EXPECT_EQ(*host.tree.getRawParameterValue("puOn"), 1.0f);
    EXPECT_EQ(*host.tree.getRawParameterValue("ptOn"), 1.0f);
    // The float literal is widened to double, so the stored trim must be the float nearest to
    // -1.66; a double -1.66 would not compare equal.
    EXPECT_EQ(double(host.tree.state["rigTrimDb"]), -1.66f);
    EXPECT_EQ(double(host.tree.state["pmTight"]), 4.0);
    // the base rig is not among the rigs whose presets are honoured
    EXPECT_EQ(*host.tree.getRawParameterValue("slOn"), 0.0f);
    EXPECT_EQ(*host.tree.getRawParameterValue("tlOn"), 0.0f);

    int gestures = 0;
    // Counts gesture starts only. A host takes a gesture as a user holding a control, which
    // loading a rig must not look like.
    struct Watch final : juce::AudioProcessorParameter::Listener
    {
        int& count;
        explicit Watch(int& c) : count(c) {}
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override { count += starting ? 1 : 0; }
    } watch(gestures);
    for (auto* p : host.getParameters())
        p->addListener(&watch);
    applyBaseRig(host.tree, true);
    // The parameters hold a plain pointer to watch, so it has to be taken off again before it goes
    // out of scope.
    for (auto* p : host.getParameters())
        p->removeListener(&watch);
    EXPECT_EQ(gestures, 0);
}

} // namespace
} // namespace virn
