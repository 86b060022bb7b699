/*
 * Plays a sampled violin that follows the pitch and level of an input signal, one stereo sample
 * per call. violinSample settles a target frequency, picks or crossfades the recorded zone closest
 * to it, and has readViolin fetch interpolated samples at the matching speed. The result is
 * filtered, scaled by the smoothed level and patch controls, and passed through a DC blocker.
 * Zone, read positions and smoothed values persist between calls, so calls must follow the input
 * sample by sample.
 */
#include "dsp/synth/DavodoEngine.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// On a tie the strict comparison keeps the lower index: with roots 60 and 64, note 62 takes
// whichever zone comes first.
int DavodoEngine::nearestViolinZone(float note) const noexcept
{
    int best = 0;
    float distance = 1e9f;
    for (int z = 0; z < 14; ++z)
    {
        const float d = std::abs(float(violinZones[(size_t)z].rootNote) - note);
        if (d < distance)
        {
            distance = d;
            best = z;
        }
    }
    return best;
}

// Returns the value at q, then advances q by d. Both positions are wrapped into the loop: with
// loop 100 to 300, 305 becomes 100 + fmod(205, 200) = 105. Loops shorter than two samples are not
// wrapped, and reads beyond the bank give silence.
float DavodoEngine::readViolin(int z, double& q, float d) const noexcept
{
    const auto& zone = violinZones[(size_t)z];
    const uint32_t loopLength = zone.loopEnd - zone.loopStart;
    const auto wrap = [&](double& pos) {
        if (pos >= double(zone.loopEnd) && loopLength >= 2)
            pos = double(zone.loopStart) + std::fmod(pos - double(zone.loopStart), double(loopLength));
    };
    wrap(q);
    const double at = q;
    const uint64_t run = d > 1.12f ? zone.rightStart : zone.leftStart;
    const int i = int(at);
    const auto sample = [&](uint64_t index) {
        return index < violinSampleCount && violinSamples != nullptr ? float(violinSamples[index]) * (1.0f / 32768.0f)
                                                                     : 0.0f;
    };
    // At position 0 the sample before is replaced by sample 0, which also keeps the unsigned index
    // from going below zero.
    const float sm1 = sample(run + uint64_t(std::max(i, 1) - 1)), s0 = sample(run + uint64_t(i)),
                s1 = sample(run + uint64_t(i) + 1), s2 = sample(run + uint64_t(i) + 2);
    q += d;
    wrap(q);
    const float t = float(at - i);
    const float c1 = 0.5f * (s1 - sm1);
    const float c2 = sm1 - 2.5f * s0 + 2.0f * s1 - 0.5f * s2;
    const float c3 = 0.5f * (s2 - sm1) + 1.5f * (s0 - s1);
    return ((c3 * t + c2) * t + c1) * t + s0;
}

