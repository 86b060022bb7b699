#pragma once

#include "chain/ChainStage.h"
#include "engines/capture/NamSlot.h"
#include "params/ParamRef.h"
#include "stages/pedals/BassModeSplit.h"
#include "stages/pedals/BoardPedal.h"
#include "stages/pedals/Compressor.h"
#include "stages/pedals/DavodoPlace.h"
#include "stages/pedals/NoiseGate.h"
#include "stages/pedals/Overdrive.h"
#include "stages/pedals/PedalCaptureSlot.h"
#include "stages/pedals/PedalOrderWord.h"
#include "stages/pedals/PlasmaFuzz.h"
#include "stages/pedals/SingularityFuzz.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace virn
{

class ChainRenderer;

// The pedal board: the thirteen board positions in the rig's order on the mono work signal,
// between the pre-board routing and the amp. Each pedal code runs its pedal through the
// chain's common 15 ms on/off crossfade; a new order is put in place behind a 10 ms fade-out,
// 20 ms of silence and a 40 ms fade-in of the whole board, so moving pedals never clicks.
//
// Built here: HORIZON (with SUSTAIN), PULSAR, PLASMA and SINGULARITY (sharing the fuzz position: PLASMA when
// `fzOn`, else SINGULARITY; the one that played last plays its own fade-out), NEUTRON (with its output trim and its
// detectors following the playing while off) and the four CAPTURE pedals. The other positions play the BoardPedal
// plugged in for their code (setPedal) and pass the signal through while none is; the fixed PALM TIGHT / hiss / DAVODO
// step is the board's DavodoPlace unless setInsert plugs in another. The board also owns the pre-board BASS MODE split
// and its recombination, which the processor plugs in at their own places of the chain.
//
// Threads: construction, setPedal, setInsert and prepare on the message thread (never while
// rendering); process and resetChain on the audio thread; requestedPedalOrder and puComp are
// written by the parameter push (message thread) and read once per block; pedalLatency is
// written by the audio thread and read by any thread.
class PedalBoard : public ChainStage, private BassModeSplit::Octave
{
public:
    PedalBoard(ChainRenderer& renderer, NamSlot (&captureSlots)[4], const ParamResolver& resolver);

    void setPedal(int code, BoardPedal* pedal) noexcept;
    void setInsert(BoardInsert* step) noexcept { insert = step; }
    // The fixed step the board plays unless another is plugged in (PALM TIGHT today).
    DavodoPlace& davodo() noexcept { return davodoPlace; }
    // The pre-board BASS MODE split (its place in front of the board) and its recombination
    // (after the post-cab voicing); the board's VIRIVU plays inside it in BASS MODE.
    BassModeSplit& bassMode() noexcept { return bassSplit; }

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override;
    // The synth plays the notes the guitar holds now, which no host position owns.
    void transportReset() override { horizonNoiseGate.prepare(rate); }

    std::atomic<std::uint64_t> requestedPedalOrder { pedalOrderWord::defaultWord };
    std::atomic<bool> puComp { false };
    std::atomic<bool> legacyFuzz { false }; // rig "fuzzV" below 2: the legacy PLASMA voicing

    // Audio thread, once per sub-block before rendering: the rig values above ("puComp",
    // "fuzzV") and PALM TIGHT's "pmTight" are taken in, except while the parameter table is
    // frozen, so that a rig change fading out still plays the old rig whole.
    void followRigValues(bool frozen) noexcept;
    bool puCompInForce() const noexcept { return rigInForce.puComp; }
    bool legacyFuzzInForce() const noexcept { return rigInForce.legacyFuzz; }

    // Samples of latency of the capture pedals that are on and loaded, published per block.
    std::atomic<int> pedalLatency { 0 };
    // Message thread, before prepare: the flag raised when pedalLatency moves, so that the
    // host hears of a capture pedal that starts or stops playing.
    void setLatencyChangedFlag(std::atomic<bool>* flag) noexcept { latencyChanged = flag; }

    // Audio thread (tests and meters): the order being played and the reorder fade.
    std::uint64_t activeOrder() const noexcept { return activePedalOrder; }
    float reorderFade() const noexcept { return boardFade; }
    const dsp::Compressor& neutronCompressor() const noexcept { return neutronComp; }
    const NoiseGate& horizonGate() const noexcept { return horizonNoiseGate; }
    const Overdrive& overdrive() const noexcept { return pulsarDrive; }
    const SingularityFuzz& singularityFuzz() const noexcept { return singularity; }

    // Fade-table entries of the board's positions (the chain renderer's table).
    static int fadeIndexFor(int code) noexcept;

private:
    std::atomic<bool>* latencyChanged = nullptr;
    struct Params
    {
        ParamRef hzOn, hzThresh, hzRelease, hzSquash, hzLegacy;
        ParamRef ncOn, ncSqueeze, ncAttack, ncLevel, ncBlend, ncClassic;
        ParamRef puOn, puDrive, puTone, puLevel, puTight;
        ParamRef fzOn, fzFuzz, fzTone, fzLevel, fzStarve, fzBass;
        ParamRef syOn, syCircuit, syFuzz, syTone, syLevel, syBias, syTemp, syGate;
        ParamRef fxLoop, bassOn, inCal;
        ParamRef pcapOn[4], pcapIn[4], pcapLevel[4];
    } p;

    // A per-block trim that follows its target with a 30 ms first-order approach computed per
    // block and interpolated linearly inside it.
    struct OutputTrim
    {
        float gain = 1.0f;
        void apply(float* x, int n, float target, double rate) noexcept;
    };

    void walk(ChainBlock& block, float* x, int n) noexcept;
    void runPosition(ChainBlock& block, int code, float* x, int n, bool excluded, bool notInBassMode) noexcept;
    void runHorizon(float* x, int n) noexcept;
    void runNeutron(float* x, int n) noexcept;
    void runPulsar(float* x, int n) noexcept;
    void runFuzz(float* x, int n) noexcept;
    void fuzzResets() noexcept;
    void runCapture(ChainBlock& block, int k, float* x, int n) noexcept;
    // A capture pedal that stops being run (switched off, taken off the board, left out of a
    // rig) still holds what it heard last and would play it again when it runs again: from the
    // next block on it is fed silence until it rests, one capture a block.
    void settleLeftCaptures(int n, bool swapAllowed) noexcept;
    void runExternal(int code, float* x, int n, bool on, bool inFrontOfCrossover = false) noexcept;
    // VIRIVU plays on the board or, in BASS MODE, in front of the crossover, on one fade: it
    // moves only once it has faded out where it plays, as it does into the FX loop. True while
    // it plays in front of the crossover.
    bool placeVirivu(bool inFrontOfCrossover) noexcept;
    bool stillInFrontOfCrossover() const noexcept override { return virivuAtCrossover; }
    void reorderFade(float* x, int n, std::uint64_t requested) noexcept;
    void runBassModeOctave(ChainBlock& block) noexcept override;
    bool crossfaded(float* x, int n, bool on, int fadeIndex, const auto& effect) noexcept;

    ChainRenderer& renderer;
    NoiseGate horizonNoiseGate;
    dsp::Compressor neutronComp;
    OutputTrim neutronTrim;
    Overdrive pulsarDrive;
    PlasmaFuzz plasma;
    SingularityFuzz singularity;
    bool legacyFuzzSeen = false;
    bool virivuAtCrossover = false;
    bool plasmaPlaying = false; // the fuzz the slot played while last on; it plays its own fade-out
    struct RigValues
    {
        bool puComp = false, legacyFuzz = false;
    } rigInForce;
    std::array<PedalCaptureSlot, 4> captures;
    bool captureRan[4] {};     // this call of process
    bool captureRanLast[4] {}; // the call before
    bool captureLeaving[4] {}; // removed while heard: fading out before the removal is taken over
    int settleLeft[4] {};      // samples of silence still owed to each capture left behind
    int settleSamples = 0;
    std::vector<float> settleQuiet;
    std::array<BoardPedal*, pedalOrderWord::positions> external {};
    DavodoPlace davodoPlace;
    BassModeSplit bassSplit;
    BoardInsert* insert = &davodoPlace;

    std::uint64_t activePedalOrder = pedalOrderWord::defaultWord;
    float boardFade = 1.0f;
    int boardHold = 0;
    double rate = 48000.0;
    std::vector<float> dry;
};

} // namespace virn
