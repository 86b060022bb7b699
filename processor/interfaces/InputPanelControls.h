#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// What the top bar's panels read and set of chain A's input: the tuner feed, the five-second
// level measure and the interface set-up. The tuner copy and the measure read what the audio
// thread publishes, on any thread; the rest are message-thread calls.
class InputPanelControls
{
public:
    virtual ~InputPanelControls() = default;

    // The most window peaks a measure stores.
    static constexpr int inputMeasureCapacity = 1024;

    // The newest `count` (at most the tuner ring's size) tuner samples, oldest first.
    virtual void copyTunerSamples(float* dest, int count) const noexcept = 0;
    // 20 ms window peaks of the input before the interface trim, for five seconds.
    virtual void startInputMeasure() noexcept = 0;
    virtual void cancelInputMeasure() noexcept = 0;
    virtual bool isInputMeasureActive() const noexcept = 0;
    virtual int inputMeasureCount() const noexcept = 0;  // window peaks stored so far
    virtual int inputMeasureTarget() const noexcept = 0; // the peaks a full measure stores
    // Copies at most maxCount stored peaks; read them only once the measure is no longer active.
    virtual int copyInputMeasurePeaks(float* dest, int maxCount) const noexcept = 0;
    // The gain the chain applies for the interface trim now, and the input's decaying peak.
    virtual float appliedTrimGain() const noexcept = 0;
    virtual float inputPeakLevel() const noexcept = 0;

    // The calibration (mode 0 off, 1 a listed interface, 2 the play test); `save` remembers it
    // for the standalone program's next start. False when it was to be remembered and the
    // settings file could not be written: it applies all the same, until the program quits.
    virtual bool setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save) = 0;
    // The stored trim held to +-18 dB, as the chain applies it; 0 when it is not a finite number.
    virtual float getInputTrimDb() const = 0;
};

} // namespace virn
