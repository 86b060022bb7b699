#pragma once

#include "params/ParamRef.h"
#include "stages/mod/MakeupRamp.h"
#include "stages/mod/OctaveEngine.h"
#include "stages/pedals/BoardPedal.h"

#include <atomic>

namespace virn
{

class ChainRenderer;

// VIRIVU at both of its places: the board engine on the mono board signal, and one engine per
// channel in the FX loop. The output trim of the revised rigs is one gain shared by both places.
// Threads: construction and prepare on the message thread; the rest on the audio thread; the
// rig values are published by the parameter push and read once per block.
class OctavePedal : public BoardPedal
{
public:
    OctavePedal(ChainRenderer& renderer, const ParamResolver& resolver);

    void prepare(double sampleRate) noexcept;
    bool switchedOn() const noexcept override { return p.quOn.on(); }
    void beginBlock(const ChainBlock& block, bool fadedOut) noexcept override;
    void process(float* samples, int numSamples) noexcept override;
    // The board engine back to silence: it is not run while off, and its granular ring still
    // holds the chord it heard last.
    void comingOn() noexcept override;
    // In front of the BASS MODE crossover the board engine tracks with its flip-flop only.
    void placed(bool inFrontOfCrossover) noexcept override;
    // The FX-loop stage on up to two channels.
    void renderLoop(float* const* channels, int numChannels, int n) noexcept;
    // The FX-loop instance back to silence before it fades in again. Audio thread.
    void clearLoop() noexcept;

    std::atomic<bool> classic { false }, oc2 { false };
    std::atomic<float> subDrive { 0.0f }, subTone { 0.0f }, subGrowl { 0.0f };

    const dsp::OctaveEngine& boardEngine() const noexcept { return board; }

private:
    float trimTarget() const noexcept;

    struct Params
    {
        ParamRef quOn, quSub, quUp, quDry;
    } p;
    ChainRenderer& renderer;
    dsp::OctaveEngine board, loop[2];
    dsp::MakeupRamp trim;
    double rate = 48000.0;
};

} // namespace virn
