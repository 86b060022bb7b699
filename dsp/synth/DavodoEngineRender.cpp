/*
 * Turns the guitar input into the synth's stereo output, one sample at a time. Each sample first
 * advances the note tracker, whose onset flag restarts filter envelopes, pick noise, chiff and
 * grains before any voice is rendered. Violin patches then take a short path of their own; other
 * patches run the voices twice per sample, decimate, and pass through effects, stereo width, DC
 * blocking and gain. With sustain on, a new stroke fades the old sound out, silences the voices at
 * zero gain and fades back in.
 */
#include "dsp/synth/DavodoEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virn::dsp
{

namespace
{
constexpr float halfPi = 1.57079632679f;
// Floor rather than truncation keeps the result from going negative: -0.25 gives 0.75. A value
// just under a whole number can round up to 1.0f.
float fraction(double v) noexcept { return float(v - std::floor(v)); }
} // namespace

// Voices are not touched here; silenceVoices does that.
void DavodoEngine::clearRenderState() noexcept
{
    pulseLevel = pulse2Level = 0.0f;
    // Zero makes the next non-violin sample run controlTick at once.
    controlCountdown = 0;
    velocity = 0.0f;
    onsetCount = 0;
    retriggerGain = 1.0f;
    fadeOutLeft = 0;
    // Used as a divisor in process, so it must not be 0.
    fadeOutLength = 1;
    fadeInActive = false;
    fadeOutMs = 0.0;
    retriggerCount = 0;
    aux = 0.0f;
    std::memset(busOut, 0, sizeof(busOut));
    effectiveNote = -1;
    // A huge count reads as a lead long gone, so the first onset restarts the beat.
    samplesSinceLead = 1 << 28;
    bendRestart = glideRestart = false;
    msSinceOnset = 0.0f;
    onsetLead = -1;
    chiffPending = false;
    chiffCountdown = 0;
    sustainHoldLevel = sustainEnvAverage = sustainHoldMs = sustainSilenceMs = 0.0f;
    dynamicLevel = 1.0f;
    noteActivity = layerDynamics = 0.0f;
    tuneSemitones = bend = 0.0f;
    bendEstablished = false;
    chiffTime = 1e9f;
    chiffHz = 440.0f;
    chiffPitch = 0.0f;
    lastLead = changeTarget = octaveTarget = startLead = -1;
    changeMs = octaveMs = startMs = 0.0f;
    glideStartMs = -1.0f;
    lastPitchMemory = -1;
    // An onset sets this time to 0; the large value puts the last one far in the past.
    pickNoiseTime = 1e9f;
    flutterCountdown = rumbleCountdown = 0;
    flutterTarget = flutterRate = 28.0f;
    flutterPhase = 0.0f;
    // Fixed seeds restart the random sequences identically after each clear.
    flutterRng = 0x6C078965u;
    rumbleTarget = rumbleGain = 0.3f;
    rumbleEnv = 0.0f;
    rumbleRng = 0x5851F42Du;
    for (auto& stage : rumbleLow)
        for (auto& f : stage)
            f.clear();
    std::memset(highPassState, 0, sizeof(highPassState));
    std::memset(reverbHighState, 0, sizeof(reverbHighState));
    std::memset(reverbLowState, 0, sizeof(reverbLowState));
    violinNote = zeroCrossHz = zeroCrossPrev = 0.0f;
    zeroCrossLast = zeroCrossCounter = 0;
    pickNoiseRng[0] = 0x1B873593u;
    pickNoiseRng[1] = 0xCC9E2D51u;
    for (auto* s : { dcBlockL, dcBlockR })
        s[0] = s[1] = 0.0f;
    chiffOsc.noteOn();
}

// Cuts every envelope without its release, so the caller must have the output at zero gain first,
// as process does at the end of its fade.
void DavodoEngine::silenceVoices() noexcept
{
    for (auto& voice : voices)
    {
        voice.ampEnv.stage = voice.filterEnv.stage = DavodoEnvelope::idle;
        voice.ampEnv.level = voice.filterEnv.level = 0.0f;
        for (auto& layer : voice.layers)
        {
            layer.ampEnv.stage = layer.filterEnv.stage = DavodoEnvelope::idle;
            layer.ampEnv.level = layer.filterEnv.level = 0.0f;
        }
        voice.note = -1;
        voice.gliding = false;
        voice.bendOffset = voice.bendReference = 0.0f;
        voice.layersStarted = false;
    }
    lastPitchMemory = -1;
}

void DavodoEngine::onsetHandling() noexcept
{
    // Cleared first so that one onset is handled once; process has already copied it into stroke.
    tracker.onsetForVoices = false;
    if (sustainAmount > 0.0f)
    {
        sustainHoldLevel = sustainHoldMs = 0.0f;
        bool sounding = false;
        for (const auto& v : voices)
            sounding = sounding || v.ampEnv.stage != DavodoEnvelope::idle;
        // Releasing voices count as sounding too. An onset during a running fade does not lengthen
        // it, because fadeOutLeft is still above 0.
        if (sounding && fadeOutLeft <= 0)
        {
            // 4 ms is about 192 samples at 48 kHz; the floor of 1 protects the later division.
            fadeOutLength = fadeOutLeft = std::max(1, int(hostRate * 0.004));
            fadeInActive = false;
            ++retriggerCount;
            fadeOutMs = 0.0;
        }
    }
    // After more than 1.5 s the beat starts over with this stroke; a shorter gap leaves the
    // running beat alone.
    if (samplesSinceLead > int(hostRate * 1.5))
        beatPhase = 0.0;
    // Only the filter envelopes restart, from their present level; amplitude envelopes carry on,
    // so a repeated stroke brightens without a dip.
    for (auto& v : voices)
        if (v.ampEnv.stage != DavodoEnvelope::idle)
            v.filterEnv.noteOn();
    // bendFollower and octaveHold each take and clear their own flag on their next run.
    bendRestart = glideRestart = true;
    msSinceOnset = 0.0f;
    tuneRun = 0;
    tuneReferenceSet = false;
    // Strength 2.5 or less gives 0, 4.5 gives 0.5, and 6.5 or more gives 1. At 0 the noise, chiff
    // and grain spawning below are skipped.
    velocity = std::clamp(0.25f * (tracker.onsetStrength - 2.5f), 0.0f, 1.0f);
    if (velocity > 0.0f)
        ++onsetCount;
    const bool grainsOn = patch.grainAmount > 0.0f;
    if (grainsOn)
        grainOnsetMarks();
    if (velocity > 0.0f)
    {
        pickNoiseTime = 0.0f;
        pickBandL.clear();
        pickBandR.clear();
        if (grainsOn && patch.grainsPerOnset > 0.0f)
        {
            // Rounds to the nearest count: 4 grains per onset at velocity 0.5 gives 2, at velocity
            // 0.1 gives none.
            const int n = int(patch.grainsPerOnset * velocity + 0.5f);
            if (n > 0 && grains.spawnAllowed)
                for (int i = 0; i < n; ++i)
                    grains.spawnGrain();
        }
        chiffPending = true;
        chiffCountdown = int(hostRate * 0.05);
        onsetLead = tracker.leadNote;
    }
}

// Inputs at an index are read before outputs are written there, so processing in place works. A
// null heardGuitar makes the effects use input instead.
void DavodoEngine::process(const float* input, float* outLeft, float* outRight, int numSamples,
                           const float* heardGuitar) noexcept
{
    if (numSamples < 1)
        return;
    const bool violin = playsViolin();
    const bool layered = patch.layersOn > 0;
    // Beats per sample: 120 bpm at 48 kHz makes one beat last 24000 samples.
    const float tempoStep = float(tempoBpm / (hostRate * 60.0));
    const float pulseDecay = std::max(patch.pulseDecay, 0.02f), pulse2Decay = std::max(patch.pulse2Decay, 0.02f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        if (transposeOffset != transposeSemitones)
        {
            // Closes a fixed share of the gap per sample, which never quite arrives, so the last
            // 1e-5 is snapped and the branch goes quiet.
            transposeOffset += (transposeSemitones - transposeOffset) * transposeGlideCoef;
            if (std::abs(transposeSemitones - transposeOffset) < 1e-5f)
                transposeOffset = transposeSemitones;
        }
        tracker.step(x, pitchFollow);
        // Must be copied before onsetHandling clears the flag, since violinSample still needs it.
        const bool stroke = tracker.onsetForVoices;
        if (stroke)
            onsetHandling();

        if (violin)
        {
            float l = 0.0f, r = 0.0f;
            violinSample(x, stroke, l, r);
            outLeft[i] = l;
            outRight[i] = r;
            continue;
        }

        // Control work runs on every eighth sample.
        if (--controlCountdown <= 0)
        {
            controlCountdown = 8;
            controlTick();
        }
        beatPhase += tempoStep;
        // Subtracting 4096 keeps the phase small and leaves the position unchanged for steps that
        // divide it, such as 0.25 beats.
        if (beatPhase > 4096.0)
            beatPhase -= 4096.0;
        {
            // Position within the step: phase 1.2 with half-beat steps gives 0.4. The pulse falls
            // exactly along the exponential but rises smoothed, which softens the jump at each
            // step start.
            const float u = fraction(beatPhase / std::max(double(patch.pulseStepBeats), 1e-6));
            const float e = std::exp(-u / pulseDecay);
            if (e > pulseLevel)
                pulseLevel += (e - pulseLevel) * pulseRiseCoef;
            else
                pulseLevel = e;
            const float u2 = fraction(beatPhase / std::max(double(patch.pulse2StepBeats), 1e-6));
            // The second factor starts at 0 and reaches 0.63 at 1.5 percent of the step, giving
            // this pulse its own soft attack.
            const float e2 = std::exp(-u2 / pulse2Decay) * (1.0f - std::exp(-u2 / 0.015f));
            pulse2Level += (e2 - pulse2Level) * pulse2Coef;
        }

        float mainL[2], mainR[2], auxRun[2];
        // The voices run at twice the output rate, and each decimator folds the pair into one
        // sample. Both runs share the member aux, so it is copied after each.
        for (int run = 0; run < 2; ++run)
        {
            if (layered)
                renderLayerVoices(run, mainL[run], mainR[run]);
            else
                renderOscVoices(mainL[run], mainR[run]);
            auxRun[run] = aux;
        }
        float L = decimators[0].process(mainL[0], mainL[1]);
        float R = decimators[1].process(mainR[0], mainR[1]);
        const float auxOut = decimators[2].process(auxRun[0], auxRun[1]);
        float bus1[2] {}, bus2[2] {};
        if (layered)
        {
            // busOut is indexed by run, then bus, then channel.
            bus1[0] = decimators[3].process(busOut[0][0][0], busOut[1][0][0]);
            bus1[1] = decimators[4].process(busOut[0][0][1], busOut[1][0][1]);
            bus2[0] = decimators[5].process(busOut[0][1][0], busOut[1][1][0]);
            bus2[1] = decimators[6].process(busOut[0][1][1], busOut[1][1][1]);
        }

        float chiff = 0.0f, noiseL = 0.0f, noiseR = 0.0f;
        effectsChain(heardGuitar != nullptr ? heardGuitar[i] : x, L, R, layered ? bus1 : nullptr,
                     layered ? bus2 : nullptr, chiff, noiseL, noiseR);

        const float l = L + auxOut + chiff + noiseL, r = R + auxOut + chiff + noiseR;
        // Width 0 collapses to mono and 1 changes nothing: l 1 and r 0 at width 0 give 0.5 on both
        // sides.
        const float mid = 0.5f * (l + r), side = 0.5f * (l - r) * patch.stereoWidth;
        const float inL = mid + side, inR = mid - side;
        // Slot 0 holds the previous input and slot 1 the previous output, so both are stored only
        // after use.
        const float yL = inL - dcBlockL[0] + dcBlockPole * dcBlockL[1];
        const float yR = inR - dcBlockR[0] + dcBlockPole * dcBlockR[1];
        dcBlockL[0] = inL;
        dcBlockL[1] = yL;
        dcBlockR[0] = inR;
        dcBlockR[1] = yR;
        float outL = yL * outputGain, outR = yR * outputGain;

        // The second condition lets a fade under way finish when sustain is turned off midway.
        if (sustainAmount > 0.0f || retriggerGain < 1.0f)
        {
            if (fadeOutLeft > 0)
            {
                --fadeOutLeft;
                // A quarter cosine: halfway through the gain is 0.707, at the end about 0.
                retriggerGain = std::cos((1.0f - float(fadeOutLeft) / float(fadeOutLength)) * halfPi);
                if (fadeOutLeft == 0)
                {
                    if (glideOn)
                        resetGlide();
                    silenceVoices();
                    fadeInActive = true;
                    fadeOutMs = fadeOutLength * 1000.0 / hostRate;
                    retriggerGain = 0.0f;
                }
            }
            else if (fadeInActive)
            {
                // A linear rise over 8 ms, 384 samples at 48 kHz.
                retriggerGain += float(1000.0 / (hostRate * 8.0));
                if (retriggerGain >= 1.0f)
                {
                    retriggerGain = 1.0f;
                    fadeInActive = false;
                }
            }
            outL *= retriggerGain;
            outR *= retriggerGain;
        }
        outLeft[i] = outL;
        outRight[i] = outR;
    }
}

} // namespace virn::dsp
