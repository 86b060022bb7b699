#pragma once

#include "engines/cab/CabSim.h"

#include <juce_core/juce_core.h>

namespace virn
{

// The cabinet's own worker, "VIRN cab tone": collects the latest tone requests, waits for
// the convolution slots to be idle, and bakes and installs what changed.
class CabSim::ToneThread : public juce::Thread
{
public:
    explicit ToneThread(CabSim& owner) : juce::Thread("VIRN cab tone"), cab(owner) {}
    ~ToneThread() override = default;

    void run() override;

private:
    CabSim& cab;
};

} // namespace virn
