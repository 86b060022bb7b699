/*
 * Estimates the pitch of the newest decimated guitar samples and judges how well its harmonics
 * support it. quickPitchDetect finds a repeating lag, turns it into a fractional MIDI note with a
 * confidence, then leaves windowed samples in quickWork for probeMagnitude to read. An early
 * return leaves quickValid false while note, confidence and flags keep older values, so quickValid
 * must be checked first.
 */
#include "dsp/synth/GuitarNoteTracker.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// The quick reading: a cumulative-mean-normalised difference search over the newest decimated
// samples, then windowed single-frequency probes that judge the found pitch. The Hann window of
// the probes comes from a table built in prepare and is applied once per reading, so a reading
// costs no trigonometry per sample.
void GuitarNoteTracker::quickPitchDetect() noexcept
{
    constexpr int ringMask = NoteTrackerSetup::analysisLength - 1;
    auto& s = setup;
    quickValid = false;

    const int maxLag = s.maxLag, minLag = s.minLag;
    const int W = maxLag + 256;
    float* frame = s.quickLags.data(); // maxLag + 257 entries
    for (int k = 0; k < W; ++k)
        frame[k] = s.ring[(size_t)((ringPos - W + k) & ringMask)];

    float e0 = 0.0f, e1 = 0.0f;
    for (int k = 0; k < 256; ++k)
    {
        e0 += frame[k] * frame[k];
        e1 += frame[maxLag + k] * frame[maxLag + k];
    }
    if (e0 < 1e-9f)
        return;
    // e0 covers the oldest 256 samples and e1 the newest. Later than 0.15 s after the onset, an
    // energy drop of more than a quarter between them gives no reading.
    if (samplesSinceOnset > int(hostRate * 0.15) && e1 < 0.75f * e0)
        return;

    float diff[241];
    diff[0] = 1.0f;
    float sum = 0.0f;
    const float* recent = frame + maxLag;
    // Must start at lag 1 although the search starts at minLag, because sum accumulates the
    // shorter lags too; a perfect repeat gives 0.
    for (int t = 1; t <= maxLag; ++t)
    {
        const float* earlier = recent - t;
        float d = 0.0f;
        for (int k = 0; k < 256; ++k)
        {
            const float v = recent[k] - earlier[k];
            d += v * v;
        }
        sum += d;
        diff[t] = sum > 0.0f ? d * float(t) / sum : 1.0f;
    }
    if (minLag >= maxLag)
        return;

    // Takes the first dip, not the deepest, because a period of 50 also dips at 100 and 150; then
    // walks down to its bottom.
    int t = -1;
    for (int k = minLag; k < maxLag; ++k)
        if (diff[k] < 0.15f)
        {
            t = k;
            while (t + 1 < maxLag && diff[t + 1] < diff[t])
                ++t;
            break;
        }
    if (t < 0)
    {
        float smallest = 1.0f;
        for (int k = minLag; k < maxLag; ++k)
            if (diff[k] < smallest)
            {
                smallest = diff[k];
                t = k;
            }
        if (t < 0 || smallest > 0.4f)
            return;
    }
    if (!(minLag < t && t < maxLag - 1))
        return;

    const float a = diff[t - 1], b = diff[t], c = diff[t + 1];
    // Parabola through the three points: 0.10, 0.05 and 0.08 give an offset of 0.125, so lag 100
    // becomes 100.125, about 119.85 Hz at 12 kHz.
    const float den = a - 2.0f * b + c;
    const float o = den > 0.0f ? std::clamp(0.5f * (a - c) / den, -0.5f, 0.5f) : 0.0f;
    const float period = float(t) + o;
    const float f = float(s.decimatedRate) / period;
    quickNote = 12.0f * std::log2(f / 440.0f) + 69.0f;
    quickConfidence = 1.0f - std::max(b, 0.0f);
    quickValid = true;

    const int N = std::clamp(int(std::lround(4.0f * period)), 96, NoteTrackerSetup::analysisLength);
    float* windowed = s.quickWork.data();
    const float toTable = float(hannTableSize) / float(N - 1);
    for (int m = 0; m < N; ++m)
    {
        const float u = float(m) * toTable;
        const int i = std::min(int(u), hannTableSize - 1);
        const float h = hannTable[(size_t)i] + (hannTable[(size_t)i + 1] - hannTable[(size_t)i]) * (u - float(i));
        windowed[m] = h * s.ring[(size_t)((ringPos - N + m) & ringMask)];
    }

    // 2f needs no guard: minLag is at least 4, so t is at least 5, the period at least 4.5, and 2f
    // at most 0.444 of the rate.
    const float nyquistGuard = 0.45f * float(s.decimatedRate);
    const float m1 = probeMagnitude(f, N), m2 = probeMagnitude(2.0f * f, N);
    const float m3 = 3.0f * f < nyquistGuard ? probeMagnitude(3.0f * f, N) : 0.0f;
    const float m15 = probeMagnitude(1.5f * f, N);
    const float m25 = 2.5f * f < nyquistGuard ? probeMagnitude(2.5f * f, N) : 0.0f;
    const float mh = probeMagnitude(0.5f * f, N);
    const float top = std::max({ m1, m2, m3 });
    quickFundamental = m1 / std::max({ m2, m3, 1e-12f }) >= 0.2f;
    // Energy at 1.5f or 2.5f would fit the third and fifth harmonics of a note an octave lower.
    quickClean = quickFundamental && std::max(m15, m25) < 0.3f * top;
    quickNoSub = mh < 0.2f * top;
}

float GuitarNoteTracker::probeMagnitude(float frequency, int n) const noexcept
{
    const float* x = setup.quickWork.data();
    const float c = float(std::cos(2.0 * 3.14159265358979323846 * frequency / setup.decimatedRate));
    float s1 = 0.0f, s2 = 0.0f;
    for (int m = 0; m < n; ++m)
    {
        const float s0 = x[m] + 2.0f * c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Goertzel power, not normalised by n, so probes compare only at equal length; rounding can
    // push it just below zero, hence the clamp.
    const float p = s1 * s1 + s2 * s2 - 2.0f * c * s1 * s2;
    return std::sqrt(std::max(p, 0.0f));
}

} // namespace virn::dsp
