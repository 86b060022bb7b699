#pragma once

#include "chain/InputSection.h"
#include "processor/interfaces/InputPanelControls.h"

#include <juce_core/juce_core.h>

namespace virn
{
class VirnProcessor;

// What the top bar's panels read and set of chain A's input: the tuner feed, the level measure and the interface
// set-up. The tuner copy and the measure read what the audio thread publishes, without locks, on any thread; the rest
// are message-thread calls (the set-up also runs in the chain's constructor, on the constructing thread).
class InputPanelService final : public InputPanelControls
{
public:
    explicit InputPanelService(VirnProcessor& chainToServe) : chain(chainToServe) {}

    static constexpr int tunerRingSize = InputSection::tunerRingSize;
    static_assert(inputMeasureCapacity == InputLevelCapture::maxEntries, "the panels size their copies by it");
    // The newest `count` (at most the ring size) tuner samples, oldest first.
    void copyTunerSamples(float* dest, int count) const noexcept override;
    // The five-second measure: 20 ms window peaks of the input before the interface trim.
    void startInputMeasure() noexcept override;
    void cancelInputMeasure() noexcept override;
    bool isInputMeasureActive() const noexcept override;
    int inputMeasureCount() const noexcept override;
    int inputMeasureTarget() const noexcept override;
    // Copies at most maxCount stored peaks; read them only once the measure is no longer active.
    int copyInputMeasurePeaks(float* dest, int maxCount) const noexcept override;
    // The gain the chain applies for the interface trim now, and the input's decaying peak.
    float appliedTrimGain() const noexcept override;
    float inputPeakLevel() const noexcept override;
    // The loaded amp capture as the calibration prompt sees it: its path followed by its name
    // (empty when none is loaded) and the input level its file names, if any.
    struct AmpCaptureLevel
    {
        juce::String identity;
        bool hasInputLevel = false;
        double inputLevelDbu = 0.0;
    };
    AmpCaptureLevel ampCaptureLevel() const;

    // The interface set-up panel's calibration (mode 0 off, 1 a listed interface, 2 the play test); `save`
    // remembers it for the standalone program's next start.
    bool setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save) override;
    // The stored interface trim (0 when it is not a finite number).
    float getInputTrimDb() const override;
    // The standalone program's chain A: the set-up the player last made on this machine, from the
    // user data store, at the chain's construction and again after its saved session state came
    // back (message thread).
    void restoreRememberedInputSetup();
    void keepRememberedInputSetupOverSession();

private:
    bool remembersInputSetup() const;

    VirnProcessor& chain;
};

} // namespace virn
