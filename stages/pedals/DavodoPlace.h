#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"
#include "stages/cab/CabStage.h"
#include "stages/pedals/BoardPedal.h"
#include "stages/pedals/IdleHissFilter.h"
#include "stages/pedals/PalmTight.h"

#include <atomic>

namespace virn
{

// The board's fixed step after the last HORIZON or NEUTRON position, in this order: PALM
// TIGHT, the idle hiss filter (always on, except in BASS MODE and with the VIRIVU BX amp), then
// the DAVODO driver (the synth stage plugged in with setDriver: synth render, patch crossfade
// and the pre-amp blend, or the gains of the blend after the cabinet).
//
// Threads: construction, setDriver, setAmp, readSwitchFrom and prepare on the message thread;
// process and resetChain on the audio thread; palmTightAmount published by the parameter push
// ("pmTight", at least 0).
class DavodoPlace : public BoardInsert
{
public:
    explicit DavodoPlace(const ParamResolver& resolver) : ptOn(resolveParam(resolver, "ptOn")) {}

    // The DAVODO synth stage; prepared and reset with this step, run at its end.
    void setDriver(ChainStage* stage) noexcept { driver = stage; }
    // Tells which amp is in force (the hiss filter steps aside for VIRIVU BX).
    void setAmp(const CabStage::Context* amp) noexcept { ampInForce = amp; }
    // Chain B: PALM TIGHT follows chain A's switch.
    void readSwitchFrom(const DavodoPlace& chainA) noexcept { ptOn = chainA.ptOn; }

    void prepare(double sampleRate, int maxSubBlock);
    void process(ChainBlock& block, float* samples, int numSamples) noexcept override;
    void resetChain() noexcept;

    std::atomic<float> palmTightAmount { 0.0f };
    // Audio thread: takes the amount in unless the parameter table is frozen.
    void followRigValues(bool frozen) noexcept
    {
        if (!frozen)
            amountInForce = palmTightAmount.load(std::memory_order_relaxed);
    }
    float palmTightInForce() const noexcept { return amountInForce; }

    const IdleHissFilter& hissFilter() const noexcept { return hiss; }

private:
    ParamRef ptOn;
    float amountInForce = 0.0f;
    PalmTight palm;
    IdleHissFilter hiss;
    ChainStage* driver = nullptr;
    const CabStage::Context* ampInForce = nullptr;
};

} // namespace virn
