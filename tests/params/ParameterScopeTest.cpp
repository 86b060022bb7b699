/*
 * Pins how parameter IDs are sorted into groups and how values are read and written by ID. The
 * grouping tests run a predicate over the whole layout and compare the resulting set, or its size
 * and some samples, with what is written out here, so an ID that newly falls into a group fails a
 * test. The last test works on a live parameter tree and reads values back after writing them.
 */
#include "LayoutTestSupport.h"

#include "params/ParameterLookup.h"
#include "params/PostEffectParameterIds.h"
#include "params/RigParameterScope.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using virn::test::LayoutHost;

// The set gives an order independent of the layout's, so two results compare directly; an ID
// listed twice would count once. The plain function pointer takes the virn predicates as they are.
std::set<juce::String> layoutIdsWhere(bool (*predicate)(const juce::String&))
{
    std::set<juce::String> ids;
    for (const auto& id : virn::layoutParameterIds())
        if (predicate(id))
            ids.insert(id);
    return ids;
}

TEST(ParameterScope, NonRigPrefixesMatchExactlyTheTenPracticeAndTunerParameters)
{
    const std::set<juce::String> expected { "lpLevel", "mtOn",    "mtGroove",  "mtVol",    "ppSpeed",
                                            "ppVol",   "tunerOn", "tunerMute", "tunerRef", "mtSub" };
    EXPECT_EQ(layoutIdsWhere(virn::isNonRigParameter), expected);
}

TEST(ParameterScope, ARigLoadLeavesTheNonRigParametersTheInterfaceSettingsAndHoldTap)
{
    auto expected = layoutIdsWhere(virn::isNonRigParameter);
    // The sets are compared whole, so a further ID left out of a rig load fails here just as a
    // missing one does.
    expected.insert({ "inCal", "inGain", "oversample", "wmTrig" });
    EXPECT_EQ(layoutIdsWhere(virn::isUntouchedByRigLoad), expected);
    // wmTrig is left alone on load but still belongs to the rig.
    EXPECT_FALSE(virn::isNonRigParameter("wmTrig"));
}

TEST(ParameterScope, DualLinkPedalBoardIsThePedalsFlangerCapturesAndFxLoop)
{
    const auto linked = layoutIdsWhere(virn::isPedalBoardParameter);
    EXPECT_EQ(linked.size(), 52u + 11u + 1u); // the built-in pedals and capture slots, MAGNETAR, fxLoop
    for (const char* id :
         { "hzLegacy", "ncClassic", "orVoice", "ecStereo", "pcap4Level", "mgSync", "fxLoop", "cpDeep" })
        EXPECT_EQ(linked.count(id), 1u) << id;
    for (const char* id : { "oversample", "outGain", "capQuality", "eqOn", "miOn", "qbEq1", "ptOn" })
        EXPECT_EQ(linked.count(id), 0u) << id;
}

TEST(ParameterScope, PostEffectListsAreExplicitNotPrefixMatches)
{
    const std::pair<virn::PostEffect, size_t> effects[] {
        { virn::PostEffect::magnetar, 11 },
        { virn::PostEffect::mira, 8 },
        { virn::PostEffect::spinarGuitar, 6 },
        { virn::PostEffect::stardust, 5 },
    };
    std::set<juce::String> seen;
    for (const auto& [effect, count] : effects)
    {
        const auto ids = virn::postEffectParameterIds(effect);
        EXPECT_EQ(ids.size(), count);
        const juce::String token = virn::postEffectToken(effect);
        EXPECT_EQ(virn::postEffectFromToken(token), effect);
        for (const char* id : ids)
        {
            EXPECT_TRUE(virn::isLayoutParameterId(id)) << id;
            // This holds in one direction: a listed ID begins with its token, but an ID beginning
            // with the token need not be listed, as the count of 49 at the end shows.
            EXPECT_TRUE(juce::String(id).startsWith(token)) << id;
            // The insert reports false for an ID already seen, so no ID may appear twice, within
            // one effect or across two.
            EXPECT_TRUE(seen.insert(id).second) << id;
        }
    }
    EXPECT_FALSE(virn::postEffectFromToken("mic").has_value());
    EXPECT_FALSE(virn::postEffectFromToken("").has_value());

    // Why the lists are explicit: the tremolo token also begins every microphone ID.
    int startsWithMi = 0;
    for (const auto& id : virn::layoutParameterIds())
        startsWithMi += id.startsWith("mi") ? 1 : 0;
    EXPECT_EQ(startsWithMi, 8 + 41);
}

TEST(ParameterScope, TreeLookupsAnswerNoneForMissingIds)
{
    LayoutHost host;
    EXPECT_FALSE(virn::findParameter(host.tree, "eq10").has_value());
    EXPECT_FALSE(virn::plainParameterValue(host.tree, "cabBm1Voice").has_value());
    EXPECT_FALSE(virn::setPlainParameterValue(host.tree, "pcap5On", 1.0f));

    EXPECT_EQ(virn::plainParameterValue(host.tree, "ampModel"), 2.0f);
    EXPECT_EQ(virn::plainParameterValue(host.tree, "v4Step"), -7.0f);
    // Writes land on the parameter's interval and inside its range: -70.3 goes to the nearest
    // half, -70.5, and 99 stops at 12. The call still returns true, since the result tells whether
    // the ID exists.
    EXPECT_TRUE(virn::setPlainParameterValue(host.tree, "gateThresh", -70.3f));
    EXPECT_EQ(virn::plainParameterValue(host.tree, "gateThresh"), -70.5f);
    EXPECT_TRUE(virn::setPlainParameterValue(host.tree, "outGain", 99.0f));
    EXPECT_EQ(virn::plainParameterValue(host.tree, "outGain"), 12.0f);
    // This must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(virn::findParameter(host.tree, "cabBPos").has_value());
    EXPECT_EQ(virn::findParameter(host.tree, "cabBPos")->get().getParameterID(), "cabBPos");
}

} // namespace
