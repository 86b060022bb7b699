/*
 * Listens to the input, estimates which chord is being played and sounds a soft pad of sawtooth
 * voices on its notes. Per sample, process follows the input level, feeds a decimated ring, runs
 * analyse once per hop, then mixes and filters the voices. The analyse method turns the ring into
 * twelve pitch-class weights, scores 36 chords and calls setChord when a new one has held long
 * enough. The setChord method hands notes to voices through their target gains, and process fades
 * those and frees finished voices. Call prepare first, since it allocates the buffers that the
 * others index.
 */
#include "dsp/reverb/DownsampledStage.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// 0 dB-peak band-pass, always the bilinear form (its narrow Q is the point).
void designBandPass(Biquad& f, double rate, double hz, double divisor) noexcept
{
    // Alpha is normally sin(w) / 2Q, so the divisor is twice the Q: 10, 12 and 16 mean Q 5, 6 and
    // 8. The 620 Hz band is thus about 124 Hz wide.
    const double w = 2.0 * pi * hz / rate;
    const double alpha = std::sin(w) / divisor;
    const double n = 1.0 + alpha;
    f.b0 = alpha / n;
    f.b1 = 0.0;
    f.b2 = -alpha / n;
    f.a1 = -2.0 * std::cos(w) / n;
    f.a2 = (1.0 - alpha) / n;
}

float runFloat(Biquad& f, float x) noexcept { return f.processFloat(x); }

float polyBlepSaw(float t, float dt) noexcept
{
    // Rounds off the jump within one increment either side of the wrap. At t = 0 the correction is
    // -1 and the output -1 + 1 = 0; just below t = 1 it is +1 and the output 1 - 1 = 0, so both
    // sides meet at zero.
    float b = 0.0f;
    if (t < dt)
    {
        const float r = t / dt;
        b = 2.0f * r - r * r - 1.0f;
    }
    else if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        b = u * u + 2.0f * u + 1.0f;
    }
    return 2.0f * t - 1.0f - b;
}
} // namespace

DownsampledStage::DownsampledStage() = default;

void DownsampledStage::prepare(double rate)
{
    sampleRate = rate;
    decimation = std::max(1, static_cast<int>(std::round(rate / 12000.0)));
    analysisRate = rate / decimation;
    for (auto& f : antiAlias)
        designLowPass(f, rate, 4500.0, 0.7071);
    for (int c = 0; c < 2; ++c)
    {
        auto& bands = formantBands[static_cast<size_t>(c)];
        designBandPass(bands[0], rate, 620.0, 10.0);
        designBandPass(bands[1], rate, 930.0, 12.0);
        designBandPass(bands[2], rate, 2820.0, 16.0);
        designLowPass(octaveLowPass[static_cast<size_t>(c)], rate, 3800.0, 0.6);
        designPeakingBiquad(octavePeak[static_cast<size_t>(c)], rate, 450.0, 1.2, 3.0);
        designHighPass(octaveHighPass[static_cast<size_t>(c)], rate, 180.0, 0.7071);
        designHighPass(formantHighPass[static_cast<size_t>(c)], rate, 150.0, 0.7071);
    }
    ring.assign(ringSize, 0.0f);
    window.resize(ringSize);
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f / 4096.0f);
    frame.assign(2 * ringSize, 0.0f);

    // Dividing by 3 makes the given time the one to reach 95 %: a voice rises in about 0.9 s and
    // falls in 1.6 s. The envelope coefficients below use their times as plain time constants.
    voiceRiseCoef = 1.0f - std::exp(-1.0f / (static_cast<float>(rate * 0.9) / 3.0f));
    voiceFallCoef = 1.0f - std::exp(-1.0f / (static_cast<float>(rate * 1.6) / 3.0f));
    envRiseCoef = 1.0f - std::exp(-1.0f / static_cast<float>(rate * 0.12));
    envFallCoef = 1.0f - std::exp(-1.0f / static_cast<float>(rate * 2.5));
    // The exponent keeps the fall per second equal at all rates: the peak drops to about 0.79 of
    // itself each second.
    peakFall = static_cast<float>(std::pow(0.999995, 48000.0 / rate));
    reset();
}

