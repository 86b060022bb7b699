/*
 * Adds up to four harmony voices to a signal in place. process cuts each block into pieces that
 * end on a 32-sample grid; at each grid point updateVoices turns the last detected note into a
 * ratio, a filter corner and pan gains per voice. Each sample then runs through every voice's
 * splicing delay line and high-pass before the mix. The detector input is analysed after the piece
 * is rendered, so a new note takes effect from a later control update. prepare must run first,
 * since it sizes the lines and the detector buffers.
 */
#include "stages/pitch/VoiceLab.h"

#include "dsp/delay/PowerOfTwoLine.h"
#include "params/ParameterChoices.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Integer division in C++ truncates towards zero, which would put notes below the key in the wrong
// octave. Here -1 over 12 gives -1, and floorMod gives 11.
int floorDiv(int a, int b) noexcept
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int floorMod(int a, int b) noexcept { return a - b * floorDiv(a, b); }
} // namespace

//==============================================================================
void VoiceLab::Voice::prepare(double rate)
{
    // At 48 kHz these come to a 480-sample fade, a 1440-sample jump, a 384-sample search and a
    // 576-sample window, which makes maxDelay 2790 samples.
    xfadeLen = std::max(16, int(0.010 * rate));
    jump = std::max(32, int(0.030 * rate));
    search = std::max(8, int(0.008 * rate));
    window = std::max(16, int(0.012 * rate));
    minDelay = 6.0;
    maxDelay = double(jump) + 6.0 + double(search) + 2.0 * double(xfadeLen);
    // The line must hold the deepest delay a head can take, maxDelay + search, with a whole
    // correlation window behind it. The power-of-two length lets the mask wrap negative indices
    // too.
    const int length =
        PowerOfTwoLine::lengthFor(int(double(window) + maxDelay + double(search) + 2.0 * double(xfadeLen) + 64.0) + 4);
    buffer.assign(size_t(length), 0.0f);
    mask = length - 1;
    writeIndex = 0;
    corr.assign(size_t(search + 1), 0.0);
    ratio = 1.0f;
    reset();
}

void VoiceLab::Voice::reset() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    delay = delayB = minDelay + double(jump) / 2.0 + double(xfadeLen);
    crossfading = false;
    xfadePos = 0;
    written = 0;
    onset = 0;
    spliceCorr = 1.0f;
}

// Reads d samples behind the write index with a four-point cubic. A delay of 10.25 takes the
// sample 11 back as y1 and t = 0.75. y3 lies up to two samples nearer the write index than y1, so
// the minimum delay of 6 keeps all four points on samples already written.
float VoiceLab::Voice::read(double d) const noexcept
{
    const double whole = std::floor(d);
    const double fr = d - whole;
    const int i = writeIndex - int(whole) - (fr > 0.0 ? 1 : 0);
    const float t = fr > 0.0 ? float(1.0 - fr) : 0.0f;
    const float y0 = buffer[size_t((i - 1) & mask)], y1 = buffer[size_t(i & mask)];
    const float y2 = buffer[size_t((i + 1) & mask)], y3 = buffer[size_t((i + 2) & mask)];
    const float c1 = (y2 - y0) * 0.5f;
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = (y3 - y0) * 0.5f + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + y1;
}

void VoiceLab::Voice::correlations(int d0, int first, int step, int count, int stride, double* out) const noexcept
{
    // The window's own energy is the same for every candidate; four candidates share each pass
    // over it, every sum kept in its own order so that each result is that of a lone pass.
    double aa = 0.0;
    for (int k = 0; k < window; k += stride)
    {
        const double a = buffer[size_t((writeIndex - d0 - k) & mask)];
        aa += a * a;
    }
    constexpr int lanes = 4;
    for (int c0 = 0; c0 < count; c0 += lanes)
    {
        double ab[lanes] {}, bb[lanes] {};
        int at[lanes];
        for (int l = 0; l < lanes; ++l)
            at[l] = writeIndex - (first + (c0 + l) * step); // past `count` it reads, then is dropped
        for (int k = 0; k < window; k += stride)
        {
            const double a = buffer[size_t((writeIndex - d0 - k) & mask)];
            for (int l = 0; l < lanes; ++l)
            {
                const double b = buffer[size_t((at[l] - k) & mask)];
                ab[l] += a * b;
                bb[l] += b * b;
            }
        }
        for (int l = 0; l < lanes && c0 + l < count; ++l)
        {
            // Dividing by both energies makes the result a similarity from -1 to 1 that does not
            // depend on level. Silence in either window gives 0 instead of a division by zero.
            const double energy = aa * bb[l];
            out[c0 + l] = energy <= 1e-20 ? 0.0 : ab[l] / std::sqrt(energy);
        }
    }
}

