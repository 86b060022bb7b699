/*
 * Runs the board's fixed step in place: PALM TIGHT first, then the hiss filter or its stand-aside,
 * then the driver if one is set. The amount comes from followRigValues, and the driver receives
 * the whole block rather than the sample pointer.
 */
#include "stages/pedals/DavodoPlace.h"

#include "chain/ChainRenderer.h"
#include "params/ParameterChoices.h"

namespace virn
{

void DavodoPlace::prepare(double sampleRate, int maxSubBlock)
{
    palm.prepare(sampleRate);
    hiss.prepare(sampleRate);
    if (driver != nullptr)
        driver->prepare(sampleRate, maxSubBlock);
}

void DavodoPlace::resetChain() noexcept
{
    if (driver != nullptr)
        driver->resetChain();
}

void DavodoPlace::process(ChainBlock& block, float* samples, int numSamples) noexcept
{
    // The KEYS pedal pass plays the keys through the pedals; nothing of this step applies.
    if (block.keysPedalPass)
        return;
    const float amount = amountInForce;
    // A negative amount switches PALM TIGHT off whatever ptOn says.
    palm.play(samples, numSamples, amount >= 0.0f ? amount : 0.0f, ptOn.on() && amount >= 0.0f);

    const bool bassAmp = ampInForce != nullptr && ampInForce->ampModelInForce() == choiceIndex(AmpModel::virivuBx);
    if (block.bassModeActive || bassAmp)
        hiss.standAside();
    else
        hiss.process(samples, block.renderer.input.cleanInputData(), numSamples);

    if (driver != nullptr)
        driver->process(block);
}

} // namespace virn
