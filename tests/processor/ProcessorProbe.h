#pragma once

#include "processor/VirnProcessor.h"

namespace virn::test
{

// The processor's private state, for the tests that check what no behaviour shows yet: the
// parameter tables around a fade, the update flags, the loaders' progress, the stages.
// Production code never includes this.
struct ProcessorProbe
{
    VirnProcessor& p;

    // The pair and its preparation.
    VirnProcessor*& chainA() { return p.chainA; }
    static std::atomic<int>& liveChainACount() { return VirnProcessor::liveChainACount; }
    bool& isPrepared() { return p.isPrepared; }
    double& currentSampleRate() { return p.currentSampleRate; }
    int& subBlockSize() { return p.subBlockSize; }
    int& hostMaxBlock() { return p.hostMaxBlock; }
    std::atomic<int>& processorLatency() { return p.processorLatency; }
    double& latencyRate() { return p.latencyRate; }

    // The renderer, its fade and its stages.
    ChainRenderer& renderer() { return p.renderer; }
    std::unique_ptr<ChainHost>& rendererServices() { return p.rendererServices; }
    std::atomic<bool>& chainFadeRequest() { return p.chainFadeRequest; }
    float& chainFadeGain() { return p.chainFadeGain; }
    bool& chainFadeHold() { return p.chainFadeHold; }
    CabStage& cabStage() { return *p.cabStage; }
    PedalBoard& pedalBoard() { return *p.pedalBoard; }
    PostCabVoicing& postCabVoicing() { return *p.postCabVoicing; }
    CabControl& cabControl() { return *p.cabControl; }
    ModulationStages& modulation() { return *p.modulation; }

    // The parameter tables and the published rig values.
    ParamSlotTable& paramSlots() { return p.paramSlots; }
    ParamSlotTable& liveParamSlots() { return p.liveParamSlots; }
    ParamSlotTable& frozenParamSlots() { return p.frozenParamSlots; }
    std::array<std::atomic<float>, numParamSlots>& frozenParamValues() { return p.frozenParamValues; }
    bool& paramsFrozen() { return p.paramsFrozen; }
    std::atomic<float>& rigTrimDb() { return p.publishedRig.rigTrimDb; }
    std::atomic<float>& matchDb() { return p.publishedRig.matchDb; }
    std::atomic<float>& inputTrimDb() { return p.publishedRig.inputTrimDb; }
    std::atomic<bool>& matchOn() { return p.publishedRig.matchOn; }
    ReverbStage& reverbStage() { return *p.reverbStage; }
    DavodoStage& davodoStage() { return *p.davodoStage; }
    bool& cabBSecondMic() { return p.cabinetService.cabBSecondMic; }
    std::unique_ptr<juce::ThreadPool>& matchPool() { return p.rigService.matchPool; }
    float& frozenRigTrimDb() { return p.frozenRigTrimDb; }
    float& frozenMatchDb() { return p.frozenMatchDb; }

    // Work handed from the audio thread to the message thread, and the MIDI map.
    std::atomic<bool>& safetyResetPending() { return p.safetyResetPending; }
    std::atomic<bool>& audioUpdatePending() { return p.audioUpdatePending; }
    MessageThreadWake* messageWake() { return p.messageWake.get(); }
    ControlEventRing& controlEvents() { return p.midiService.controlEvents; }
    std::atomic<ParameterTarget>& midiBinding(int controller) { return p.midiService.midiCcMap[controller]; }
    std::atomic<ParameterTarget>& midiLearnTarget() { return p.midiService.midiLearnTarget; }
    int& blockSampleAccum() { return p.blockSampleAccum; }

    // The guard timer, the dual link, the capture bookkeeping and the loaders.
    bool& cpuGuardFired() { return p.cpuGuardFired; }
    std::atomic<bool>& forceLite() { return p.forceLite; }
    bool& linkGestureActive() { return p.midiService.linkGestureActive; }
    uint64_t& pedalLinkSignature() { return p.midiService.pedalLinkSignature; }
    std::atomic<int32_t>& fullRigChoice() { return p.fullRigChoice; }
    bool& keepCaptureFolder() { return p.captureService.keepCaptureFolder; }
    juce::String& pedalCapturePath(int slot) { return p.captureService.pedalCapturePaths[slot]; }
    RovavuradModels& rovavuradModels() { return p.rovavuradModels; }
    std::atomic<RovavuradLoader::LoadState>& rovavuradLoadState()
    {
        return p.rovavuradLoaderService.rovavuradLoadState;
    }
    std::atomic<int>& rovavuradModelCount() { return p.rovavuradModelCount; }
    // The developer's model folder read into the slots the way the loader thread reads it.
    void loadRovavuradFolder(const juce::File& folder)
    {
        const juce::ScopedLock lock(p.rovavuradLoaderService.rovavuradLoadLock);
        p.rovavuradLoaderService.loadRovavuradFolder(folder);
    }
    std::unique_ptr<VirnProcessor::CabLogger>& cabLogger() { return p.cabLogger; }
    std::unique_ptr<VirnProcessor::CabLogger> makeCabLogger(int instance);

    // The cab A/B match and the state of stages still to be built.
    CabMatch& cabMatch() { return p.cabMatch; }
    uint64_t& cabMatchHash() { return p.cabinetService.cabMatchHash; }
    std::atomic<bool>& cabToneChanged() { return p.cabToneChanged; }
    dsp::ReverbEngine& reverbEngine() { return p.reverbEngine; }
    dsp::LegacyReverbEngine& legacyReverbEngine() { return p.legacyReverbEngine; }
    Looper& looper() { return p.looper; }
    dsp::PracticePlayer& practicePlayer() { return p.practicePlayer; }
    Metronome& metronome() { return p.metronome; }
};

inline ProcessorProbe probe(VirnProcessor& p) { return ProcessorProbe { p }; }

} // namespace virn::test
