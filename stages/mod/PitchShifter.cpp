/*
 * Shifts pitch with one of two engines that read a short history of the input: two crossfading
 * delay heads, or overlapping grains spliced where the waveform matches. process stores each
 * sample, feeds a decimated record from which detectPeriod refreshes the period both engines size
 * their jumps by, and watches for attacks that restart a downward shift close to the newest
 * sample. The wet signal fades in while the ratio is off unity, and a change of engine while
 * sounding is crossfaded. prepare must come first, since reset uses the delays it sets.
 */
#include "stages/mod/PitchShifter.h"

#include "dsp/delay/CubicDelayRead.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace virn::dsp
{

float PitchShifter::intervalSemitones(int interval) noexcept
{
    // Index 7 is not in the table and yields 0 here; process computes that interval itself.
    static const float table[7] = { 12.0f, 24.0f, -12.0f, -24.0f, 7.0f, 5.0f, -7.0f };
    return interval >= 0 && interval < 7 ? table[interval] : 0.0f;
}

void PitchShifter::prepare(double sampleRate) noexcept
{
    grainRate = rate = sampleRate;
    std::fill(std::begin(grainBuffer), std::end(grainBuffer), 0.0f);
    grainWrite = 0;
    for (auto& g : grains)
        g = Grain {};
    currentGrain = -1;
    sinc.build();
    // At 48 kHz the heads work between 48 and 192 samples of delay, a first window of 144.
    minDelay = 0.001 * rate;
    maxDelay = 0.004 * rate;
    searchBase = static_cast<int>(0.004 * rate);
    correlationLength = static_cast<int>(0.006 * rate);
    // Near 12 kHz at any device rate, the detector's lag range (70 Hz to 1 kHz) takes in the low
    // strings at 96 and 192 kHz as at 48 kHz.
    decimation = std::max(4, static_cast<int>(std::lround(rate / 12000.0)));
    // The attack detector's filters keep their 48 kHz times (4 ms leak, 0.4 ms and 14 ms
    // followers) at every rate: per-sample constants made the followers so quick at 96 and
    // 192 kHz that a held low note read as a new attack every time the hold ran out.
    const double per48k = 48000.0 / rate;
    transientLeak = static_cast<float>(std::pow(0.995, per48k));
    transientFast = static_cast<float>(1.0 - std::pow(0.95, per48k));
    transientSlow = static_cast<float>(1.0 - std::pow(0.9985, per48k));
    // Has to come last: reset takes the window and search lengths from the values set above.
    reset();
}

void PitchShifter::reset() noexcept
{
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    ringWrite = 0;
    period = grainPeriod = 0.0;
    windowLength = maxDelay - minDelay;
    searchLength = searchBase;
    engineActive = false;
    // The grain buffer is not wiped here; this flag makes startGrainEngine wipe it before its next
    // use.
    grainHistoryLive = false;
    handover = 0.0f;
    std::fill(std::begin(decimated), std::end(decimated), 0.0f);
    decimatedCount = decimatorPhase = 0;
    decimatorSum = 0.0f;
    transient = Transient {};
    // Negative marks: the next process call takes the treadle and harmony values without a glide.
    treadle = harmony = -1.0f;
}

float PitchShifter::readWindowedSinc(double position) const noexcept
{
    // Takes an absolute buffer position, unlike ringCubic, which takes a delay behind the write
    // index.
    return sinc.read(grainBuffer, grainMask, position);
}

float PitchShifter::ringCubic(double delay) const noexcept { return readCubic(ring, ringMask, ringWrite, delay); }

// Finds how far a new grain should jump from position e so that its waveform lines up with the old
// one. b is the longest jump allowed, c the period estimate (0 when unknown) and d the direction,
// 1 for later and -1 for earlier samples. It searches coarsely, then around the winner, then
// between samples.
double PitchShifter::findSpliceLag(double e, double b, double c, int d) const noexcept
{
    const double R = grainRate;
    const int n = static_cast<int>(std::floor(b));
    // The shortest jump is at least half of b, 1.5 ms and 0.8 periods, and lies no further below b
    // than 1.25 periods or 15 ms, whichever is larger. That bounds the cost and still covers a
    // full period.
    const int lo = std::max(static_cast<int>(std::max({ 0.5 * b, 0.0015 * R, 0.8 * c })),
                            n - static_cast<int>(std::max(1.25 * c, 0.015 * R)));
    if (lo + 2 >= n)
        return std::max(n, 1);
    // Compares two periods, held between 4 and 20 ms, or 10 ms when no usable period is known.
    const int m = static_cast<int>(c >= 8.0 ? std::min(0.02 * R, std::max(0.004 * R, 2.0 * c)) : 0.01 * R);
    const int ref = static_cast<int>(std::floor(e));
    const auto rho = [&](int j, int stride) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int k = 0; k < m; k += stride)
        {
            const double x0 = grainBuffer[(ref - k) & grainMask];
            const double x1 = grainBuffer[(ref - k + d * j) & grainMask];
            ab += x0 * x1;
            aa += x0 * x0;
            bb += x1 * x1;
        }
        // Normalised, so loudness does not sway the choice; the small constant makes silence score
        // 0 instead of dividing by zero.
        return ab / std::sqrt(aa * bb + 1e-18);
    };
    int best = n;
    double bestScore = -1e30;
    for (int j = n; j >= lo; j -= 2)
    {
        // A slight bias settles near ties between multiples of the period. With lo = 100 and n =
        // 200, a forward jump of 200 gains 0.02 and one of 100 gains nothing; backwards it is the
        // reverse.
        const double t = 0.02 * (j - lo) / (n - lo);
        const double score = rho(j, 2) + (d > 0 ? t : 0.02 - t);
        if (score > bestScore)
        {
            bestScore = score;
            best = j;
        }
    }
    int fine = best;
    double fineScore = -1e30;
    // Every lag within two of the coarse winner is scored again on all samples and without the
    // bias.
    for (int j = std::max(best - 2, lo); j <= std::min(best + 2, n); ++j)
    {
        const double score = rho(j, 1);
        if (score > fineScore)
        {
            fineScore = score;
            fine = j;
        }
    }
    double result = fine;
    if (lo < fine && fine < n)
    {
        const double rm = rho(fine - 1, 1), rp = rho(fine + 1, 1);
        // Parabola through three scores; g is negative at a true peak. Scores 0.90, 0.98 and 0.94
        // give g = -0.12 and a shift of +0.17 sample towards the better neighbour.
        const double g = rm - 2.0 * fineScore + rp;
        if (g < -1e-12)
            result += std::clamp(0.5 * (rm - rp) / g, -0.5, 0.5);
    }
    // The fraction must not carry the jump past b, which for a forward jump keeps the new grain
    // behind the write index.
    return std::min(b, result);
}