// Starts a crossfade to a second head about one jump away, placed where the signal best matches
// what the present head is playing. A negative r means the delay is shrinking, so the new head
// goes further back; a positive r brings it nearer.
void VoiceLab::Voice::splice(double r) noexcept
{
    double target = r < 0.0 ? delay + double(jump) : delay - double(jump);
    // Going up, the new head shortens by -r each sample of its fade-in. From a target any
    // closer to the shortest delay than that (two octaves up shortens it by a whole jump) it
    // would reach the end of the line mid-fade and stop there, playing the note unshifted;
    // each splice then starts from that stop and the voice sinks to the played pitch.
    const double lowest = minDelay + double(search) + (r < 0.0 ? -r * double(xfadeLen) : 0.0);
    target = std::min(std::max(target, lowest), maxDelay);
    const int d0 = int(delay), t0 = int(target);

    const int count = std::min(search + 1, int(corr.size()));
    double best = -1e30;
    // The coarse pass tries every second delay from t0 - search to t0 + search and uses every
    // second sample of the window, which cuts the cost of the search.
    correlations(d0, t0 - search, 2, count, 2, corr.data());
    for (int c = 0; c < count; ++c)
        best = std::max(best, corr[size_t(c)]);
    // Periodic input gives several nearly equal peaks. Among local maxima within 0.02 of the best,
    // the one nearest the target wins, which keeps the jump close to its intended length. In
    // silence all candidates tie at 0 and the nearest to the target is taken.
    const double threshold = best - 0.02;
    int chosen = t0, bestDistance = 1 << 30;
    for (int c = 0; c < count; ++c)
    {
        const double v = corr[size_t(c)];
        const bool leftOk = c == 0 || v >= corr[size_t(c - 1)];
        const bool rightOk = c == count - 1 || v >= corr[size_t(c + 1)];
        const int distance = std::abs(2 * c - search);
        if (leftOk && rightOk && v >= threshold && distance < bestDistance)
        {
            bestDistance = distance;
            chosen = t0 - search + 2 * c;
        }
    }
    // The coarse pass skipped the odd offsets, so the full window is compared at the chosen delay
    // and one sample either side. A neighbour has to win by more than 0.001 to replace it.
    double around[3];
    correlations(d0, chosen - 1, 1, 3, 1, around);
    double c0 = around[1];
    const double shorter = around[0], longer = around[2];
    if (shorter > c0 + 0.001)
    {
        chosen -= 1;
        c0 = shorter;
    }
    else if (longer > c0 + 0.001)
    {
        chosen += 1;
        c0 = longer;
    }
    // process divides by a root that contains this value, so it is kept from 0 to 1; a negative
    // correlation could drive the divisor towards zero in mid-fade.
    spliceCorr = float(std::clamp(c0, 0.0, 1.0));
    // The correlation compared whole-sample delays. Carrying over the fraction of the present
    // delay keeps the two heads aligned as they were measured.
    delayB = (delay - std::floor(delay)) + double(chosen);
    crossfading = true;
    xfadePos = 0;
    ++splices;
}

