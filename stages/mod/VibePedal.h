#pragma once

#include "params/ParamRef.h"
#include "stages/mod/MakeupRamp.h"
#include "stages/mod/Vibe.h"
#include "stages/pedals/BoardPedal.h"

namespace virn
{

class ChainRenderer;

// CEPHEID at both of its places: one record on the board, one per channel in the FX loop
// (2.2 dB quieter there, no low-band bypass). One make-up gain serves both places.
// Threads: construction and prepare on the message thread; the rest on the audio thread;
// display() from any thread.
class VibePedal : public BoardPedal
{
public:
    VibePedal(ChainRenderer& renderer, const ParamResolver& resolver);

    void prepare(double sampleRate) noexcept;
    bool switchedOn() const noexcept override { return p.cpOn.on(); }
    void beginBlock(const ChainBlock& block, bool fadedOut) noexcept override;
    void process(float* samples, int numSamples) noexcept override;
    void renderLoop(float* const* channels, int numChannels, int n) noexcept;
    // The FX-loop instance back to silence before it fades in again. Audio thread.
    void clearLoop() noexcept;
    void showLoopDisplay() noexcept;

    float display() const noexcept { return board.display.load(std::memory_order_relaxed); }

private:
    dsp::Vibe::Settings settings() const noexcept;
    float trimTarget() const noexcept;

    struct Params
    {
        ParamRef cpOn, cpSpeed, cpIntensity, cpVolume, cpChorus, cpExprOn, cpExpr, cpDeep;
    } p;
    ChainRenderer& renderer;
    dsp::Vibe board, loop[2];
    dsp::MakeupRamp trim;
    double rate = 48000.0;
};

} // namespace virn
