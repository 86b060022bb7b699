#pragma once

#include "dsp/filters/CrossoverFilterSet.h"
#include "params/ParamRef.h"
#include "stages/mod/Chorus.h"
#include "stages/mod/MakeupRamp.h"
#include "stages/pedals/BoardPedal.h"

#include <vector>

namespace virn
{

class ChainRenderer;
struct ChainBlock;

// ORBIT at both of its places: the board chorus (mono, warm-started when it is switched on
// from silence from the renderer's 21 ms ring of the signal that reached its position) and the FX-loop chorus on up to
// two channels inside the bass-mode low-band bypass. One make-up gain serves both places. Threads: construction and
// prepare on the message thread; the rest on the audio thread.
class ChorusPedal : public BoardPedal
{
public:
    ChorusPedal(ChainRenderer& renderer, const ParamResolver& resolver);

    void prepare(double sampleRate, int maxBlock);
    bool switchedOn() const noexcept override { return p.orOn.on(); }
    void beginBlock(const ChainBlock& block, bool fadedOut) noexcept override;
    void reached(const float* samples, int numSamples) noexcept override;
    void process(float* samples, int numSamples) noexcept override;
    void renderLoop(const ChainBlock& block, float* const* channels, int numChannels, int n) noexcept;
    // The FX-loop instance back to silence before it fades in again. Audio thread.
    void clearLoop() noexcept;

    const dsp::Chorus& boardChorus() const noexcept { return board; }

private:
    float trimTarget() const noexcept;

    struct Params
    {
        ParamRef orOn, orRate, orDepth, orMix, orVoice, fxLoop;
    } p;
    ChainRenderer& renderer;
    dsp::Chorus board, loop;
    dsp::CrossoverFilterSet crossover;
    dsp::MakeupRamp trim;
    std::vector<float> unrolled;
    std::vector<float> scratch[2];
    double rate = 48000.0;
};

} // namespace virn