// Compares the newest 256 decimated samples with themselves at lags up to 172 and takes the lag
// where the difference dips. Silence or an unclear result leaves the previous period in place.
void PitchShifter::detectPeriod() noexcept
{
    const auto at = [this](int back) { return decimated[(decimatedCount - 1 - back) & 1023]; };
    double energy = 0.0;
    for (int k = 0; k < 256; ++k)
        energy += double(at(k)) * at(k);
    if (energy < 1e-7)
        return;
    constexpr int maxLag = 172;
    double normalised[maxLag + 1] {};
    double running = 0.0, smallest = 1e30;
    int lag = -1;
    double previous = 1.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        double d = 0.0;
        for (int k = 0; k < 256; ++k)
        {
            const double diff = double(at(k)) - at(k + tau);
            d += diff * diff;
        }
        running += d;
        // Dividing by the running mean of the differences so far starts the curve at 1 and stops
        // very short lags from winning. That is why the loop begins at 1 although candidates begin
        // at 12.
        const double dn = tau * d / std::max(running, 1e-12);
        normalised[tau] = dn;
        if (tau >= 12)
        {
            if (dn < smallest)
            {
                smallest = dn;
                lag = tau;
            }
            // The curve has just turned up below 0.15, so the lag before was the bottom of the
            // first clear dip. Stopping here avoids settling on a multiple of the period.
            if (dn < 0.15 && tau != 12 && tau != maxLag && dn > previous)
            {
                lag = tau - 1;
                smallest = previous;
                break;
            }
        }
        previous = dn;
    }
    // Without a clear dip the smallest value still counts, provided it is under 0.4.
    if (lag <= 0 || smallest >= 0.4)
        return;
    // A lag of 100 with a decimation of 4 is 400 samples, 120 Hz at 48 kHz.
    period = double(decimation) * lag;
    // For the grains the dip is placed between two detector samples: a whole number of them is
    // up to half a step off the true period, which splices a whole number of periods long turn
    // into a flat note (-1 OCT of the open high E sat 20 cents flat, DIVE 60).
    double refined = lag;
    // Both neighbours are filled in even after the early break, since lag + 1 is the lag that
    // ended the loop.
    if (lag > 12 && lag < maxLag)
    {
        const double a = normalised[lag - 1], b = normalised[lag], c = normalised[lag + 1];
        const double curve = a - 2.0 * b + c;
        if (curve > 1e-12)
            refined += std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
    }
    grainPeriod = double(decimation) * refined;
}

