#pragma once

#include "chain/ChainStage.h"
#include "dsp/sources/PracticePlayer.h"
#include "params/ParamRef.h"
#include "stages/practice/Looper.h"
#include "stages/practice/Metronome.h"

#include <atomic>

namespace virn
{

// The practice tools of chain A's output section, in their order: the looper (which records
// the finished rig signal), the practice player, then the metronome, so that neither of the
// last two is ever recorded. The processor owns the three; this stage runs them.
//
// Threads: construction on the message thread; process on the audio thread.
class PracticeTools : public ChainStage
{
public:
    // The host transport as the processor publishes it once per host block.
    struct Transport
    {
        const std::atomic<double>* tempoBpm = nullptr;
        const std::atomic<double>* ppq = nullptr;
        const std::atomic<bool>* playing = nullptr;
    };

    PracticeTools(Looper& looper, dsp::PracticePlayer& player, Metronome& metronome, Transport transport,
                  const ParamResolver& resolver);

    void process(ChainBlock& block) override;

private:
    Looper& looper;
    dsp::PracticePlayer& player;
    Metronome& metronome;
    Transport transport;
    ParamRef lpLevel, ppSpeed, ppVol, mtOn, mtGroove, mtSub, mtVol;
};

} // namespace virn