float VoiceLab::Voice::process(float x) noexcept
{
    buffer[size_t(writeIndex)] = x;
    writeIndex = (writeIndex + 1) & mask;
    // The delay changes by 1 - ratio per sample: at ratio 2 it shrinks by one sample each time, at
    // 0.5 it grows by half a sample, and at 1 it stands still and no splice is ever needed.
    const double r = 1.0 - double(ratio);
    delay += r;
    // A splice must start while the old head still has a whole fade of travel left. At ratio 2 and
    // 48 kHz that is once delay - minDelay drops below 481 samples. During a fade both heads move
    // at the same rate and no second splice can begin.
    if (crossfading)
        delayB += r;
    else if ((r < 0.0 && 1.0 - double(xfadeLen) * r > delay - minDelay)
             || (r > 0.0 && double(xfadeLen) * r + 1.0 > maxDelay - delay))
        splice(r);
    // The search may land up to its own width beyond maxDelay, so the clamp allows that much more.
    const double longest = double(search) + maxDelay;
    delay = std::clamp(delay, minDelay, longest);
    float y = 0.0f;
    if (!crossfading)
        y = read(delay);
    else
    {
        const float f = float(0.5 + 0.5 * std::cos(pi * double(xfadePos) / double(xfadeLen)));
        const float g = 1.0f - f;
        // The divisor is the expected level of the two weighted heads for the measured
        // correlation. With fully matching heads it stays 1; with unrelated ones it is 0.707 at
        // the midpoint, which makes up for the dip a linear fade would have.
        y = (f * read(delay) + g * read(std::clamp(delayB, minDelay, longest)))
            / std::sqrt(f * f + g * g + 2.0f * spliceCorr * f * g);
        if (++xfadePos >= xfadeLen)
        {
            crossfading = false;
            delay = delayB;
        }
    }
    if (onset >= xfadeLen)
        return y;
    // After a reset the line holds silence, and a head reaches the first sample written there
    // with the note already sounding (a splice can jump it back into the silence again): the
    // voice would start with a step, a click. It stays silent until every place a head can read
    // holds what was written, then fades in.
    if (written < int32_t(longest) + 4)
    {
        ++written;
        return 0.0f;
    }
    const float in = float(0.5 - 0.5 * std::cos(pi * double(++onset) / double(xfadeLen)));
    return y * in;
}

//==============================================================================
float VoiceLab::VoiceFilter::process(float u) noexcept
{
    // Two state-variable sections in series, each passing on what is left after its band and low
    // parts are removed, which is its high-pass output. The two damping values in k together give
    // a fourth-order Butterworth slope.
    for (int s = 0; s < 2; ++s)
    {
        float& ic1 = state[2 * s];
        float& ic2 = state[2 * s + 1];
        const float d = u - ic2;
        const float band = a[s][0] * ic1 + a[s][1] * d;
        const float low = ic2 + a[s][1] * ic1 + a[s][2] * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        u = u - k[s] * band - low;
    }
    return u;
}

// Finds the scale degree at or below the note, moves by step degrees and returns the difference in
// semitones. With offsets 0 2 4 5 7 9 11, key 0, note 64 and step 2, the degree index goes from 37
// to 39, that is from 64 to 67, and the result is 3. A note between degrees uses the interval of
// the degree below it.
int VoiceLab::harmonySemitones(int note, int key, int scale, int step) noexcept
{
    const auto& table = voiceLabScaleIntervals()[size_t(std::clamp(scale, 0, 8))];
    const int n = table.count;
    // An empty table means steps are semitones already; it also has to return before the divisions
    // by n below.
    if (n == 0)
        return step;
    const int rel = note - key;
    const int oct = floorDiv(rel, 12);
    const int deg = rel - 12 * oct;
    int f = 0;
    for (int i = 0; i < n; ++i)
        if (table.offsets[size_t(i)] <= deg)
            f = i;
    const int s = n * oct + f;
    const int t = s + step;
    return (table.offsets[size_t(floorMod(t, n))] + 12 * floorDiv(t, n))
           - (table.offsets[size_t(floorMod(s, n))] + 12 * floorDiv(s, n));
}

void VoiceLab::prepare(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    for (auto& v : voices)
        v.prepare(sampleRate);
    // The detector works near 12 kHz at any device rate, so that its 512-sample window and its
    // lag range (70 Hz to about 1.2 kHz) take in the low strings at 96 and 192 kHz as at 48 kHz.
    detectorDecimation = std::max(4, int(std::lround(sampleRate / 12000.0)));
    // The decimation is a whole number, so the detector's rate is only near 12 kHz: at 44.1 kHz it
    // is 11025 Hz. Lags must be converted with this actual rate or the note would come out
    // mistuned.
    detectorRate = sampleRate / double(detectorDecimation);
    // The two sections form one fourth-order low-pass. It has to run at the full rate, before
    // samples are dropped, so that content above half the detector rate does not fold down into
    // the pitch range.
    dsp::designLowPass(detectorFilters[0], sampleRate, 1500.0, 0.54);
    dsp::designLowPass(detectorFilters[1], sampleRate, 1500.0, 1.31);
    for (auto& f : detectorFilters)
        f.reset();
    detectorRing.assign(1024, 0.0f);
    detectorFrame.assign(512, 0.0f);
    detectorDiff.assign(256, 0.0f);
    ringIndex = decimationCount = hopCount = ringFill = 0;
    detectedNote = -1.0f;
    const int ramp = int(std::floor(0.03 * sampleRate));
    for (int j = 0; j < 4; ++j)
    {
        gainL[j].reset(ramp);
        gainR[j].reset(ramp);
        voiceRatio[j] = 1.0f;
        voices[j].ratio = 1.0f;
    }
    reset();
}

