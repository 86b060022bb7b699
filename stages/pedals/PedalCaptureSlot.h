#pragma once

#include "engines/capture/NamSlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// A CAPTURE pedal: a neural capture of a real pedal from one pedal capture slot, between an
// input drive ramp and an output level ramp (20 ms each). The drive knob spans -12..+12 dB
// about the interface calibration, and the level knob divides the drive back out, so that
// turning the drive changes the character and not the loudness.
//
// Owned by the pedal board. prepare on the message thread; the rest on the audio thread.
class PedalCaptureSlot
{
public:
    explicit PedalCaptureSlot(NamSlot& slot) : capture(slot) {}

    void prepare(double sampleRate);

    // The two gain targets for the knobs and the calibration (pure).
    struct Gains
    {
        float in = 1.0f;
        float out = 1.0f;
    };
    static Gains gainsFor(float inKnob, float levelKnob, float inCalDbu, bool levelKnown, float captureDbu) noexcept;

    // Audio thread: whether the slot holds a model to play.
    bool loaded() const noexcept { return capture.modelLoaded.load(std::memory_order_acquire); }

    // Audio thread: the slot was emptied and the removal waits to be taken over, while the
    // model it takes away still plays.
    bool leaving() const noexcept
    {
        return capture.swapPending.load(std::memory_order_acquire)
               && !capture.hasCapture.load(std::memory_order_acquire) && loaded();
    }

    // Audio thread: hands a waiting model or lite change over, when swaps are allowed in this
    // block. Called for every slot outside the board walk, so that a slot whose position is not
    // on the board never keeps a swap waiting.
    void adoptPending(bool swapAllowed) noexcept;

    // Audio thread: new targets for this block (a target equal to the current one is ignored).
    void setTargets(float inKnob, float levelKnob, float inCalDbu) noexcept;

    // Audio thread: input ramp, capture, output ramp, in place.
    void render(float* samples, int numSamples, bool swapAllowed) noexcept;

    // Audio thread: runs the capture alone on `samples` (silence, for a capture left behind to
    // come to rest), without the gain ramps.
    void settle(float* samples, int numSamples, bool swapAllowed) noexcept;

    // Audio thread: the capture's resampling latency in samples.
    int latencySamples() const noexcept { return capture.latencySamples.load(std::memory_order_relaxed); }

    float inGain() const noexcept { return inRamp.getTargetValue(); }
    float outGain() const noexcept { return outRamp.getTargetValue(); }

private:
    NamSlot& capture;
    juce::LinearSmoothedValue<float> inRamp { 1.0f }, outRamp { 1.0f };
};

} // namespace virn
