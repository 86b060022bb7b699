/*
 * Checks the functions that compose parameter IDs from an index and a field name, and the lookups
 * that take such an ID. The builders only put text together and accept an index outside the
 * family, so whether the parameter exists is a separate question for isLayoutParameterId and
 * parameterIndex. The tests therefore go in three steps: the exact spelling, then the presence of
 * the valid combinations in the layout, then the rejection of IDs outside it. The last test also
 * ties the ID list to the positions in a real processor.
 */
#include "params/ParameterIds.h"
#include "LayoutTestSupport.h"
#include "params/ParameterLookup.h"

#include <gtest/gtest.h>

namespace
{

struct IdCase
{
    juce::String built;
    const char* expected;
};

TEST(ParameterIds, BuildersComposeTheFamilyIds)
{
    // Indices count from zero and the printed number is one higher, so slot 3 gives pcap4. Nothing
    // is clamped: slot -2 gives pcap-1. The cab argument differs, as only 1 selects cab B, while 2
    // and -1 give the mic IDs of the first cab. Field names are case-sensitive, so "voice" misses
    // the older spelling cabBVoice and gives cabBm1voice.
    const IdCase cases[] {
        { virn::pcapParamId(0, "On"), "pcap1On" },
        { virn::pcapParamId(3, "Level"), "pcap4Level" },
        { virn::micParamId(0, "Pos"), "mic1Pos" },
        { virn::micParamId(1, "EqQ"), "mic2EqQ" },
        { virn::eqParamId(0), "eq1" },
        { virn::eqParamId(8), "eq9" },
        { virn::eqParamId(9), "eq10" },
        { virn::qbEqParamId(0), "qbEq1" },
        { virn::qbEqParamId(8), "qbEq9" },
        { virn::voiceParamId(3, "Pan"), "v4Pan" },
        { virn::voiceParamId(2, "Step"), "v3Step" },
        { virn::pcapParamId(-2, "On"), "pcap-1On" },
        // Cab B microphone 1 keeps its single IDs for five fields, exactly as spelled.
        { virn::cabBMicParamId(0, "Voice"), "cabBVoice" },
        { virn::cabBMicParamId(0, "Pos"), "cabBPos" },
        { virn::cabBMicParamId(0, "Dist"), "cabBDist" },
        { virn::cabBMicParamId(0, "Angle"), "cabBAngle" },
        { virn::cabBMicParamId(0, "IrOn"), "cabBIrOn" },
        { virn::cabBMicParamId(0, "On"), "cabBm1On" },
        { virn::cabBMicParamId(0, "SpkSrc"), "cabBm1SpkSrc" },
        { virn::cabBMicParamId(0, "EqOn"), "cabBm1EqOn" },
        { virn::cabBMicParamId(0, "voice"), "cabBm1voice" },
        { virn::cabBMicParamId(1, "Voice"), "cabBm2Voice" },
        { virn::cabBMicParamId(1, "Pos"), "cabBm2Pos" },
        { virn::cabMicParamId(1, 0, "Pos"), "cabBPos" },
        { virn::cabMicParamId(1, 1, "Pan"), "cabBm2Pan" },
        { virn::cabMicParamId(0, 0, "Pos"), "mic1Pos" },
        { virn::cabMicParamId(2, 0, "Pos"), "mic1Pos" },
        { virn::cabMicParamId(-1, 1, "Voice"), "mic2Voice" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(ParameterIds, EveryFamilyMemberTheBuildersGiveExists)
{
    // Both cabs have these fields for both microphones, so each one is tried through cabMicParamId
    // with cab 0 and cab 1. For microphone 1 of cab B that also proves that the five older IDs are
    // in the layout.
    const char* micFields[] { "On",     "Level",  "Pos",   "IrOn",    "Pan",      "Inv",   "Align",
                              "Dist",   "Voice",  "Angle", "EqOn",    "EqLc",     "EqLow", "EqMid",
                              "EqFreq", "EqHigh", "EqHc",  "EqLowHz", "EqHighHz", "EqQ" };
    // This field is asked for on cab B alone, hence the direct call to cabBMicParamId below.
    const char* cabBOnlyFields[] { "SpkSrc" };
    std::vector<juce::String> ids;
    for (int slot = 0; slot < 4; ++slot)
        for (const char* field : { "On", "In", "Level" })
            ids.push_back(virn::pcapParamId(slot, field));
    for (int band = 0; band < 9; ++band)
    {
        ids.push_back(virn::eqParamId(band));
        ids.push_back(virn::qbEqParamId(band));
    }
    for (int voice = 0; voice < 4; ++voice)
        for (const char* field : { "On", "Step", "Level", "Pan" })
            ids.push_back(virn::voiceParamId(voice, field));
    for (int mic = 0; mic < 2; ++mic)
    {
        for (const char* field : micFields)
        {
            ids.push_back(virn::cabMicParamId(0, mic, field));
            ids.push_back(virn::cabMicParamId(1, mic, field));
        }
        for (const char* field : cabBOnlyFields)
            ids.push_back(virn::cabBMicParamId(mic, field));
    }
    for (const auto& id : ids)
        EXPECT_TRUE(virn::isLayoutParameterId(id)) << id;
}

TEST(ParameterIds, IdsOutsideTheFamiliesFindNothing)
{
    // These are the first indices past each end, such as eq10, eq0 and pcap5On, then the regular
    // spellings cabBm1Pos and its four siblings, whose parameters exist only under the older IDs.
    // INGAIN shows that the lookup is case-sensitive.
    const juce::String missing[] {
        virn::eqParamId(9),
        virn::eqParamId(-1),
        virn::qbEqParamId(9),
        virn::pcapParamId(-1, "On"),
        virn::pcapParamId(4, "On"),
        virn::voiceParamId(4, "On"),
        virn::micParamId(2, "Pos"),
        virn::cabBMicParamId(2, "On"),
        virn::cabBMicParamId(0, "voice"),
        "cabBm1Pos",
        "cabBm1IrOn",
        "cabBm1Dist",
        "cabBm1Voice",
        "cabBm1Angle",
        "hzSustain",
        "",
        "INGAIN",
    };
    virn::test::LayoutHost host;
    for (const auto& id : missing)
    {
        EXPECT_FALSE(virn::isLayoutParameterId(id)) << id;
        EXPECT_FALSE(virn::parameterIndex(host, id).has_value()) << id;
    }
    // Fixed positions at the start and near the end catch an insertion or removal that the loop
    // below would miss, since the loop compares the layout with itself.
    EXPECT_EQ(virn::parameterIndex(host, "inGain"), 0);
    EXPECT_EQ(virn::parameterIndex(host, "transpose"), 416);
    EXPECT_EQ(virn::parameterIndex(host, "anVoicing"), 419);
    EXPECT_EQ(virn::layoutParameterIds().size(), 420);

    // A chain's parameter list is the layout, position for position, so an index found on one
    // chain names the same parameter on the other.
    const auto& ids = virn::layoutParameterIds();
    for (int i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ(virn::parameterIndex(host, ids[i]), i) << ids[i];
        auto* p = virn::parameterAtIndex(host, i);
        // Stops the test before the null pointer would be read on the next line.
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->getParameterID(), ids[i]);
    }
    // One step past either end gives null, not a clamped neighbour.
    EXPECT_EQ(virn::parameterAtIndex(host, -1), nullptr);
    EXPECT_EQ(virn::parameterAtIndex(host, ids.size()), nullptr);
}

} // namespace
