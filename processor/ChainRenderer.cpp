// The per-block render of one chain.
// STILL A PASS-THROUGH STAND-IN for the chain renderer: no stage runs yet. It keeps the parts of
// the renderer's contract that the processor core relies on: a mono input feeds both outputs,
// the chain fade (a request fades the output out over 15 ms, a silent sub-block follows, then it
// fades back in), and the non-finite guard that resets the chain and asks for a safety reset.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::renderChain(juce::AudioBuffer<float>& buffer, int start, int n, int numIns, int numOuts)
{
    if (numOuts <= 0 || n <= 0)
        return;
    if (numIns <= 0)
        for (int ch = 0; ch < numOuts; ++ch)
            buffer.clear(ch, start, n);
    else if (numIns == 1)
        for (int ch = 1; ch < numOuts; ++ch)
            buffer.copyFrom(ch, start, buffer, 0, start, n);

    if (chainFadeRequest.exchange(false))
        chainFadeHold = true;

    bool reachedSilence = false;
    for (int i = 0; i < n; ++i)
    {
        if (chainFadeHold)
        {
            chainFadeGain -= fadeStep;
            if (chainFadeGain <= 0.0f)
            {
                chainFadeGain = 0.0f;
                chainFadeHold = false;
                reachedSilence = true;
            }
        }
        else if (!reachedSilence && chainFadeGain < 1.0f)
        {
            chainFadeGain = juce::jmin(1.0f, chainFadeGain + fadeStep);
        }
        for (int ch = 0; ch < numOuts; ++ch)
            buffer.getWritePointer(ch, start)[i] *= reachedSilence ? 0.0f : chainFadeGain;
    }
    silentSamples = chainFadeGain <= 0.0f ? silentSamples + n : 0;
    if (silentSamples >= int(1.5 * currentSampleRate))
        fadeSettled = true;

    bool finite = true;
    for (int ch = 0; ch < numOuts && finite; ++ch)
    {
        const float* data = buffer.getReadPointer(ch, start);
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(data[i]))
            {
                finite = false;
                break;
            }
    }
    if (!finite)
    {
        for (int ch = 0; ch < numOuts; ++ch)
            buffer.clear(ch, start, n);
        resetChain();
        chainFadeRequest.store(true);
        if (chainB != nullptr)
            chainB->chainFadeRequest.store(true);
        if (!safetyResetPending.exchange(true))
            triggerAsyncUpdate();
    }
}

void VirnProcessor::resetChain()
{
    octaveBands.reset();
    octaveBands.engaged = false;
    chainFadeGain = 0.0f;
}

} // namespace virn
