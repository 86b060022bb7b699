// The MIDI map of the rig state.
#include "processor/VirnProcessor.h"

namespace virn
{

namespace
{
constexpr const char* defaultCcTargets[14] = { "hzOn", "puOn", "quOn", "orOn", "cpOn",    "mgOn",   "ncOn",
                                               "eqOn", "tlOn", "slOn", "vlOn", "tunerOn", "rtFast", "ecOn" };
} // namespace

void VirnProcessor::resetMidiMap()
{
    for (auto& entry : midiCcMap)
        entry.store({});
    for (int i = 0; i < 14; ++i)
        midiCcMap[80 + i].store(findParameterTarget(defaultCcTargets[i], ChainSide::a));
    saveMidiMap();
}

void VirnProcessor::saveMidiMap()
{
    juce::String text;
    for (int cc = 0; cc < 128; ++cc)
    {
        const auto target = midiCcMap[cc].load();
        auto* p = parameterFor(target);
        if (p == nullptr)
            continue;
        text << cc << "=" << (target.side == ChainSide::b ? "B:" : "") << p->getParameterID() << ";";
    }
    parameters.state.setProperty("midiMap", text.isEmpty() ? juce::String("none") : text, nullptr);
}

} // namespace virn