void DownsampledStage::reset() noexcept
{
    decimationCount = writeIndex = hopCount = 0;
    decimationSum = 0.0f;
    for (auto& f : antiAlias)
        f.reset();
    for (int c = 0; c < 2; ++c)
    {
        for (auto& f : formantBands[static_cast<size_t>(c)])
            f.reset();
        octaveLowPass[static_cast<size_t>(c)].reset();
        octavePeak[static_cast<size_t>(c)].reset();
        octaveHighPass[static_cast<size_t>(c)].reset();
        formantHighPass[static_cast<size_t>(c)].reset();
    }
    std::fill(ring.begin(), ring.end(), 0.0f);
    voices = {};
    chordChroma = {};
    // With no current chord, the first usable analysis sets one at once, without the holding time.
    currentChord = pendingChord = -1;
    pendingCount = 0;
    inputEnv = inputPeak = 0.0f;
    tuningCents = tuningWeight = 0.0f;
    // A fixed seed makes the noise repeat identically after each reset.
    noiseSeed = 12345;
}

float DownsampledStage::scoreOf(const std::array<float, 12>& c, float v, int chord) const noexcept
{
    // Chords are numbered root * 3 + type: 0 major, 1 minor, 2 root and fifth alone. Chord 28 is
    // root 9, type 1, that is A minor. Since v divides below, analyse returns before scoring if it
    // is zero.
    const int r = chord / 3, type = chord % 3;
    const auto at = [&](int pc) { return c[static_cast<size_t>(((pc % 12) + 12) % 12)]; };
    float total = 0.0f;
    for (float x : c)
        total += x;
    if (type == 2)
    {
        // Thirds count against this type twice, here and in the 0.4 term, so a full triad beats
        // it. With root, third and fifth all 1 and v = 1, major scores 1.0 and this 0.67; without
        // the third it is 0.70 against 1.0.
        const float others = total - at(r) - at(r + 7);
        return (at(r) + 0.9f * at(r + 7) - 0.4f * (at(r + 3) + at(r + 4))) / 1.9f - 0.12f * others / v;
    }
    const int third = type == 0 ? 4 : 3;
    const float others = total - at(r) - at(r + third) - at(r + 7);
    return (at(r) + 0.8f * at(r + third) + 0.9f * at(r + 7)) / 2.7f - 0.12f * others / v;
}

