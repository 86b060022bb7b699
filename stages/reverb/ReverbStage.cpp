/*
 * Feeds two reverb engines from one set of parameters and lets legacyActive pick the one that
 * renders a block. prepare() must run before process(), which takes two channel pointers from the
 * scratch buffer sized there. process() first writes the input trim and balance width into the
 * engines, then takes a settings snapshot and runs the chosen engine inside the low-band bypass.
 * The rig values are separate relaxed atomics, so a block may see one of them updated before
 * another.
 */
#include "stages/reverb/ReverbStage.h"

#include "chain/ChainRenderer.h"

namespace virn
{

ReverbStage::ReverbStage(ChainRenderer& r, dsp::ReverbEngine& c, dsp::LegacyReverbEngine& l,
                         const ParamResolver& resolver)
    : renderer(r), current(c), legacyEngine(l), algo(resolveParam(resolver, "slAlgo")),
      decay(resolveParam(resolver, "slDecay")), size(resolveParam(resolver, "slSize")),
      pre(resolveParam(resolver, "slPre")), mix(resolveParam(resolver, "slMix")),
      damp(resolveParam(resolver, "slDamp")), mod(resolveParam(resolver, "slMod")),
      shimmer(resolveParam(resolver, "slShimmer")), shimOn(resolveParam(resolver, "slShimOn")),
      freeze(resolveParam(resolver, "slFreeze")), bloom(resolveParam(resolver, "slShimBloom")),
      tlPingPong(resolveParam(resolver, "tlPingPong"))
{
    current.makeSectionsOnDemand();
    legacyEngine.voice().makeSectionsOnDemand();
}

void ReverbStage::provideSections(bool shimmerOn, bool legacyEffects)
{
    // With the shimmer off nothing is requested, and sections handed over earlier are left alone.
    if (!shimmerOn)
        return;
    const int style = shimmerStyle.load(std::memory_order_relaxed);
    using Engine = dsp::ReverbEngine;
    // The style mapping must match settingsNow(), or the sections built here would not be those
    // the block asks for: for the legacy engine 6 stays 6 and 9 becomes 0.
    if (legacyEffects)
        legacyEngine.voice().provideSections(Engine::sectionsForStyle(style == 6 ? 6 : 0, Engine::Voicing::legacy));
    else
        current.provideSections(Engine::sectionsForStyle(style, Engine::Voicing::current));
}

void ReverbStage::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    crossover.reset();
    lowBandScratch.setSize(2, std::max(32, maxSubBlock), false, true, false);
}

dsp::ReverbSettings ReverbStage::settingsNow(bool forLegacy) const noexcept
{
    dsp::ReverbSettings s;
    s.algorithm = algo.index();
    s.decay = decay.get();
    s.size = size.get();
    s.preDelayMs = pre.get();
    s.mix = mix.get();
    s.damp = damp.get();
    s.mod = mod.get();
    s.shimmer = shimmer.get();
    s.shimmerOn = shimOn.on();
    s.freeze = freeze.on();
    s.bloom = bloom.get();
    s.wetHighPassHz = wetHighPassHz.load(std::memory_order_relaxed);
    s.wetLowPassHz = wetLowPassHz.load(std::memory_order_relaxed);
    s.wetLowGainDb = wetLowGainDb.load(std::memory_order_relaxed);
    const int style = shimmerStyle.load(std::memory_order_relaxed);
    s.shimmerStyle = forLegacy ? (style == 6 ? 6 : 0) : style;
    s.referenceDecay = referenceDecay.load(std::memory_order_relaxed);
    s.referenceSize = referenceSize.load(std::memory_order_relaxed);
    return s;
}

float ReverbStage::doublerCompensation(float g, float f) noexcept
{
    // The negated comparisons also catch NaN, which fails f > 0 and g > 0, so the division below
    // sees a positive gain.
    if (!(f > 0.0f) || g == 1.0f || !(g > 0.0f))
        return 1.0f;
    f = std::min(f, 1.0f);
    // Smoothstep from 1 to 1/g. For g = 0.5 and f = 0.5: 1/g - 1 = 1, the curve gives (3 - 1) *
    // 0.25 = 0.5, and the result is 1.5; at f = 1 it is 2, which cancels g.
    return 1.0f + (1.0f / g - 1.0f) * (3.0f - 2.0f * f) * f * f;
}

void ReverbStage::process(ChainBlock& block)
{
    const int n = block.numSamples;
    const int C = block.numWork;
    // The renderer's inputs of both engines: the make-up for the doubler's output gain while it
    // plays (stereo only), and the ping-pong lean while the delay fades in with it on.
    const float trim = C >= 2 && doubler != nullptr
                           ? doublerCompensation(doubler->outputGain(), renderer.stageFade[ChainRenderer::fadeDoubler])
                           : 1.0f;
    const float width = C >= 2 && tlPingPong.on() ? renderer.stageFade[ChainRenderer::fadeDelay] : 0.0f;
    // Both engines get the values, whichever plays, and inputCompensation() reads the current
    // engine's copy even while the legacy one renders.
    current.inputTrim = legacyEngine.inputTrim = trim;
    current.balanceWidth = legacyEngine.balanceWidth = width;

    const auto settings = settingsNow(legacyActive);
    float* scratch[2] = { lowBandScratch.getWritePointer(0), lowBandScratch.getWritePointer(1) };
    dsp::runWithLowBandBypass(crossover, rate, block.lowBandCrossoverHz, block.lowBandAmount,
                              block.lowBandAmountPrevious, block.work, C, n, scratch,
                              [&](float* const* channels, int numChannels, int numSamples) {
                                  if (legacyActive)
                                      legacyEngine.processBlock(channels, numChannels, numSamples, settings);
                                  else
                                      current.processBlock(channels, numChannels, numSamples, settings);
                              });
}

void ReverbStage::clear()
{
    current.reset();
    legacyEngine.reset();
    // While the renderer's fades are still moving, the input ramps are left as reset() leaves
    // them.
    if (renderer.fadesSettled)
    {
        current.restartInputRamp();
        legacyEngine.restartInputRamp();
    }
}

void ReverbStage::legacyEffectsChanged(bool legacy)
{
    // Both engines are reset, so the one taking over does not resume from what it held when it
    // last played.
    legacyActive = legacy;
    current.reset();
    legacyEngine.reset();
}

} // namespace virn
