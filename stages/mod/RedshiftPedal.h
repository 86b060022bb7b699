#pragma once

#include "params/ParamRef.h"
#include "stages/mod/PitchShifter.h"
#include "stages/pedals/BoardPedal.h"

#include <atomic>
#include <memory>

namespace virn
{

// REDSHIFT on the board: the legacy-flag and switch-on resets, the mode and glide times, the
// HOLD / TAP footswitch (LATCH toggles on each new press) and the shifter itself.
// Threads: construction and prepare on the message thread; the rest on the audio thread;
// legacy is published by the parameter push, engaged is read by the editor.
class RedshiftPedal : public BoardPedal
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

private:
    struct Params
    {
        ParamRef wmOn, wmInterval, wmTreadle, wmHarmony, wmMode, wmRise, wmFall, wmTrig;
    } p;
    std::unique_ptr<dsp::PitchShifter> pitch; // 100 kB of rings: on the heap, built once
    bool legacySeen = false;
    bool wasPressed = false;
};

} // namespace virn
