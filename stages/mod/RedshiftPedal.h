#pragma once

#include "params/ParamRef.h"
#include "stages/mod/PitchShifter.h"
#include "stages/pedals/BoardPedal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace virn
{

// REDSHIFT on the board: the legacy-flag and switch-on resets, the mode and glide times, the
// HOLD / TAP footswitch (LATCH toggles on each new press) and the shifter itself.
// Threads: construction and prepare on the message thread; the rest on the audio thread;
// legacy is published by the parameter push, engaged is read by the editor. As a listener of
// the trigger parameter it counts every press on whatever thread writes it (the editor, the
// host, MIDI): a tap that comes and goes between two blocks still toggles the latch.
class RedshiftPedal : public BoardPedal, public juce::AudioProcessorParameter::Listener
{
public:
    explicit RedshiftPedal(const ParamResolver& resolver);

    void prepare(double sampleRate) noexcept;
    bool switchedOn() const noexcept override { return p.wmOn.on(); }
    void beginBlock(const ChainBlock& block, bool fadedOut) noexcept override;
    void process(float* samples, int numSamples) noexcept override;

    std::atomic<bool> legacy { false }; // rig "wmV" below 2
    std::atomic<bool> engaged { false };
    const dsp::PitchShifter& shifter() const noexcept { return *pitch; }

    // Any thread, the audio thread included: a new value of the trigger parameter.
    void parameterValueChanged(int, float newValue) override;
    void parameterGestureChanged(int, bool) override {}

private:
    struct Params
    {
        ParamRef wmOn, wmInterval, wmTreadle, wmHarmony, wmMode, wmRise, wmFall, wmTrig;
    } p;
    std::unique_ptr<dsp::PitchShifter> pitch; // 100 kB of rings: on the heap, built once
    bool legacySeen = false;
    bool wasPressed = false;
    std::atomic<bool> triggerHigh { false };
    std::atomic<std::uint32_t> presses { 0 }; // rises of the trigger its listener saw
    std::uint32_t pressesTaken = 0;
};

} // namespace virn
