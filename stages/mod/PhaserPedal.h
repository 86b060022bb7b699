#pragma once

#include "dsp/filters/CrossoverFilterSet.h"
#include "params/ParamRef.h"
#include "stages/mod/MakeupRamp.h"
#include "stages/mod/Phaser.h"
#include "stages/pedals/BoardPedal.h"

#include <vector>

namespace virn
{

class ChainRenderer;
struct ChainBlock;

// CRESCENT at both of its places: one mono record on the board and a left and right record in
// the FX loop, steered a quarter cycle apart with STEREO, inside the bass-mode low-band bypass.
// One make-up gain serves both places.
// Threads: construction and prepare on the message thread; the rest on the audio thread;
// display() from any thread.
class PhaserPedal : public BoardPedal
{
public:
    PhaserPedal(ChainRenderer& renderer, const ParamResolver& resolver);

    void prepare(double sampleRate, int maxBlock);
    bool switchedOn() const noexcept override { return p.ecOn.on(); }
    void beginBlock(const ChainBlock& block, bool fadedOut) noexcept override;
    void process(float* samples, int numSamples) noexcept override;
    // The FX-loop stage: the bypass of the bass-mode low band around both channels.
    void renderLoop(const ChainBlock& block, float* const* channels, int numChannels, int n) noexcept;
    // The FX-loop instance back to silence before it fades in again. Audio thread.
    void clearLoop() noexcept;
    // After the loop ran: the pedal light shows the loop's left record.
    void showLoopDisplay() noexcept;

    float display() const noexcept { return board.display.load(std::memory_order_relaxed); }
    const dsp::Phaser& loopRecord(int c) const noexcept { return loop[c]; }
    float makeupGain() const noexcept { return makeup.gain; }

private:
    void renderChannels(float* const* channels, int numChannels, int n) noexcept;
    float makeupTarget() const noexcept;

    struct Params
    {
        ParamRef ecOn, ecSpeed, ecBlock, ecScoop, ecStereo;
    } p;
    ChainRenderer& renderer;
    dsp::Phaser board, loop[2];
    dsp::CrossoverFilterSet crossover;
    dsp::MakeupRamp makeup;
    std::vector<float> scratch[2];
    double rate = 48000.0;
};

} // namespace virn