void DavodoEngine::violinSample(float x, bool stroke, float& left, float& right) noexcept
{
    const auto& p = patch;
    const auto& t = tracker;
    ++zeroCrossCounter;
    // A rising zero crossing gives a rough pitch for when the tracker has none. At 48 kHz only
    // periods of 9 to 1199 samples count, and each moves the estimate by 15 %.
    if (zeroCrossPrev < 0.0f && x >= 0.0f)
    {
        const int period = zeroCrossCounter - zeroCrossLast;
        if (period >= 9 && period < int(hostRate / 40.0))
            zeroCrossHz += (float(hostRate) / float(period) - zeroCrossHz) * 0.15f;
        zeroCrossLast = zeroCrossCounter;
    }
    zeroCrossPrev = x;

    const float tune = tuneFollowOn ? learnedTuneCents * 0.01f : 0.0f;
    const float shift = transposeOffset;
    const auto F = [tune, shift](float m) { return 440.0f * std::exp2((m + tune + shift - 69.0f) / 12.0f); };
    float f;
    // Pitch sources in falling priority: the quick note, the lead note, the last violin note while
    // input is still present, then the zero-crossing estimate, which gets the transposition but
    // not the learned tuning.
    if (t.quickValid && t.quickNote > 0.0f)
        f = F(violinNote = t.quickNote);
    else if (t.leadNote >= 0)
        f = F(violinNote = float(t.leadNote));
    else if (violinNote > 0.0f && (t.fastEnv > 0.0001f || std::abs(x) > 0.001f))
        f = F(violinNote);
    else
        f = zeroCrossHz > 40.0f ? zeroCrossHz * (shift != 0.0f ? std::exp2(shift / 12.0f) : 1.0f) : 0.0f;

    const float level = std::max(std::abs(x), t.fastEnv);
    const bool activeNow = level > 0.01f || t.sounding;
    const bool newStroke = stroke || (!violinZoneActive && f > 20.0f && activeNow);
    float v = 0.0f;
    if (violinBankLoaded)
    {
        violinShelf += (std::clamp((p.shelfDb + 6.0f) / 12.0f, 0.0f, 1.0f) - violinShelf) * 0.002f;
        violinBright += (std::clamp((p.cutoffHz - 200.0f) / 10000.0f, 0.0f, 1.0f) - violinBright) * 0.002f;
        violinLevel += (level - violinLevel) * 0.0025f;
        violinGain += (std::clamp(p.outputGainDb / 24.0f + 0.5f, 0.0f, 1.0f) - violinGain) * 0.003f;
        float a = std::clamp(1.0f - p.ampAttackMs / 500.0f, 0.0f, 1.0f);
        if (a == 0.0f)
            a = 1.0f;
        violinAttack += (std::max(a, 0.05f) - violinAttack) * 0.002f;

        // Output stops at once here, but the zone stays active until the smoothed level has died
        // away, so a short dropout resumes at the old position instead of restarting the sample.
        if (f < 20.0f || (level <= 0.02f && violinLevel <= 0.02f && !activeNow))
        {
            if (violinZoneActive && violinLevel < 0.0001f)
                violinZoneActive = false;
        }
        else
        {
            const float n = 12.0f * std::log2(std::max(f, 0.001f) / 440.0f) + 69.0f;
            if (newStroke || !violinZoneActive)
            {
                zone = nearestViolinZone(n);
                zonePos = 0.0;
                xfadeTime = -1.0f;
                // The 2.5 semitone margin keeps vibrato and small bends in one zone. The new zone
                // enters no earlier than its loop start, so its onset is not heard again in
                // mid-note.
                violinZoneActive = true;
            }
            else if (std::abs(n - float(violinZones[(size_t)zone].rootNote)) > 2.5f && xfadeTime < 0.0f)
            {
                nextZone = nearestViolinZone(n);
                nextZonePos = std::max(zonePos, double(violinZones[(size_t)nextZone].loopStart));
                xfadeTime = 0.0f;
            }
            // Zones z and z + 14 are two recordings mixed by level: 0.25 or less gives the first
            // alone, 0.525 an even mix, 0.8 or more the second alone.
            const float blend = std::clamp((violinLevel - 0.25f) / 0.55f, 0.0f, 1.0f);
            const auto value = [&](int z, double& q) {
                const float r = 440.0f * std::exp2((float(violinZones[(size_t)z].rootNote) - 69.0f) / 12.0f);
                const float d = float(48000.0 / violinRate) * f / r;
                // The second read works on a copy, so both start at the same position and q
                // advances only once.
                double copy = q;
                const float s0 = readViolin(z, q, d);
                const float s1 = readViolin(z + 14, copy, d);
                return s0 + (s1 - s0) * blend;
            };
            if (xfadeTime < 0.0f)
                v = value(zone, zonePos);
            else
            {
                // Equal-power fade over 25 ms: cosine and sine of the same angle keep the summed
                // power steady.
                const float c = std::clamp(xfadeTime / 0.025f, 0.0f, 1.0f) * 1.57079632679f;
                v = value(zone, zonePos) * std::cos(c) + value(nextZone, nextZonePos) * std::sin(c);
                xfadeTime += float(1.0 / violinRate);
                if (xfadeTime >= 0.025f)
                {
                    zone = nextZone;
                    zonePos = nextZonePos;
                    xfadeTime = -1.0f;
                }
            }
            constexpr double twoPi = 6.283185307179586;
            violinLow1 +=
                (v - violinLow1) * float(1.0 - std::exp(-twoPi * (1800.0 + 10000.0 * violinShelf) / violinRate));
            violinLow2 += (violinLow1 - violinLow2)
                          * float(1.0 - std::exp(-twoPi * (400.0 + 14000.0 * violinBright) / violinRate));
            // Turns the 0 to 1 control back into decibels, -12 to +12: 0.75 gives 6 dB, a factor
            // of about 2.
            const float g = (violinGain - 0.5f) * 24.0f;
            const float G = g > -100.0f ? std::pow(10.0f, g / 20.0f) : 0.0f;
            v = violinLow2 * (0.15f + 0.85f * violinLevel) * (0.55f + (violinAttack - 0.05f) * 0.45f / 0.95f) * G;
        }
    }

    const float a = 0.5f + 0.5f * p.stereoWidth;
    const float inL = v * a, inR = v * (1.5f - a);
    // One-pole DC blocker per channel; slot 0 holds the previous input and slot 1 the previous
    // output.
    const float yL = inL - dcBlockL[0] + dcBlockPole * dcBlockL[1];
    const float yR = inR - dcBlockR[0] + dcBlockPole * dcBlockR[1];
    dcBlockL[0] = inL;
    dcBlockL[1] = yL;
    dcBlockR[0] = inR;
    dcBlockR[1] = yR;
    left = yL * outputGain;
    right = yR * outputGain;
}

} // namespace virn::dsp
