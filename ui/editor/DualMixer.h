#pragma once

#include "ui/editor/PageBase.h"

namespace virn::ui
{

// The chain-B polarity button of the mixer: a bevelled push button with the polarity sign,
// lit amber while chain B is inverted; its face sinks by one unit while pressed.
class PhaseButton : public juce::Button
{
public:
    PhaseButton() : juce::Button("PHASE B") { setClickingTogglesState(true); }
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// The A/B mixer strip under the side-by-side dual view: the two chains' levels and pans, chain
// B's delay and polarity and the link switch, under the names of the two chains' amps. Its
// controls are made by the editor. Message thread.
class DualMixer : public PageBase
{
public:
    DualMixer(EditorModel& chainA, EditorServices& services);

    uint64_t stateSignature() override;
    void paint(juce::Graphics& g) override;
    // LINK A+B is on.
    bool linked() const;

    juce::String ampNameA, ampNameB;
    PhaseButton* phaseButton = nullptr;
    juce::OwnedArray<juce::ButtonParameterAttachment> ownAttachments;
};

} // namespace virn::ui
