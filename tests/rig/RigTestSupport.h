#pragma once

#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "rig/ModulePresets.h"
#include "rig/ParameterTargets.h"
#include "tests/params/LayoutTestSupport.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace virn::test
{

// A setter that keeps every write in order.
struct RecordingSetter
{
    std::vector<std::pair<juce::String, float>> writes;

    ParameterSetter setter()
    {
        return [this](const juce::String& id, float value) { writes.emplace_back(id, value); };
    }

    // The value of the last write of `id`; throws when there is none.
    float last(const juce::String& id) const
    {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->first == id)
                return it->second;
        throw std::runtime_error(("no write of " + id).toStdString());
    }

    bool wrote(const juce::String& id) const
    {
        for (const auto& w : writes)
            if (w.first == id)
                return true;
        return false;
    }
};

inline int rigIndex(const char* name)
{
    const int index = findFactoryRigIndex(name);
    if (index < 0)
        throw std::runtime_error(std::string("no factory rig ") + name);
    return index;
}

inline const FactoryRig& rigNamed(const char* name) { return factoryRigs()[size_t(rigIndex(name))]; }

// The keys of a property list, in order.
inline juce::StringArray keysOf(const PropertyList& props)
{
    juce::StringArray keys;
    for (const auto& p : props)
        keys.add(p.first.toString());
    return keys;
}

// The last value a property list gives a key (void when it removes it or never names it).
inline juce::var lastValue(const PropertyList& props, const char* key)
{
    juce::var value;
    for (const auto& p : props)
        if (p.first == juce::Identifier(key))
            value = p.second;
    return value;
}

} // namespace virn::test
