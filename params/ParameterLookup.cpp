/*
 * Answers ID queries from one lazily built index of the layout, and index or value queries from
 * the processor or tree passed in. The ID queries need no processor. A failed lookup gives an
 * empty optional, null or false.
 */
#include "params/ParameterLookup.h"

#include "params/ParameterLayout.h"

#include <set>

namespace virn
{

namespace
{
// The list keeps creation order, so a position in it is the layout index; the set answers
// membership without a scan.
struct IdIndex
{
    juce::StringArray ids;
    std::set<juce::String> known;

    IdIndex()
    {
        const auto params = createParameters();
        for (const auto& p : params)
        {
            known.insert(p->getParameterID());
            ids.add(p->getParameterID());
        }
    }
};

const IdIndex& idIndex()
{
    // The first call creates and frees a full parameter set, so it allocates; initialisation is
    // thread-safe.
    static const IdIndex index;
    return index;
}
} // namespace

const juce::StringArray& layoutParameterIds() { return idIndex().ids; }

bool isLayoutParameterId(const juce::String& id) { return idIndex().known.count(id) > 0; }

std::optional<int> parameterIndex(const juce::AudioProcessor& processor, const juce::String& id)
{
    const auto& list = processor.getParameters();
    for (int i = 0; i < list.size(); ++i)
        if (auto* p = dynamic_cast<const juce::AudioProcessorParameterWithID*>(list[i]);
            p != nullptr && p->paramID == id)
            return i;
    return std::nullopt;
}

juce::RangedAudioParameter* parameterAtIndex(const juce::AudioProcessor& processor, int index)
{
    const auto& list = processor.getParameters();
    if (index < 0 || index >= list.size())
        return nullptr;
    // Null also when the parameter at this index is not a ranged one.
    return dynamic_cast<juce::RangedAudioParameter*>(list[index]);
}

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
    // The host expects a normalised value. Conversion clamps: on a 0 .. 10 range, 5 becomes 0.5
    // and 12 becomes 1.
    p->get().setValueNotifyingHost(p->get().convertTo0to1(plainValue));
    return true;
}

} // namespace virn
