// A stored MIDI map ("midiMap" of a session or rig: "<cc>=<id>;" tokens) parsed as a restore
// parses it, with the processor's own lookup: every entry a parameter there is.
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzProcessor.h"
#include "params/ParameterLookup.h"
#include "session/SessionMigration.h"

const char* const virnFuzzName = "midi-map";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    auto& processor = virn::fuzz::sharedProcessor();
    const int count = processor.getParameters().size();
    const auto text = virn::fuzz::textOf(data, size);
    virn::ParameterTarget entries[128];
    virn::session::parseMidiMap(text, entries, [&](const juce::String& id, virn::ChainSide side) {
        if (side != virn::ChainSide::a)
            return virn::ParameterTarget {};
        const auto index = virn::parameterIndex(processor, id);
        return index ? virn::ParameterTarget { *index, side } : virn::ParameterTarget {};
    });
    for (const auto& entry : entries)
        if (entry.isValid())
            require(entry.index >= 0 && entry.index < count, "an entry beyond the parameters");
}
