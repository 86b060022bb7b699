// Keeps the cab A/B match analysis in step with every setting that shapes the mic IRs: a
// change hash decides whether the IRs are rendered and compared again.
#include "dsp/filters/IrHighShelf.h"
#include "processor/VirnProcessor.h"
#include "processor/services/CabinetService.h"

#include <cmath>

namespace virn
{
namespace
{

// Gives the parameter in its own units (dB, percent, a choice's index), not normalised. An id that
// does not exist reads as 0, which the tests below take as off.
float raw(const VirnProcessor& p, const char* id)
{
    if (auto* v = p.parameters.getRawParameterValue(id))
        return v->load();
    return 0.0f;
}

// Turns decibels into a linear factor: -6 dB gives 10^-0.3, about 0.5. At -100 dB and below the
// factor is exactly 0.
float levelFactor(float db) { return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f; }

void addInto(juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& ir, float factor)
{
    // A longer IR grows the mix, keeping the sum so far and zeroing the new tail. Adding 1500
    // samples to a mix of 1000 leaves the last 500 holding the new IR alone.
    if (ir.getNumSamples() > mix.getNumSamples())
        mix.setSize(1, ir.getNumSamples(), true, true, false);
    mix.addFrom(0, 0, ir, 0, 0, ir.getNumSamples(), factor);
}

} // namespace

void CabinetService::refreshMicIrs(bool force)
{
    if (chain.parameters.getRawParameterValue("cabBOn") == nullptr)
        return;

    // The hash takes in the settings one after another. A setting that shapes the rendered IRs has
    // to be fed in here as well, or a change to it alone would not lead to a new comparison.
    CabMatchHash h;
    auto num = [&](const char* id) { h.number(raw(chain, id)); };
    h.number(raw(chain, "cabBOn") > 0.5f ? 1.0 : 0.0);
    // The chain's own record of its rate: the framework's is a plain field that a host writes
    // from its own thread when it announces a rate, while this runs on the message thread.
    h.number(chain.preparation.sampleRate.load());
    for (auto* id : { "cabType", "cabBType", "cabBVoice", "cabBIrOn", "cabBInv", "micBlend" })
        num(id);
    // The paths are copied in one go under the lock, which is then free while the tones are built
    // and the IRs rendered.
    juce::String pathsA[2], pathsB[2];
    {
        const juce::ScopedLock lock(chain.pathLock);
        for (int i = 0; i < 2; ++i)
        {
            pathsA[i] = cabAIrPath[i];
            pathsB[i] = cabBIrPath[i];
        }
    }
    const char* micFields[2][4] = { { "mic1On", "mic1Level", "mic1IrOn", "mic1Pos" },
                                    { "mic2On", "mic2Level", "mic2IrOn", "mic2Pos" } };
    for (int mic = 0; mic < 2; ++mic)
    {
        for (auto* id : micFields[mic])
            num(id);
        const int voice = chain.cabSimA.micVoiceOf(mic);
        // A negative voice is hashed as the microphone's own number, 0 or 1.
        h.number(voice < 0 ? mic : voice);
        h.path(pathsA[mic]);
        // This is the full tone and not the base one, so it also carries cab B's load and the
        // wiring: changing cab B's ohms can change cab A's part of the hash.
        const auto t = micToneCabA(mic);
        for (double x : { double(t.ampTapOhms), double(t.cabOhms), double(t.otherCabOhms) })
            h.number(x);
        h.flag(t.seriesWiring);
        for (double x :
             { double(t.sourcePercent), double(t.distance), double(t.lowCut), double(t.lowGain), double(t.midGain),
               double(t.midFreq), double(t.highGain), double(t.highCut), double(t.angle) })
            h.number(x);
        h.flag(t.eqOn);
    }
    const auto b1 = micToneCabB(0);
    h.number(b1.cabOhms);
    h.number(b1.otherCabOhms);
    h.flag(b1.seriesWiring);
    for (double x : { double(b1.speakerSource), double(b1.distance), double(b1.angle) })
        h.number(x);
    h.path(pathsB[0]);
    num("cabBPos");
    // While cab B's second microphone is off and its first is on, the second one's path and tone
    // stay out of the hash, so turning its knobs renders nothing.
    if (raw(chain, "cabBm2On") > 0.5f || raw(chain, "cabBm1On") < 0.5f)
    {
        for (auto* id :
             { "cabBm1On", "cabBm2On", "cabBm1Level", "cabBm2Level", "cabBm2Pos", "cabBm2IrOn", "cabBMicBlend" })
            num(id);
        const int voice = chain.cabSimB.micVoiceOf(1);
        h.number(voice < 0 ? 1 : voice);
        h.path(pathsB[1]);
        num("cabBm1Inv");
        num("cabBm2Inv");
        const auto b2 = micToneCabB(1);
        for (double x : { double(b2.distance), double(b2.lowCut), double(b2.lowGain), double(b2.midGain),
                          double(b2.midFreq), double(b2.highGain), double(b2.highCut), double(b2.angle) })
            h.number(x);
        h.flag(b2.eqOn);
    }
    for (double x : { double(b1.lowCut), double(b1.lowGain), double(b1.midGain), double(b1.midFreq),
                      double(b1.highGain), double(b1.highCut) })
        h.number(x);
    h.flag(b1.eqOn);

    // forgetCabMatch sets the stored hash to 0 so that this comparison finds a difference at the
    // next refresh.
    if (!force && h.h == cabMatchHash)
        return;
    // The hash is stored and the tone change flagged before the test for cab B, so both happen
    // while cab B is off too. Switching it on changes the hash and brings the refresh down to the
    // rendering.
    cabMatchHash = h.h;
    chain.cabToneChanged.store(true);
    if (raw(chain, "cabBOn") <= 0.5f)
        return;

    const double rate = chain.cabSimA.getSampleRate();
    // The mixes start with no samples. One that is still empty at the end means that no microphone
    // of that cab contributed.
    juce::AudioBuffer<float> mixA(1, 0), mixB(1, 0);

    // Cab A: the two mics by the blend, each with its level and position shelf.
    const float blend = raw(chain, "micBlend");
    // Each weight is full on its own half of the blend and falls to 0 across the other; the pair
    // is then scaled to a sum of 1. A blend of 0.5 gives 1 and 1, so 0.5 each; 0.25 gives 1 and
    // 0.5, so 0.667 and 0.333.
    float w[2] = { juce::jlimit(0.0f, 1.0f, 2.0f * (1.0f - blend)), juce::jlimit(0.0f, 1.0f, 2.0f * blend) };
    if (w[0] + w[1] > 0.000001f)
    {
        const float sum = w[0] + w[1];
        w[0] /= sum;
        w[1] /= sum;
    }
    for (int mic = 0; mic < 2; ++mic)
    {
        if (raw(chain, micFields[mic][0]) <= 0.5f || w[mic] <= 0.0f)
            continue;
        juce::AudioBuffer<float> ir;
        if (!applyMicSettings(chain.cabSimA, mic, raw(chain, micFields[mic][2]) > 0.5f, ir) || ir.getNumSamples() == 0)
            continue;
        // The shelf works on the local buffer just rendered, before it is weighted into the mix.
        dsp::shelveIrHighs(ir, rate, raw(chain, micFields[mic][3]));
        addInto(mixA, ir, w[mic] * levelFactor(raw(chain, micFields[mic][1])));
    }

    // Cab B: one plain mic, or both by their own blend with level and polarity.
    const bool m1 = raw(chain, "cabBm1On") > 0.5f, m2 = raw(chain, "cabBm2On") > 0.5f;
    // One microphone at 0 dB without inversion needs no weighting, so its shelved IR is the mix
    // itself.
    if (m1 && !m2 && std::abs(raw(chain, "cabBm1Level")) < 0.0001f && raw(chain, "cabBm1Inv") < 0.5f)
    {
        juce::AudioBuffer<float> ir;
        if (applyMicSettings(chain.cabSimB, 0, raw(chain, "cabBIrOn") > 0.5f, ir) && ir.getNumSamples() > 0)
        {
            dsp::shelveIrHighs(ir, rate, raw(chain, "cabBPos"));
            mixB.makeCopyOf(ir);
        }
    }
    else
    {
        // A microphone playing alone gets the whole weight wherever the blend knob stands: the
        // first alone makes b 0, the second alone 1.
        const float b = (m1 && m2) ? raw(chain, "cabBMicBlend") : (m2 ? 1.0f : 0.0f);
        float wb[2] = { m1 ? juce::jlimit(0.0f, 1.0f, 2.0f * (1.0f - b)) : 0.0f,
                        m2 ? juce::jlimit(0.0f, 1.0f, 2.0f * b) : 0.0f };
        // With both microphones off the weights sum to 0. This test avoids the division, and the
        // loop below then skips both.
        if (wb[0] + wb[1] > 0.000001f)
        {
            const float sum = wb[0] + wb[1];
            wb[0] /= sum;
            wb[1] /= sum;
        }
        const char* fields[2][4] = { { "cabBIrOn", "cabBPos", "cabBm1Level", "cabBm1Inv" },
                                     { "cabBm2IrOn", "cabBm2Pos", "cabBm2Level", "cabBm2Inv" } };
        for (int mic = 0; mic < 2; ++mic)
        {
            if (wb[mic] <= 0.0f)
                continue;
            juce::AudioBuffer<float> ir;
            if (!applyMicSettings(chain.cabSimB, mic, raw(chain, fields[mic][0]) > 0.5f, ir) || ir.getNumSamples() == 0)
                continue;
            dsp::shelveIrHighs(ir, rate, raw(chain, fields[mic][1]));
            // Inversion is a negative factor, so one inverted microphone is subtracted from the
            // other and the mix shows their cancellation.
            const float polarity = raw(chain, fields[mic][3]) > 0.5f ? -1.0f : 1.0f;
            addInto(mixB, ir, polarity * wb[mic] * levelFactor(raw(chain, fields[mic][2])));
        }
    }

    // Without sound from both cabs there is nothing to compare. A default result replaces the last
    // one, so an old match does not stay published.
    if (mixA.getNumSamples() == 0 || mixB.getNumSamples() == 0)
    {
        chain.cabMatch.publish({});
        return;
    }
    chain.cabMatch.publish(analyseCabMatch(mixA, mixB, rate));
}

DualCabAnalysis CabinetService::dualCabAnalysis() const
{
    // All fields come from one snapshot, so they belong to the same analysis.
    const auto v = chain.cabMatch.snapshot();
    DualCabAnalysis a;
    if (!v.valid)
        return a;
    a.valid = true;
    a.lagSamples = v.lag;
    // The ratio is held to 1/8..8, about 18 dB either way.
    a.levelRatio = juce::jlimit(0.125f, 8.0f, v.levelGain);
    a.correlation = v.correlation;
    // Only a dip counts as a comb: a notch value of +1.5 dB is shown as 0 dB at 0 Hz, while -9 dB
    // keeps its depth and frequency.
    a.worstCombDb = juce::jmin(0.0f, v.notchDb);
    a.worstCombHz = a.worstCombDb < 0.0f ? v.notchHz : 0.0f;
    return a;
}

} // namespace virn