// Produces one sample from up to four grains. The current grain drifts relative to the write index
// because it moves r samples per input sample; when it gets too near or too far, a new one starts
// a matched distance away while the old one fades out.
float PitchShifter::grainSample(float x, double r, bool onset) noexcept
{
    // Stored before the index moves on, because a grain close to the write index may read this
    // very sample below.
    grainBuffer[grainWrite] = x;
    const double R = grainRate;
    const double gap = std::max(0.0006 * R, 14.0);
    // The smallest whole number of periods that reaches 6 ms: at 48 kHz a period of 100 samples
    // gives 300. Without a period it is 6 ms flat.
    const double P = grainPeriod >= 8.0 ? std::ceil(0.006 * R / grainPeriod) * grainPeriod : 0.006 * R;
    // Samples by which a grain drifts from the write index per input sample, 0.5 for an octave
    // down. The floor keeps the fade lengths finite near unity.
    const double a = std::max(std::abs(1.0 - r), 0.0001);
    const double fade = 0.0015 * R;
    const bool onsetDown = onset && r < 1.0;
    const int dir = r > 1.0 ? 1 : -1;

    const auto takeSlot = [this]() {
        for (int k = 0; k < 4; ++k)
            if (!grains[k].active)
                return k;
        // With all four busy, the quietest grain gives way, which disturbs the sum least.
        int slot = 0;
        for (int k = 1; k < 4; ++k)
            if (grains[k].gain < grains[slot].gain)
                slot = k;
        return slot;
    };
    const auto start = [&](double position, double length) {
        const int slot = takeSlot();
        grains[slot] = Grain { position, 0.0f, 1.0f, static_cast<float>(1.0 / std::max(length, 1.0)), true };
        currentGrain = slot;
    };

    // Start afresh on the first sample, on a change of direction, or on an attack while shifting
    // down. In the last case the grain has fallen behind, and jumping to the front lets the attack
    // through without that lag.
    if (currentGrain < 0 || onsetDown || dir != direction)
    {
        if (currentGrain >= 0)
            for (auto& g : grains)
                if (g.active)
                {
                    g.target = 0.0f;
                    g.step = static_cast<float>(1.0 / std::max(fade, 1.0));
                }
        const double L = onsetDown ? fade : 0.75 * P / a;
        direction = dir;
        // An upward grain gains on the write index and needs room ahead of it; a downward one
        // falls back and can start right at the gap.
        const double lag = gap + (r > 1.0 ? 1.75 * P : 0.0);
        start(grainWrite - lag, L);
        onsetSplice = onsetDown && r <= 1.0;
    }
    else
    {
        auto& cur = grains[currentGrain];
        const double dist = grainWrite - cur.position;
        if (r > 1.0 && dist <= 0.75 * P + gap)
        {
            const double j = findSpliceLag(cur.position, P, grainPeriod, -1);
            // The old grain has dist - gap samples of room and uses up a of them per sample, so
            // the fade ends before it reaches the gap. With r = 2, P = 300, a gap of 28.8 and dist
            // = 253.8, that is 225 samples.
            const double L = std::max(std::min(0.75 * j, dist - gap) / a, 1.0);
            cur.target = 0.0f;
            cur.step = static_cast<float>(1.0 / L);
            start(cur.position - j, L);
        }
        else if (r < 1.0)
        {
            // A few samples past the whole number of periods, so that the splice search can
            // reach the true period multiple instead of stopping just short of it at its bound
            // (each splice a sample short leaves the note a few cents flat).
            const double threshold = (onsetSplice ? std::max(0.012 * R, P + gap) : P + gap) + 3.0;
            if (dist >= threshold)
            {
                // The bound dist - gap lets the new grain land no nearer than the gap. At r = 0.5
                // a jump of 300 fades over 450 samples, while the next splice is about 600 samples
                // away.
                const double j = findSpliceLag(cur.position, dist - gap, grainPeriod, 1);
                const double L = std::max(0.75 * j / a, 0.0015 * R);
                cur.target = 0.0f;
                cur.step = static_cast<float>(1.0 / L);
                start(cur.position + j, L);
                onsetSplice = false;
            }
        }
    }

    float w = 0.0f;
    for (auto& g : grains)
    {
        if (!g.active)
            continue;
        g.gain = g.gain < g.target ? std::min(g.target, g.gain + g.step) : std::max(g.target, g.gain - g.step);
        // Raised cosines of g and 1 - g add up to one, so two grains crossfading at the same step
        // keep the level of a matched waveform.
        const float weight = 0.5f - 0.5f * std::cos(3.14159265359f * g.gain);
        // Nearer than 13 samples the newest input stands in for the interpolated read.
        const float sample = grainWrite - g.position >= 13.0 ? readWindowedSinc(g.position) : grainBuffer[grainWrite];
        w += weight * sample;
        g.position += r;
        if (g.target == 0.0f && g.gain <= 0.0f)
            g.active = false;
    }
    writeGrainHistory(x);
    return w;
}

