#include "params/ParamSlots.h"
#include "params/ParameterLookup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace virn
{
namespace
{

// Stages read the table without a null test, so every slot must name a parameter of the
// layout; and a slot list that lost or doubled a line shifts every slot after it.
TEST(ParamSlots, EverySlotNamesALayoutParameterOnce)
{
    // The five older cab B mic 1 IDs, each read by two slots.
    const std::set<std::string> shared { "cabBVoice", "cabBPos", "cabBDist", "cabBAngle", "cabBIrOn" };
    std::set<std::string> seen;
    for (int i = 0; i < numParamSlots; ++i)
    {
        const std::string id = paramSlotIds[i];
        EXPECT_TRUE(isLayoutParameterId(id)) << "slot " << i << " " << id;
        const bool first = seen.insert(id).second;
        EXPECT_TRUE(first || shared.count(id) == 1) << "slot " << i << " repeats " << id;
    }
    EXPECT_EQ(seen.size(), size_t(numParamSlots) - shared.size());

    const std::pair<int, int> pairs[] = { { slot::cabBVoice, slot::cabBm1Voice },
                                          { slot::cabBPos, slot::cabBm1Pos },
                                          { slot::cabBDist, slot::cabBm1Dist },
                                          { slot::cabBAngle, slot::cabBm1Angle },
                                          { slot::cabBIrOn, slot::cabBm1IrOn } };
    for (auto [older, mic1] : pairs)
        EXPECT_STREQ(paramSlotIds[older], paramSlotIds[mic1]);

    // Names and IDs come from the same line of the list.
    const std::pair<int, const char*> spots[] = {
        { slot::inGain, "inGain" }, { slot::ampModel, "ampModel" }, { slot::cabBm1Voice, "cabBVoice" },
        { slot::teqG1, "teqG1" },   { slot::teqF1, "teqF1" },       { slot::auSustain, "auSustain" }
    };
    for (auto [index, id] : spots)
        EXPECT_STREQ(paramSlotIds[index], id);
}

TEST(ParamSlots, TheResolverAnswersWithTheSlotOfTheTable)
{
    ParamSlotTable table {};
    std::atomic<float> values[2] { 0.25f, 0.75f };
    table[slot::ampGain] = &values[0];
    table[slot::cabBVoice] = &values[1];
    const auto resolve = paramSlotResolver(table);

    EXPECT_EQ(resolve("ampGain"), &table[slot::ampGain]);
    // An ID with two slots resolves to its first; both slots hold the same pointer anyway.
    EXPECT_EQ(resolve("cabBVoice"), &table[slot::cabBVoice]);
    EXPECT_EQ(resolve("noSuchId"), nullptr);
    EXPECT_EQ(paramSlotIndex(nullptr), -1);

    // A ParamRef bound through it follows what the table holds at the time of the read.
    const auto gain = resolveParam(resolve, "ampGain");
    EXPECT_TRUE(gain.exists);
    EXPECT_EQ(gain.get(), 0.25f);
    table[slot::ampGain] = &values[1];
    EXPECT_EQ(gain.get(), 0.75f);

    // A slot the table leaves empty reads as a missing parameter.
    const auto unset = resolveParam(resolve, "ampMaster");
    EXPECT_FALSE(unset.exists);
    EXPECT_EQ(unset.get(), 0.0f);
}

} // namespace
} // namespace virn