// Silences the voices and filters but keeps the last note, the ratios, the gain ramps and the
// detector history. The value -1 in the cutoffs and the mix means unset: the next value is then
// taken at once instead of gliding.
void VoiceLab::reset() noexcept
{
    for (int j = 0; j < 4; ++j)
    {
        voices[j].reset();
        std::fill(std::begin(voiceFilters[j].state), std::end(voiceFilters[j].state), 0.0f);
        voiceCutoff[j] = -1.0f;
    }
    controlPhase = 0;
    mixA = mixB = -1.0f;
}

// Runs once per 32 samples, so the smoothing coefficient is worked out for steps of that size,
// with a time constant of 15 ms. It uses lastNote, which keeps its value when detection fails, so
// the harmony holds through unpitched moments.
void VoiceLab::updateVoices(int key, int scale, const VoiceSettings settings[4]) noexcept
{
    const float v = float(1.0 - std::exp(-32.0 / (0.015 * sampleRate)));
    const int note = int(std::lround(lastNote));
    for (int j = 0; j < 4; ++j)
    {
        const int semis = harmonySemitones(note, key, scale, settings[j].step);
        voiceRatio[j] += (float(std::pow(2.0, double(semis) / 12.0)) - voiceRatio[j]) * v;
        voices[j].ratio = voiceRatio[j];

        // For note 69 at ratio 1 this is 0.6 times 440, or 264 Hz.
        const float corner =
            std::clamp(float(440.0 * std::pow(2.0, (double(lastNote) - 69.0) / 12.0) * 0.6 * double(voiceRatio[j])),
                       30.0f, 1000.0f);
        voiceCutoff[j] = voiceCutoff[j] < 0.0f ? corner : voiceCutoff[j] + (corner - voiceCutoff[j]) * v;
        double fc = std::min(double(voiceCutoff[j]), 0.45 * sampleRate);
        if (fc < 10.0)
            fc = 10.0;
        auto& filter = voiceFilters[j];
        // The tangent warps the corner so that it lands at fc after discretisation. It grows
        // without bound towards half the sample rate, which is why fc is limited to 0.45 of the
        // rate above.
        filter.g = float(std::tan(pi * fc / sampleRate));
        for (int s = 0; s < 2; ++s)
        {
            const float g = filter.g;
            filter.a[s][0] = 1.0f / (1.0f + g * (g + filter.k[s]));
            filter.a[s][1] = g * filter.a[s][0];
            filter.a[s][2] = g * filter.a[s][1];
        }

        // Maps pan -1 .. 1 to an angle of 0 .. 90 degrees. Centre gives 0.707 on both sides, so
        // the squared gains always add up to the squared level.
        const double theta = (double(settings[j].pan) + 1.0) * pi / 4.0;
        const float level = settings[j].on ? settings[j].level : 0.0f;
        const float left = float(std::cos(theta)) * level, right = float(std::sin(theta)) * level;
        if (!juce::approximatelyEqual(gainL[j].getTargetValue(), left))
            gainL[j].setTargetValue(left);
        if (!juce::approximatelyEqual(gainR[j].getTargetValue(), right))
            gainR[j].setTargetValue(right);
    }
}

