// The factory rig table and the base rig. STILL STAND-INS, to be replaced by the rig state.
#include "rig/RigState.h"

namespace virn
{

// Stand-in table: only the two rigs the processor names at start-up, with no targets yet.
const std::vector<FactoryRig>& factoryRigs()
{
    static const std::vector<FactoryRig> rigs { FactoryRig { "BLUES CRUNCH", {}, {} }, FactoryRig { "CHUGS", {}, {} } };
    return rigs;
}

int defaultFactoryRigIndex()
{
    const auto& rigs = factoryRigs();
    for (const char* wanted : { "BLUES CRUNCH", "CHUGS" })
        for (size_t i = 0; i < rigs.size(); ++i)
            if (rigs[i].name == wanted)
                return int(i);
    return 0;
}

// Stand-in: the base rig is every parameter at its default.
void applyBaseRig(juce::AudioProcessorValueTreeState& tree, bool)
{
    for (auto* p : tree.processor.getParameters())
        p->setValueNotifyingHost(p->getDefaultValue());
}

// Stand-in: the factory rig table carries no parameter targets yet.
void applyRigTargets(juce::AudioProcessorValueTreeState&, int, bool) {}

} // namespace virn
