#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"
#include "stages/pitch/VoiceLab.h"

namespace virn
{

// VOICELAB among the global post stages: reads its key, scale, mix and four voices each block
// and harmonises the work channels, tracking the pitch on the chain's clean input. The
// renderer runs it under its on/off crossfade and clears it when it fades in from silence.
//
// Threads: construction and prepare off the audio thread; process and clear on the audio thread.
class VoiceLabStage : public ChainStage
{
public:
    explicit VoiceLabStage(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void clear() override;

    VoiceLab voiceLab;

private:
    ParamRef key, scale, mix;
    ParamRef on[4], step[4], level[4], pan[4];
};

} // namespace virn