void PitchShifter::writeGrainHistory(float x) noexcept
{
    grainBuffer[grainWrite] = x;
    // Grain positions follow the write index, which wraps: keep both in one frame.
    grainWrite = (grainWrite + 1) & grainMask;
    if (grainWrite == 0)
        for (auto& g : grains)
            g.position -= grainSize;
}

void PitchShifter::startGrainEngine() noexcept
{
    // A history kept while the two heads played lets the grains pick up the ringing note at once.
    if (!grainHistoryLive)
        std::fill(std::begin(grainBuffer), std::end(grainBuffer), 0.0f);
    for (auto& g : grains)
        g = Grain {};
    currentGrain = -1;
}

void PitchShifter::startTwoHeadEngine(double r) noexcept
{
    // The heads start half a window apart, the first at weight zero and the second at full weight,
    // so there is sound at once. Delay grows when shifting down and shrinks when shifting up,
    // hence the different starting ends.
    heads[0] = { r < 1.0 ? minDelay : maxDelay, 0.0 };
    heads[1] = { 0.5 * (minDelay + maxDelay), 0.5 };
}

float PitchShifter::twoHeadSample(double r, bool onset) noexcept
{
    const double step = 1.0 - r;
    // The phase completes one window when the delay has moved by windowLength: 144 samples at r =
    // 0.5 take 288 samples.
    const double increment = std::abs(step) / windowLength;
    float sum = 0.0f, weights = 0.0f;
    // Both heads move before either restarts, so that a restart matches the other head where it
    // now reads, not where it read a sample ago.
    for (auto& head : heads)
    {
        head.delay += step;
        head.phase += increment;
    }
    for (int h = 0; h < 2; ++h)
    {
        Head& head = heads[h];
        // A head restarts when its window is over or its delay gets too short. On an attack in a
        // downward shift just the first head jumps to the front, and the other carries on.
        if (head.phase >= 1.0 || head.delay < 0.5 * minDelay || (h == 0 && onset && r < 1.0))
        {
            // The window covers 1.5 periods, between 3 and 12 ms. The search spans 1.05 periods,
            // between 2 and 6 ms, so that a matching point falls inside it unless the cap cuts it
            // short.
            windowLength = std::min(std::max(maxDelay - minDelay, 1.5 * period), 0.012 * rate);
            searchLength = std::min(std::max(0.5 * searchBase, 1.05 * period), 0.006 * rate);
            const double base = r > 1.0 ? minDelay + windowLength : minDelay;
            const double other = heads[1 - h].delay;
            double bestDelay = base, bestValue = -2.0;
            for (double cand = base; cand <= base + searchLength; cand += 2.0)
            {
                double ab = 0.0, aa = 0.0, bb = 0.0;
                for (int k = 0; k < correlationLength; k += 3)
                {
                    const double x0 = ringCubic(cand + k), x1 = ringCubic(other + k);
                    ab += x0 * x1;
                    aa += x0 * x0;
                    bb += x1 * x1;
                }
                // Near silence all candidates score 0, and the first one, at base, is kept.
                const double value = aa * bb > 1e-14 ? ab / std::sqrt(aa * bb) : 0.0;
                if (value > bestValue)
                {
                    bestValue = value;
                    bestDelay = cand;
                }
            }
            head.delay = bestDelay;
            head.phase = 0.0;
        }
        const float weight = static_cast<float>(std::sin(3.14159265358979 * std::clamp(head.phase, 0.0, 1.0)));
        sum += weight * ringCubic(std::min(head.delay, ringSize - 4.0));
        weights += weight;
    }
    // Two sine weights half a cycle apart add up to between 1 and 1.41; dividing by the sum
    // removes that ripple.
    return weights > 0.001f ? sum / weights : 0.0f;
}

