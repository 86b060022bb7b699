#include "params/ParameterLookup.h"

#include "params/ParameterLayout.h"

#include <map>

namespace virn
{

namespace
{
struct IdIndex
{
    juce::StringArray ids;
    std::map<juce::String, int> positions;

    IdIndex()
    {
        const auto params = createParameters();
        for (const auto& p : params)
        {
            positions.emplace(p->getParameterID(), ids.size());
            ids.add(p->getParameterID());
        }
    }
};

const IdIndex& idIndex()
{
    static const IdIndex index;
    return index;
}
} // namespace

const juce::StringArray& layoutParameterIds() { return idIndex().ids; }

std::optional<int> parameterIndex(const juce::String& id)
{
    const auto& positions = idIndex().positions;
    if (const auto it = positions.find(id); it != positions.end())
        return it->second;
    return std::nullopt;
}

bool isLayoutParameterId(const juce::String& id) { return parameterIndex(id).has_value(); }

std::optional<std::reference_wrapper<juce::RangedAudioParameter>>
findParameter(const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* p = tree.getParameter(id))
        return std::ref(*p);
    return std::nullopt;
}

std::optional<float> plainParameterValue(const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (const auto p = findParameter(tree, id))
        return p->get().convertFrom0to1(p->get().getValue());
    return std::nullopt;
}

bool setPlainParameterValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue)
{
    const auto p = findParameter(tree, id);
    if (!p)
        return false;
    p->get().setValueNotifyingHost(p->get().convertTo0to1(plainValue));
    return true;
}

} // namespace virn
