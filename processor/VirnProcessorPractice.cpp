// The hook-up of the transpose, VOICELAB and the practice tools into this chain: built once,
// registered at their places.
#include "processor/VirnProcessor.h"

namespace virn
{

// Constructor, after connectPostStages (message thread). The transpose runs on chain A only;
// the renderer never calls its places on chain B.
void VirnProcessor::connectPracticeStages()
{
    const auto resolver = paramSlotResolver(paramSlots);
    voiceLabStage = std::make_unique<VoiceLabStage>(resolver);
    renderer.setStage(ChainPlace::voiceLab, voiceLabStage.get());
    if (!isChainB)
    {
        transposeStage = std::make_unique<TransposeStage>(resolver);
        transposeStage->setLatencyChangedFlag(&audioUpdatePending);
        renderer.setStage(ChainPlace::downTransposeAnalysis, &transposeStage->analysis);
        renderer.setStage(ChainPlace::transpose, transposeStage.get());
        postCabVoicing->setDownTransposeEq(&transposeStage->downEq);
        davodoStage->setTranspose(transposeStage.get());
        practiceTools = std::make_unique<PracticeTools>(
            looper, practicePlayer, metronome,
            PracticeTools::Transport { &transport.tempoBpm, &transport.ppq, &transport.playing }, resolver);
        renderer.setStage(ChainPlace::practiceTools, practiceTools.get());
    }
}

} // namespace virn