void DownsampledStage::analyse() noexcept
{
    // writeIndex points at the oldest sample, so reading from there puts the frame in time order.
    for (int i = 0; i < ringSize; ++i)
        frame[static_cast<size_t>(i)] =
            ring[static_cast<size_t>((writeIndex + i) % ringSize)] * window[static_cast<size_t>(i)];
    std::fill(frame.begin() + ringSize, frame.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform(frame.data(), true);

    const float binHz = static_cast<float>(analysisRate) / 4096.0f;
    // At an analysis rate of 12 kHz a bin is 2.93 Hz, so the search covers bins 25 to 477.
    const int lo = static_cast<int>(75.0f / binHz);
    const int hi = std::min(static_cast<int>(1400.0f / binHz), 2047);
    if (hi < lo)
        return;
    float m = 0.0f;
    for (int j = lo; j <= hi; ++j)
        m = std::max(m, frame[static_cast<size_t>(j)]);
    if (m <= 0.0f)
        return;

    std::array<float, 12> chroma {};
    float deviation = 0.0f, weight = 0.0f;
    for (int j = std::max(lo + 1, 1); j < hi; ++j)
    {
        const float M = frame[static_cast<size_t>(j)];
        // Keeps local maxima of at least 6 % of the strongest bin, so noise and window side lobes
        // add little.
        if (M < 0.06f * m || M < frame[static_cast<size_t>(j - 1)] || M < frame[static_cast<size_t>(j + 1)])
            continue;
        const float a = M / m;
        const float l0 = std::log(frame[static_cast<size_t>(j - 1)] + 1e-12f);
        const float l1 = std::log(M + 1e-12f);
        const float l2 = std::log(frame[static_cast<size_t>(j + 1)] + 1e-12f);
        const float d = l0 - 2.0f * l1 + l2;
        // A parabola through the log magnitudes places the peak between bins. Logs of -1, 0 and
        // -0.5 give d = -1.5 and offset +0.17, towards the louder neighbour. A flat top has d = 0
        // and keeps the bin centre.
        const float offset = d < 0.0f ? 0.5f * (l0 - l2) / d : 0.0f;
        // A fractional MIDI note number, 440 Hz being 69, measured against the tuning learned so
        // far.
        const float n =
            12.0f * std::log2((static_cast<float>(j) + offset) * binHz / 440.0f) + 69.0f - tuningCents / 100.0f;
        const int k = static_cast<int>(std::round(n));
        // Notes above 64 weigh less, as they are more often overtones: note 76 is divided by 1.15.
        const float w = std::sqrt(a) / (1.0f + static_cast<float>(std::max(k - 64, 0)) * 0.15f / 12.0f);
        chroma[static_cast<size_t>(((k % 12) + 12) % 12)] += w;
        deviation += (n - static_cast<float>(k)) * w;
        weight += w;
    }
    if (weight > 0.0f)
    {
        // The growing weight slows the tuning down as evidence gathers. The first frame can move
        // it by up to 0.75 cents; at the full 60, a frame of weight 3 moves it by at most 0.04.
        tuningWeight = std::min(60.0f, tuningWeight + weight);
        const float step =
            std::clamp(100.0f * deviation / weight, -3.0f, 3.0f) * std::min(1.0f, weight / tuningWeight) * 0.25f;
        tuningCents = std::clamp(tuningCents + step, -50.0f, 50.0f);
    }

    float v = 0.0f;
    for (float c : chroma)
        v = std::max(v, c);
    if (v <= 0.0f)
        return;
    // A slowly fading maximum, so a note missing from one frame still counts when setChord picks
    // notes. It must be updated before setChord runs, whereas the scoring uses the present frame
    // alone.
    for (size_t i = 0; i < 12; ++i)
        chordChroma[i] = std::max(chroma[i] / v, chordChroma[i] * 0.985f);

    int best = 0;
    float bestScore = -1e9f;
    for (int chord = 0; chord < 36; ++chord)
    {
        const float s = scoreOf(chroma, v, chord);
        if (s > bestScore)
        {
            bestScore = s;
            best = chord;
        }
    }
    const float current = currentChord >= 0 ? scoreOf(chroma, v, currentChord) : -1e9f;

    if (currentChord < 0)
    {
        setChord(best);
        return;
    }
    // A challenger has to win by 12 % plus a margin: with v = 2 and a current score of 1.0 it
    // needs more than 1.14. Falling short once restarts its count, which stops flicker between
    // similar chords.
    if (best == currentChord || bestScore <= 1.12f * current + 0.01f * v)
    {
        pendingChord = -1;
        pendingCount = 0;
        return;
    }
    if (best == pendingChord)
        ++pendingCount;
    else
    {
        pendingChord = best;
        pendingCount = 1;
    }
    // Counted hops converted to milliseconds. Hops skipped for silence neither add to the count
    // nor clear it.
    if (static_cast<double>(pendingCount) * hop / analysisRate * 1000.0 >= 350.0)
    {
        setChord(best);
        pendingChord = -1;
        pendingCount = 0;
    }
}

void DownsampledStage::setChord(int chord) noexcept
{
    currentChord = chord;
    const int root = chord / 3, type = chord % 3;
    int classes[3] = { root, (root + 7) % 12, -1 };
    if (type == 0)
        classes[2] = (root + 4) % 12;
    else if (type == 1)
        classes[2] = (root + 3) % 12;

    std::array<int, 3> wanted {};
    int wantedCount = 0;
    // A chord note sounds only if it was heard at 22 % or more of the strongest class, so an
    // absent third is not invented. Notes lie from 60 to 71.
    for (int pc : classes)
        if (pc >= 0 && chordChroma[static_cast<size_t>(pc)] >= 0.22f)
            wanted[static_cast<size_t>(wantedCount++)] = 60 + pc;
    for (int i = 1; i < wantedCount; ++i) // rising order; at most three notes
        for (int j = i; j > 0 && wanted[static_cast<size_t>(j - 1)] > wanted[static_cast<size_t>(j)]; --j)
            std::swap(wanted[static_cast<size_t>(j - 1)], wanted[static_cast<size_t>(j)]);

    for (auto& v : voices)
    {
        if (v.note < 0)
            continue;
        // A voice already on a wanted note carries on from its present gain, even if it was fading
        // out. Marking the entry -1 keeps the note from starting a second voice below.
        auto* found = std::find(wanted.begin(), wanted.begin() + wantedCount, v.note);
        if (found != wanted.begin() + wantedCount)
        {
            v.target = 1.0f;
            *found = -1;
        }
        else
            v.target = 0.0f;
    }
    for (int i = 0; i < wantedCount; ++i)
    {
        const int note = wanted[static_cast<size_t>(i)];
        if (note < 0)
            continue;
        auto free = std::find_if(voices.begin(), voices.end(), [](const PadVoice& v) { return v.note < 0; });
        // With all voices still busy the note is dropped until a later setChord.
        if (free == voices.end())
            continue;
        free->note = note;
        free->gain = 0.0f;
        free->target = 1.0f;
        // Pitch class sets the place: C lies at -0.79 and B at +0.79.
        free->pan = std::clamp((static_cast<float>(note % 12) - 5.5f) / 7.0f, -0.8f, 0.8f);
        const float f = 440.0f * std::pow(2.0f, (static_cast<float>(note - 69) + tuningCents / 100.0f) / 12.0f);
        const float rate = static_cast<float>(sampleRate);
        // Two saws an octave up, about 0.7 cents apart so that they beat slowly, and one at the
        // note itself. The pitch is fixed here; later tuning changes do not move a sounding voice.
        free->increment = { 2.0f * f * 1.0002022f / rate, 2.0f * f / 1.0002022f / rate, f / rate };
        free->phase = { 0.0f, 0.37f, 0.71f };
    }
}

void DownsampledStage::process(float x, float* outL, float* outR) noexcept
{
    const float mag = std::fabs(x);
    inputEnv += (mag - inputEnv) * (mag > inputEnv ? envRiseCoef : envFallCoef);
    inputPeak = std::max(inputEnv, inputPeak * peakFall);

    const float y = runFloat(antiAlias[1], runFloat(antiAlias[0], x));
    decimationSum += y;
    if (++decimationCount >= decimation)
    {
        // Stores the mean of the filtered samples, so the ring runs at analysisRate.
        ring[static_cast<size_t>(writeIndex)] = decimationSum / static_cast<float>(decimation);
        writeIndex = (writeIndex + 1) % ringSize;
        decimationCount = 0;
        decimationSum = 0.0f;
        if (++hopCount >= hop)
        {
            hopCount = 0;
            // Below 0.3 % of the recent peak the chord is left as it was, so a decaying tail
            // cannot change it.
            if (inputPeak >= 1e-6f && inputEnv >= 0.003f * inputPeak)
                analyse();
        }
    }

    // Full level until the envelope falls under 35 % of the peak; at half of that it is 0.5^1.2 =
    // 0.44.
    const float level = inputPeak > 1e-6f ? std::pow(std::min(1.0f, inputEnv / (0.35f * inputPeak)), 1.2f) : 0.0f;
    float octL = 0.0f, octR = 0.0f, fundL = 0.0f, fundR = 0.0f;
    for (auto& v : voices)
    {
        if (v.note < 0)
            continue;
        v.gain += (v.target - v.gain) * (v.target > v.gain ? voiceRiseCoef : voiceFallCoef);
        // The exponential fall never quite reaches zero, so this threshold is what frees the voice
        // for setChord.
        if (v.target == 0.0f && v.gain < 1e-4f)
        {
            v.note = -1;
            continue;
        }
        float s[3];
        for (size_t k = 0; k < 3; ++k)
        {
            v.phase[k] += v.increment[k];
            if (v.phase[k] >= 1.0f)
                v.phase[k] -= 1.0f;
            s[k] = polyBlepSaw(v.phase[k], v.increment[k]);
        }
        const float g = v.gain * level;
        // The octave saws are panned one way and the fundamental the other, which spreads each
        // note across both sides.
        octL += (s[0] + s[1]) * g * 0.5f * (0.5f - 0.5f * v.pan);
        octR += (s[0] + s[1]) * g * 0.5f * (0.5f + 0.5f * v.pan);
        fundL += s[2] * g * (0.5f + 0.5f * v.pan);
        fundR += s[2] * g * (0.5f - 0.5f * v.pan);
    }

    const float fund[2] = { fundL, fundR };
    const float oct[2] = { octL, octR };
    float out[2];
    for (size_t c = 0; c < 2; ++c)
    {
        noiseSeed = noiseSeed * 1664525u + 1013904223u;
        const float r = (static_cast<float>(noiseSeed >> 9) * (1.0f / 8388608.0f) - 1.0f) * 0.03f;
        // The noise scales with the signal and level, so it dies away with the pad. One seed
        // advances per channel, giving left and right different noise.
        const float f = fund[c] + (std::fabs(fund[c]) + 0.05f * level) * r;
        const float hp = runFloat(formantHighPass[c], f);
        const float b620 = runFloat(formantBands[c][0], hp);
        const float b930 = runFloat(formantBands[c][1], hp);
        const float b2820 = runFloat(formantBands[c][2], hp);
        const float o = runFloat(octaveHighPass[c], runFloat(octavePeak[c], runFloat(octaveLowPass[c], oct[c])));
        // The fundamental reaches the output through the three narrow bands alone, while the
        // octave pair passes a separate filter chain at lower gain.
        out[c] = 1.6f * (b620 + 0.5f * b930 + 0.18f * b2820) + 0.245f * o;
    }
    *outL = out[0];
    *outR = out[1];
}

} // namespace virn::dsp
