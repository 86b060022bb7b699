// Makes one chain ready for a rate and block size: every buffer the audio thread touches is sized
// here, every stage is prepared, the latency is reported, and chain A then prepares chain B with
// its own sub-block size. Runs while audio for this chain is stopped (host, or the safety reset
// with processing suspended); never on the audio thread.
#include "processor/VirnProcessor.h"

#include "engines/capture/ResampleLatency.h"

#include <iterator>

namespace virn
{

namespace
{
void resetRamp(juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp, double rate, double seconds)
{
    ramp.reset(rate, seconds);
}

bool switchOn(juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* raw = tree.getRawParameterValue(id);
    return raw != nullptr && raw->load() > 0.5f;
}

void snapRamp(juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp, float value)
{
    ramp.setCurrentAndTargetValue(value);
}
} // namespace

void VirnProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const double rate = sampleRate;

    // Every design below divides by the rate: a host that passes no usable rate gets a chain
    // that stays silent (processBlock outputs zeros while unprepared) until a real preparation.
    if (!(rate > 0.0) || !std::isfinite(rate))
    {
        isPrepared = false;
        if (chainB != nullptr)
            chainB->isPrepared = false;
        logEvent("prepare refused: no usable sample rate (" + juce::String(rate) + ")");
        return;
    }

    // 1. Entry bookkeeping: the fade requests go out before any state is touched.
    prepareCount.fetch_add(1);
    publishedRate.exchange(rate);
    publishedBlockSize.exchange(maximumExpectedSamplesPerBlock);
    chainFadeRequest.exchange(true);
    if (chainB != nullptr)
        chainB->chainFadeRequest.exchange(true);
    currentSampleRate = rate;
    hostMaxBlock = maximumExpectedSamplesPerBlock;
    silentSamples = 0;
    fadeSettled = false;
    safetyResetPending.exchange(false);

    // 2. Sub-block size.
    subBlockSize = maximumExpectedSamplesPerBlock >= 33 ? maximumExpectedSamplesPerBlock : 32;
    const int block = subBlockSize;

    // 3. Work buffers and the 15 ms fade step.
    workBuffers[0].setSize(2, block, false, true, true);
    workBuffers[1].setSize(2, block, false, true, true);
    workBuffers[2].setSize(1, block, false, true, true);
    workBuffers[3].setSize(2, block, false, true, true);
    fadeStep = 1.0f / (0.015f * float(rate));

    // 4. Input and voicing stages.
    builtInAmpIndex = -1;
    builtInAmpCrossfade = 1.0f;

    // 5. Capture slots, first pass: the amp capture, then the four built-in amps.
    ampSlot.prepare(rate, block);
    for (auto& s : builtinAmpSlots)
        s.prepare(rate, block);

    // Built-in amps' fixed tone filters.
    ampTone.prepare(rate);

    // 6. Capture slots, second pass: the pedal captures.
    for (auto& s : pedalSlots)
        s.prepare(rate, block);

    // 7. Rotary engines and the transposer's tone-matching bank (prepared, then reset once after
    //    each of the transposer's two clears).
    keysRotor.prepare(rate);
    guitarRotor.prepare(rate);
    transposerLatency = juce::jmax(1, juce::roundToInt(0.006 * rate));
    octaveBands.prepare(rate);
    octaveBands.ringDelay = juce::jmin(2047, transposerLatency);
    octaveBands.reset();
    octaveBands.reset();
    octaveBands.engaged = false;
    redshift.prepare(rate);
    transposer.prepare(rate, block);

    // 8. Practice player and looper; a recorded loop survives a re-prepare at the same rate.
    practicePlayer.prepare(rate);
    if (!isChainB)
        looper.prepare(rate);

    // 9. Further work buffers.
    stereoWork.setSize(2, block, false, false, false);
    monoWork.setSize(1, block, false, false, false);
    monoWork.clear();
    monoWork2.setSize(1, block, false, false, false);

    // 10. Amp bypass.
    ampBypassed = ampWasBypassed = !switchOn(parameters, "ampOn");
    if (ampBypassed)
        builtInAmpCrossfade = 0.0f;

    // 11. KEYS mix.
    resetRamp(keysMix, rate, 0.03);
    snapRamp(keysMix, (!isChainB && switchOn(parameters, "keysOn")) ? 1.0f : 0.0f);

