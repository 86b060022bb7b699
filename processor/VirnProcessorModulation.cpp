// The modulation and pitch family's hook-up into this chain: built once, plugged into the
// board and the renderer, prepared with the chain, and the rig values it reads.
#include "processor/VirnProcessor.h"
#include "rig/PedalOrder.h"

namespace virn
{

// Constructor, after connectRenderer (message thread).
void VirnProcessor::connectModulationStages()
{
    modulation = std::make_unique<ModulationStages>(
        renderer, *pedalBoard, paramSlotResolver(paramSlots),
        PostSlots::Transport { &transport.tempoBpm, &transport.ppq, &transport.playing });
    modulation->connect(renderer, *pedalBoard);
    if (auto* trigger = parameters.getParameter("wmTrig"))
        trigger->addListener(&modulation->redshift);
}

// prepareToPlay, before the renderer prepares its stages.
void VirnProcessor::prepareModulationStages(double sampleRate)
{
    if (modulation != nullptr)
        modulation->preparePedals(sampleRate, subBlockSize);
}

// The parameter push (message thread): the octave engines' rig settings, REDSHIFT's legacy
// flag and the post order, each one atomic word.
void VirnProcessor::publishModulationRig()
{
    if (modulation == nullptr)
        return;
    const auto& state = parameters.state;
    auto& octave = modulation->octave;
    octave.classic.store(bool(state.getProperty("quClassic", false)));
    octave.oc2.store(bool(state.getProperty("quOc2", false)));
    // As the push read them: finite and held in range. A rig file's or a session's 1e300 read
    // straight from the tree is an infinite float, and the sub voice's shaper turns it into NaN.
    octave.subDrive.store(rigVoicing.quSubDrive.load());
    octave.subTone.store(rigVoicing.quSubTone.load());
    octave.subGrowl.store(rigVoicing.quSubGrowl.load());
    modulation->redshift.legacy.store(int(state.getProperty("wmV", 2)) < 2);
    modulation->postSlots.requestedPostOrder.exchange(
        packPostOrder(parsePostOrder(state.getProperty("postOrder", juce::String()).toString())));
}

} // namespace virn
