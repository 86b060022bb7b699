#pragma once

#include "params/ParamRef.h"
#include "stages/pedals/BoardPedal.h"
#include "stages/pedals/PalmTight.h"

#include <atomic>

namespace virn
{

// The board's fixed step after the last HORIZON or NEUTRON position: PALM TIGHT today. The
// idle hiss filter and the DAVODO driver (synth render, patch crossfade, chorus, the level-
// matched pre/post blend) come with the synth stage, which plugs its part in here.
//
// Threads: construction and prepare on the message thread; process on the audio thread;
// palmTightAmount published by the parameter push ("pmTight", at least 0).
class DavodoPlace : public BoardInsert
{
public:
    explicit DavodoPlace(const ParamResolver& resolver) : ptOn(resolveParam(resolver, "ptOn")) {}

    void prepare(double sampleRate) { palm.prepare(sampleRate); }
    void process(ChainBlock& block, float* samples, int numSamples) noexcept override;

    std::atomic<float> palmTightAmount { 0.0f };

private:
    ParamRef ptOn;
    PalmTight palm;
};

} // namespace virn