    // 12. Pedal-board sections, the synth, the amp family, cabinets, delay, reverbs, VOICELAB and
    //     the amp oversamplers.
    for (auto* octave : { &pedalOctave, &loopOctave, &thirdOctave })
        octave->prepare(rate);
    for (auto* chorus : { &pedalEnsemble, &loopEnsemble, &thirdEnsemble })
        chorus->prepare(rate);
    for (auto* chorus : { &pedalClassic, &loopClassic, &thirdClassic })
        chorus->prepare(rate);
    for (auto* chorus : { &pedalDimension, &loopDimension, &thirdDimension })
        chorus->prepare(rate);
    davodo.prepare(rate);
    for (auto& channel : rovavuradModels.slots)
        for (auto& s : channel)
            s.prepare(rate, block);
    cabSimA.prepare(rate, block);
    cabSimB.prepare(rate, block);
    cabAnalysis.prepare(rate, block);
    for (auto& line : tapeDelayLines)
        line.prepare(int(2.6 * rate) + 4);
    reverbEngine.prepare(rate, block);
    legacyReverbEngine.prepare(rate, juce::jmax(32, block));
    for (auto& voice : voiceLab)
        voice.prepare(rate);
    for (int exponent = 1; exponent <= 2; ++exponent)
        if (oversamplers[exponent] != nullptr)
        {
            oversamplers[exponent]->initProcessing(size_t(block));
            oversamplers[exponent]->reset();
        }

    // 13. Input ramps, the parameter push and the rate-dependent tail.
    oversampleApplied = -1;
    resetRamp(inputTrimRamp, rate, 0.08);
    snapRamp(inputTrimRamp, std::pow(10.0f, inputTrimDb.load() * 0.05f));
    applyParamsToDsp();
    cabMatchHash = 0; // after the push's own refresh: the next refresh starts over at this rate
    const int request = juce::jlimit(0, 2, oversampleRequest.load());
    ampStageRate = rate * double(1 << request);
    ampVoicing.retune(ampStageRate);
    oversampleApplied = request;

    // 14. Latency: re-derived from the 48 kHz resampling only when the rate changed, so that at an
    //     unchanged rate the captures' own latencies published by the chain stage survive.
    resampleLatency = measureResampleLatency(rate, 48000.0);
    latencyDelay.assign(size_t(resampleLatency + 1), 0.0f);
    latencyDelayPos = 0;
    if (rate != latencyRate || std::isnan(rate) || std::isnan(latencyRate))
    {
        chainLatency = resampleLatency;
        processorLatency.store(resampleLatency);
    }
    else
    {
        chainLatency = processorLatency.load();
    }
    latencyRate = rate;
    if (processorLatency.load() != getLatencySamples())
        setLatencySamples(processorLatency.load());

    // 15. Chain B, with chain A's rate and sub-block size.
    if (chainB != nullptr)
    {
        syncChainBGlobals();
        chainB->setPlayConfigDetails(2, 2, rate, hostMaxBlock);
        chainB->prepareToPlay(rate, subBlockSize);
    }

    // 16. Dual mixer: chain B's input copy, the delay lines of the B offset, the mixer ramps.
    chainBInput.setSize(2, block, false, true, true);
    for (auto& line : dualDelayLines)
        line.prepare(int(0.025 * rate) + 516);
    for (auto& line : shortLines)
        line.prepare(1024);
    dualCrossRamp.reset(int(std::floor(0.8 * rate)));
    resetRamp(dualMix, rate, 0.03);
    for (auto& ramp : mixerRamps)
        resetRamp(ramp, rate, 0.03);
    snapRamp(dualMix, switchOn(parameters, "dualOn") ? 1.0f : 0.0f);

    // 17. Output filter coefficients.
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    outputCoef1500 = float(std::exp(-twoPi * 1500.0 / rate));
    outputCoef6000 = float(std::exp(-twoPi * 6000.0 / rate));
    outputCoef200 = float(std::exp(-twoPi * 200.0 / rate));
    outputCoef200Half = (1.0f + outputCoef200) / 2.0f;
    std::fill(std::begin(outputStates), std::end(outputStates), 0.0f);

    // 18. The chain renderer: its buffers for the sub-block, its stages, the fade request.
    renderer.rig.inputTrimDb.store(isChainB ? 0.0f : inputTrimDb.load());
    renderer.prepare(rate, subBlockSize);
    outputBandMeter.design(octaveBands);
    cabBandMeter.design(octaveBands);

    // 19.
    isPrepared = true;
}

} // namespace virn
