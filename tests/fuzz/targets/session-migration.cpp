// A stored session tree of any earlier format brought up to the current one: no value that
// was a finite number (or absent) comes out as one that is not.
#include "fuzz/FuzzHarness.h"
#include "session/SessionMigration.h"
#include "storage/BoundedXml.h"

#include <cmath>
#include <set>

const char* const virnFuzzName = "session-migration";

namespace
{
std::set<juce::String> nonFiniteValues(const juce::ValueTree& tree)
{
    std::set<juce::String> found;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild(i);
        if (!child.hasType("PARAM"))
            continue;
        const auto value = child.getProperty("value");
        if (!value.isVoid() && !std::isfinite(double(value)))
            found.insert(child.getProperty("id").toString());
    }
    return found;
}
} // namespace

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    const auto xml = virn::parseBoundedXml(virn::fuzz::textOf(data, size));
    if (xml == nullptr)
        return;
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.hasType("VIRN"))
        return;
    const auto before = nonFiniteValues(tree);
    virn::session::upgradeSessionTree(tree);
    for (const auto& id : nonFiniteValues(tree))
        require(before.count(id) != 0, "the migration made " + id + " a value that is not finite");
}
