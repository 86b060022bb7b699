// Edits carried between chain A and chain B while the dual link is on.
// STILL A STAND-IN: the link gestures and the pedal mirror are still to be built; until then an
// edit stays on the chain it was made on.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::applyDualLink(const juce::String&, int, bool) {}

} // namespace virn