void VoiceLab::process(float* const* channels, int numChannels, int numSamples, const float* detector, int key,
                       int scale, const VoiceSettings settings[4], float mix) noexcept
{
    if (numChannels < 1)
        return;
    const float c = float(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
    for (int done = 0; done < numSamples;)
    {
        // With controlPhase at 20 and 100 samples to do, the pieces are 12, 32, 32 and 24. Control
        // updates therefore keep their spacing whatever block sizes arrive.
        const int n = std::min(32 - controlPhase, numSamples - done);
        if (mixA < 0.0f)
            mixA = mixB = mix;
        if (detectedNote > 0.0f)
            lastNote = detectedNote;
        if (controlPhase == 0)
            updateVoices(key, scale, settings);

        float* l = channels[0] + done;
        float* r = numChannels >= 2 ? channels[1] + done : nullptr;
        for (int i = 0; i < n; ++i)
        {
            const float x = r != nullptr ? 0.5f * (l[i] + r[i]) : l[i];
            float sumL = 0.0f, sumR = 0.0f;
            for (int j = 0; j < 4; ++j)
            {
                const float gl = gainL[j].getNextValue(), gr = gainR[j].getNextValue();
                const float h = voiceFilters[j].process(voices[j].process(x));
                sumL += gl * h;
                sumR += gr * h;
            }
            // Two one-pole smoothers in series, so a change of mix starts gently as well as ending
            // gently. The dry signal falls to 0.65 at full mix to make room for the voices.
            mixA += (mix - mixA) * c;
            mixB += (mixA - mixB) * c;
            const float dry = 1.0f - 0.35f * mixB;
            if (r == nullptr)
                l[i] = l[i] * dry + (sumL + sumR) * 0.5f * mixB;
            else
            {
                l[i] = l[i] * dry + sumL * mixB;
                r[i] = r[i] * dry + sumR * mixB;
            }
        }
        if (detector != nullptr)
            detect(detector + done, n);
        controlPhase = (controlPhase + n) % 32;
        done += n;
    }
}

void VoiceLab::detect(const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double v = detectorFilters[1].process(detectorFilters[0].process(double(x[i])));
        if (decimationCount < detectorDecimation - 1)
        {
            ++decimationCount;
            continue;
        }
        decimationCount = 0;
        // Each value is stored twice, 512 apart, so the latest 512 always lie in one run. With
        // ringIndex at 100, analyse copies 100 .. 611, oldest first.
        detectorRing[size_t(ringIndex)] = detectorRing[size_t(ringIndex + 512)] = float(v);
        ringIndex = (ringIndex + 1) % 512;
        ringFill = std::min(512, ringFill + 1);
        // hopCount keeps rising while the ring fills, so the first analysis comes as soon as 512
        // values are in. After that one runs every 128 values, about 10.7 ms at 12 kHz.
        if (++hopCount >= 128 && ringFill == 512)
        {
            hopCount = 0;
            analyse();
        }
    }
}

// Estimates the pitch from how little the frame differs from itself when shifted by each lag, in
// the manner of the YIN method. Frames that are too quiet or lack a clear period set detectedNote
// to -1.
void VoiceLab::analyse() noexcept
{
    std::copy(detectorRing.begin() + ringIndex, detectorRing.begin() + ringIndex + 512, detectorFrame.begin());
    const float* f = detectorFrame.data();
    double power = 0.0;
    for (int i = 0; i < 512; ++i)
        power += double(f[i]) * f[i];
    if (power / 512.0 < 1e-6)
    {
        detectedNote = -1.0f;
        return;
    }
    // At 12 kHz the lags run from 10 to 171. The cap of 255 keeps f[i + tau] inside the 512-sample
    // frame and d inside its 256 entries.
    const int maxLag = std::min(int(detectorRate / 70.0), 255);
    const int minLag = int(detectorRate / 1100.0);
    float* d = detectorDiff.data();
    d[0] = 1.0f;
    double sum = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        double diff = 0.0;
        for (int i = 0; i < 256; ++i)
        {
            const double e = double(f[i]) - f[i + tau];
            diff += e * e;
        }
        sum += diff;
        // Dividing by the mean difference over the lags so far keeps the small lags, which always
        // differ little, from looking like a period.
        d[tau] = sum == 0.0 ? 1.0f : float(diff * tau / sum);
    }
    int tau = -1;
    // The first lag under the threshold is taken, not the deepest dip, because twice the period
    // matches as well and would read an octave low. The loop further down then walks on to the
    // bottom of that dip.
    for (int t = std::max(minLag, 1); t <= maxLag; ++t)
        if (d[t] < 0.15f)
        {
            tau = t;
            break;
        }
    if (tau < 0)
    {
        detectedNote = -1.0f;
        return;
    }
    while (tau < maxLag && d[tau + 1] < d[tau])
        ++tau;
    double period = tau;
    if (tau >= 2 && tau < maxLag)
    {
        // Fits a parabola through the three points around the minimum for a fraction of a lag. At
        // a lag of 27, one whole sample is over half a semitone. A nearly flat dip has no usable
        // vertex and keeps the whole lag.
        const double den = double(d[tau - 1]) - 2.0 * d[tau] + d[tau + 1];
        if (std::abs(den) > 1e-9)
            period += (double(d[tau - 1]) - d[tau + 1]) / (2.0 * den);
    }
    detectedFreq = float(detectorRate / period);
    detectedNote = float(12.0 * std::log2(double(detectedFreq) / 440.0) + 69.0);
}

} // namespace virn
