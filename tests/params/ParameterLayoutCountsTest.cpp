/*
 * Counts the parameters that createParameters returns by concrete type and pins a few positions,
 * so an added, lost or retyped parameter fails even when the total still fits.
 */
#include "params/ParameterLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

TEST(ParameterLayout, HoldsEveryParameterOnceWithTheKindCounts)
{
    const auto params = virn::createParameters();
    ASSERT_EQ(params.size(), 420u);

    // The four counts add up to 256 + 120 + 39 + 5 = 420, the full size, so no parameter can be of
    // another type.
    std::map<std::string, int> kinds;
    std::set<juce::String> ids;
    for (const auto& p : params)
    {
        ids.insert(p->getParameterID());
        if (dynamic_cast<juce::AudioParameterFloat*>(p.get()) != nullptr)
            ++kinds["float"];
        else if (dynamic_cast<juce::AudioParameterBool*>(p.get()) != nullptr)
            ++kinds["bool"];
        else if (dynamic_cast<juce::AudioParameterChoice*>(p.get()) != nullptr)
            ++kinds["choice"];
        else if (dynamic_cast<juce::AudioParameterInt*>(p.get()) != nullptr)
            ++kinds["int"];
    }
    // The set drops repeated IDs, so a duplicate makes it smaller than the list.
    EXPECT_EQ(ids.size(), 420u);
    EXPECT_EQ(kinds["float"], 256);
    EXPECT_EQ(kinds["bool"], 120);
    EXPECT_EQ(kinds["choice"], 39);
    EXPECT_EQ(kinds["int"], 5);
    EXPECT_EQ(params[0]->getParameterID(), "inGain");
    EXPECT_EQ(params[416]->getParameterID(), "transpose");
    EXPECT_EQ(params[419]->getParameterID(), "anVoicing");
}

} // namespace
