/*
 * Shifts the mono block in place, keeps a copy of the result while the shifter is active, and
 * publishes the latency now in force. The nested analysis stage reads the same block and transpose
 * value for the down-transpose EQ.
 */
#include "stages/pitch/TransposeStage.h"

#include <algorithm>

namespace virn
{

TransposeStage::TransposeStage(const ParamResolver& resolver) : transpose(resolveParam(resolver, "transpose")) {}

void TransposeStage::prepare(double sampleRate, int maxSubBlock)
{
    shifter.prepare(sampleRate);
    downEq.prepare(sampleRate, maxSubBlock, shifter.latency());
    heard.assign(size_t(std::max(maxSubBlock, 1)), 0.0f);
    heardValid = false;
    latencyInForce.store(0);
}

void TransposeStage::process(ChainBlock& block)
{
    shifter.process(block.mono, block.numSamples, transpose.get());
    // A block longer than the prepared buffer is marked not heard instead of allocating on the
    // audio thread.
    heardValid = shifter.isActive() && block.numSamples <= int(heard.size());
    if (heardValid)
        std::copy(block.mono, block.mono + block.numSamples, heard.begin());
    const int latency = shifter.isActive() ? shifter.latency() : 0;
    if (latencyInForce.exchange(latency, std::memory_order_relaxed) != latency && latencyChanged != nullptr)
        latencyChanged->store(true);
}

void TransposeStage::Analysis::process(ChainBlock& block)
{
    stage.downEq.analyse(block.mono, block.numSamples, stage.transpose.get(), block.keysPedalPass);
}

} // namespace virn
