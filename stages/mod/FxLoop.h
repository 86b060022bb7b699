#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"
#include "stages/mod/OrderDip.h"

#include <vector>

namespace virn
{

class ChainRenderer;
class PedalBoard;
class OctavePedal;
class PhaserPedal;
class ChorusPedal;
class VibePedal;

// The FX loop after the cabinet: with `fxLoop` on, VIRIVU, CRESCENT, ORBIT and CEPHEID leave
// the board and play here on the chain's one or two channels, in the order they have on the
// board, between a -12 dB send and a +12 dB return. Each slot has its own on/off crossfade
// (15 ms, 50 ms once the chain's fades have settled), so moving a pedal between board and loop
// fades one instance out while the other fades in.
// Threads: construction and prepare on the message thread; process on the audio thread.
class FxLoop : public ChainStage
{
public:
    FxLoop(ChainRenderer& renderer, const PedalBoard& board, OctavePedal& octave, PhaserPedal& phaser,
           ChorusPedal& chorus, VibePedal& vibe, const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard

    static constexpr int firstFade = 20; // octave, phaser, chorus, vibe: 20..23

private:
    bool slotOn(int slot) const noexcept;
    bool slotSounds(int slot) const noexcept;
    std::uint64_t soundingSequence(std::uint64_t order) const noexcept;
    void runSlot(ChainBlock& block, int code, float* const* ch, int C, int n) noexcept;

    struct Params
    {
        ParamRef fxLoop, quOn, ecOn, orOn, cpOn, bassOn;
    } p;
    ChainRenderer& renderer;
    const PedalBoard& board;
    OctavePedal& octave;
    PhaserPedal& phaser;
    ChorusPedal& chorus;
    VibePedal& vibe;
    std::vector<float> dry[2];
    // The board silences only its own output while it takes a new order; what the amp, the cab
    // and the loop's effects still ring would step when two sounding loop pedals swap places, so
    // the loop dips to silence for the swap: 10 ms down, then held silent while the step the swap
    // made at the pedals' inputs passes the chorus lines (15 ms), then 10 ms up, back before the
    // board is far into its own fade-in.
    std::uint64_t playedOrder = 0;
    bool playedOrderValid = false;
    dsp::OrderDip orderDip;
};

} // namespace virn