void PitchShifter::process(float* samples, int n, int interval, float treadleArg, bool harmonyOn) noexcept
{
    if (n <= 0)
        return;
    if (mode != 0)
    {
        // Mode 1 follows the pressed switch, other nonzero modes the latch. The ramp moves once
        // per block: a rise of 100 ms at 48 kHz adds 0.1 per 480 samples, and the treadle glide
        // below smooths those steps.
        const bool engaged = mode == 1 ? pressed : latched;
        if (engaged)
            treadleRamp = std::min(1.0f, treadleRamp + static_cast<float>(n / (std::max(riseMs, 1.0f) * 0.001 * rate)));
        else
            treadleRamp = std::max(0.0f, treadleRamp - static_cast<float>(n / (std::max(fallMs, 1.0f) * 0.001 * rate)));
        treadleArg *= treadleRamp;
    }
    const float harmonyTarget = harmonyOn ? 1.0f : 0.0f;
    if (treadle < 0.0f)
    {
        treadle = treadleArg;
        harmony = harmonyTarget;
    }
    const float kTreadle = static_cast<float>(1.0 - std::exp(-1.0 / (0.012 * rate)));
    const float kHarmony = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * rate)));
    // The grains serve just the downward intervals -12, -24 and -7, and only at revision 0;
    // everything else goes to the two heads.
    const bool grainEngine = revision == 0 && (interval == 2 || interval == 3 || interval == 6);
    const float toe = intervalSemitones(interval);
    const float fadeStep = static_cast<float>(1.0 / (0.02 * rate));

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        treadle += (treadleArg - treadle) * kTreadle;
        harmony += (harmonyTarget - harmony) * kHarmony;
        float s = treadle * toe;
        // A detune of up to a quarter semitone: full treadle gives 0.25, and at or below 0.002
        // there is no shift.
        if (interval == 7)
            s = treadle > 0.002f ? 0.2f * treadle + 0.05f : 0.0f;
        const double r = std::exp2(s / 12.0);

        ring[ringWrite] = x;
        ringWrite = (ringWrite + 1) & ringMask;

        decimatorSum += x;
        if (++decimatorPhase == decimation)
        {
            // Averaging the group before keeping one value damps content the slower rate cannot
            // carry.
            decimated[decimatedCount & 1023] = decimatorSum / static_cast<float>(decimation);
            ++decimatedCount;
            decimatorSum = 0.0f;
            decimatorPhase = 0;
            // Once per 1024 decimated values, about 85 ms at 48 kHz, so the record is full
            // whenever it is analysed.
            if ((decimatedCount & 1023) == 0)
                detectPeriod();
        }

        auto& t = transient;
        t.highPass = transientLeak * t.highPass + (x - t.previousInput);
        t.previousInput = x;
        t.fast += (std::abs(t.highPass) - t.fast) * transientFast;
        t.slow += (std::abs(t.highPass) - t.slow) * transientSlow;
        bool onset = false;
        // An attack is the fast follower at over three times the slow one and above a small floor.
        // The 60 ms hold keeps one pick from counting twice.
        if (t.hold <= 0 && t.fast > 0.001f && t.fast > 3.0f * t.slow)
        {
            onset = true;
            t.hold = static_cast<int>(0.06 * rate);
        }
        else if (t.hold > 0)
            --t.hold;

        const bool shifting = std::abs(r - 1.0) > 0.0001;
        float w = x;
        // After the ratio returns to unity the engine keeps running until its fade-out has ended.
        if (shifting || wetFade > 0.0f)
        {
            if (engineActive && grainEngine != grainEngineRunning)
            {
                // A new interval on the other engine while the note rings: start that engine on
                // the live history and let the one being left play out under a crossfade.
                handover = 1.0f;
                // The ratio of the sample before, so that the engine being left finishes at its
                // own interval.
                handoverRatio = lastRatio;
                engineActive = false;
            }
            if (!engineActive)
            {
                if (grainEngine)
                    startGrainEngine();
                else
                    startTwoHeadEngine(r);
                grainEngineRunning = grainEngine;
                engineActive = true;
            }
            w = grainEngine ? grainSample(x, r, onset) : twoHeadSample(r, onset);
            // During a handover one of the two calls is grainSample, which stores x and advances
            // the history itself. A separate write is needed just when the two heads run alone; a
            // second one would put the sample in twice.
            if (handover > 0.0f)
            {
                const double q = handoverRatio;
                const float leaving = grainEngine ? twoHeadSample(q, onset) : grainSample(x, q, onset);
                const float share = 0.5f - 0.5f * std::cos(3.14159265359f * handover);
                w += (leaving - w) * share;
                handover = std::max(0.0f, handover - fadeStep);
            }
            else if (!grainEngine)
                writeGrainHistory(x);
            grainHistoryLive = true;
        }
        lastRatio = r;
        wetFade = std::clamp(wetFade + (shifting ? fadeStep : -fadeStep), 0.0f, 1.0f);
        // Once fully dry, nothing writes the grain history, so it is marked stale and the next
        // shift starts its engine anew.
        if (wetFade <= 0.0f)
        {
            engineActive = false;
            grainHistoryLive = false;
            handover = 0.0f;
        }
        float out = x + (w - x) * wetFade;
        // At full harmony and full wet this is (x + w) / 1.5; scaling by wetFade keeps the dry
        // signal from being doubled while no shift sounds.
        if (harmonyOn || harmony > 0.0f)
            out = (wetFade * harmony * x + out) / (1.0f + 0.5f * harmony * wetFade);
        samples[i] = out;
    }
}

} // namespace virn::dsp
