#pragma once

#include "processor/interfaces/AmpFamilyControls.h"
#include "processor/interfaces/CabinetControls.h"
#include "processor/interfaces/CaptureControls.h"
#include "processor/interfaces/ChainControls.h"
#include "processor/interfaces/DualLinkControls.h"
#include "processor/interfaces/InputPanelControls.h"
#include "processor/interfaces/PracticeControls.h"
#include "processor/interfaces/RigControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn
{

// One chain as the interface sees it: its parameter tree, which the controls bind to, and its
// services behind their interfaces. The processor hands out one per chain; a page test hands a
// page fakes. Message thread; the references outlive every page given the model.
class EditorModel
{
public:
    EditorModel(juce::AudioProcessorValueTreeState& parameterTree, CaptureControls& captureControls,
                CabinetControls& cabinetControls, RigControls& rigControls, PracticeControls& practiceControls,
                InputPanelControls& inputPanelControls, DualLinkControls& dualLinkControls,
                AmpFamilyControls& ampFamilyControls, ChainControls& chainControls)
        : parameters(parameterTree), captureControls(captureControls), cabinetControls(cabinetControls),
          rigControls(rigControls), practiceControls(practiceControls), inputPanelControls(inputPanelControls),
          dualLinkControls(dualLinkControls), ampFamilyControls(ampFamilyControls), chainControls(chainControls)
    {
    }

    juce::AudioProcessorValueTreeState& parameters;

    CaptureControls& captures() const noexcept { return captureControls; }
    CabinetControls& cabinets() const noexcept { return cabinetControls; }
    RigControls& rigs() const noexcept { return rigControls; }
    PracticeControls& practice() const noexcept { return practiceControls; }
    InputPanelControls& inputPanels() const noexcept { return inputPanelControls; }
    DualLinkControls& midi() const noexcept { return dualLinkControls; }
    AmpFamilyControls& rovavurad() const noexcept { return ampFamilyControls; }
    ChainControls& chain() const noexcept { return chainControls; }

private:
    CaptureControls& captureControls;
    CabinetControls& cabinetControls;
    RigControls& rigControls;
    PracticeControls& practiceControls;
    InputPanelControls& inputPanelControls;
    DualLinkControls& dualLinkControls;
    AmpFamilyControls& ampFamilyControls;
    ChainControls& chainControls;
};

} // namespace virn
