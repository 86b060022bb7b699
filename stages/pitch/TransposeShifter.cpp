/*
 * Shifts a mono stream in place by reading a history ring at a speed equal to the pitch ratio.
 * process glides toward the requested semitones and gives processSample one ratio per sample; that
 * method writes the ring, lets detectOnset and scheduleSplices decide whether startGrain opens a
 * new read point, and sums the fading voices through readRing. Positions are absolute sample
 * counts folded by the ring masks, so sampleCounter is the shared clock and must advance once per
 * input sample, idle or not. prepare must run first, since it sizes the rings.
 */
#include "stages/pitch/TransposeShifter.h"

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/KaiserWindow.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

void TransposeShifter::prepare(double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // Indices wrap with a bit mask, so the length must be a power of two; the quarter-rate ring
    // covers the same stretch of time.
    const int ringLength = PowerOfTwoLine::lengthFor(int(0.12 * rate));
    ringMask = ringLength - 1;
    decimatedMask = ringLength / 4 - 1;
    history.assign(size_t(ringLength), 0.0f);
    decimated.assign(size_t(ringLength / 4), 0.0f);
    preEmphRing.assign(size_t(ringLength), 0.0f);
    residual.assign(size_t(ringLength), 0.0f);
    latencySamples = std::max(1, int(std::lround(settings.latencyMs * 0.001 * rate)));

    // The interpolator bank does not depend on the rate: built once.
    if (interpolator.empty())
    {
        interpolator.resize(size_t(numFilters) * numPhases * numTaps);
        const double i0Beta = KaiserWindow::besselI0(9.0);
        for (int k = 0; k < numFilters; ++k)
        {
            // Reading at ratio 2^(k/12) folds whatever lies above 0.5 / 2^(k/12) cycles per
            // sample, so filter k cuts below that. Less the 0.045 margin for the slope, k = 0 cuts
            // at 0.455 and k = 12 at 0.205.
            const double wc = 2.0 * pi * (std::min(0.5, 0.5 / std::pow(2.0, double(k) / 12.0)) - 0.045);
            for (int p = 0; p < numPhases; ++p)
            {
                double row[numTaps];
                double sum = 0.0;
                for (int j = 0; j < numTaps; ++j)
                {
                    // Phase p is a read point p/128 past tap 31. Phase 128, a full sample, lets
                    // readRing blend phase 127 with a following row.
                    const double x = double(j) - 31.0 - double(p) / 128.0;
                    const double arg = wc * x;
                    const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
                    row[j] = sinc * KaiserWindow::at(x, 32.5, 9.0, i0Beta);
                    sum += row[j];
                }
                float* out = interpolator.data() + (size_t(k) * numPhases + size_t(p)) * numTaps;
                for (int j = 0; j < numTaps; ++j)
                    out[j] = float(row[j] / sum);
            }
        }
    }

    corrWindow.resize(1024);
    for (int i = 0; i < 1024; ++i)
    {
        const double s = std::sin((double(i) + 0.5) * pi / 1024.0);
        corrWindow[size_t(i)] = float(s * s);
    }
    const size_t scratch = size_t(
        int((settings.maxLagMs + settings.latencyMs + settings.pad1Ms + settings.pad2Ms + 30.0) * 0.001 * rate) + 64);
    scratchRef.assign(scratch, 0.0f);
    scratchCand.assign(scratch, 0.0f);
    scratchWindow.assign(scratch, 0.0f);
    scratchStretch.assign(scratch, 0.0f);
    scratchSums.assign(scratch + 1, 0.0);

    dsp::designBilinearHighPass(onsetFilter, rate, 2500.0, dsp::butterworthQ);
    fastCoef = 1.0 - std::exp(-1.0 / (0.001 * rate));
    slowCoef = 1.0 - std::exp(-1.0 / (0.02 * rate));
    slowDelay.assign(size_t(std::max(1, int(std::lround(0.002 * rate)))), 0.0);

    prepareFormant();

    sampleCounter = 0;
    target = current = 0.0;
    active = false;
    mixRamp = 0.0f;
    currentVoice = -1;
    for (auto& v : voices)
        v = Voice {};
    serialCounter = 0;
    spliceCount = 0;
    z1 = z2 = 0.0f;
    onsetFilter.reset();
    fastEnergy = slowEnergy = 0.0;
    slowDelayIndex = 0;
    holdOff = 0;
    onsetPending = false;
    // Far in the past, so the first gap test passes and no attack limits the first jumps back.
    lastOnset = lastSplice = -1.0e12;
}

void TransposeShifter::feedHistory(float x) noexcept
{
    const uint64_t c = sampleCounter;
    history[size_t(c & uint64_t(ringMask))] = x;
    z1 += 0.3f * (x - z1);
    z2 += 0.3f * (z1 - z2);
    // Both low-passes run at the full rate and every fourth value is kept, so slot k holds their
    // output at sample 4k + 3.
    if ((c & 3u) == 3u)
        decimated[size_t((c / 4) & uint64_t(decimatedMask))] = z2;
    if (settings.formantOn)
        formantAnalyse(x, c);
    ++sampleCounter;
}

void TransposeShifter::process(float* x, int n, float semitones) noexcept
{
    target = std::clamp(double(std::lround(semitones)), -12.0, 12.0);
    // While idle the audio passes untouched, but history and the counter move on so that activate
    // finds real past samples. A request of 0.4 rounds to 0 and stays here.
    if (!active && target == 0.0 && std::abs(current) < 1e-6)
    {
        current = 0.0;
        // The band balance stopped with what played then: the next activation resets it.
        balance.engaged = false;
        for (int i = 0; i < n; ++i)
        {
            history[size_t(sampleCounter & uint64_t(ringMask))] = x[i];
            ++sampleCounter;
        }
        return;
    }
    if (!active)
        activate();

    const double a = 1.0 - std::exp(-1.0 / (std::max(0.1, settings.glideMs) * 0.001 * rate));
    for (int done = 0; done < n;)
    {
        // The powers are taken once per 16 samples; the ratio runs linearly between them and
        // reaches r1 at i = m, so chunks join without a step.
        const int m = std::min(16, n - done);
        const double previous = current;
        for (int i = 0; i < m; ++i)
            current += (target - current) * a;
        // The exponential glide would hang just short of its target, and the shutdown test below
        // needs exactly 0.
        if (std::abs(target - current) < 1e-5)
            current = target;
        const double r0 = std::pow(2.0, previous / 12.0), r1 = std::pow(2.0, current / 12.0);
        for (int i = 1; i <= m; ++i)
            processSample(x[done + i - 1], r0 + double(i) * (r1 - r0) / double(m));
        done += m;
    }

    if (target == 0.0 && current == 0.0 && mixRamp <= 0.0f)
    {
        active = false;
        for (auto& v : voices)
            v.active = false;
        currentVoice = -1;
    }
}

// The rings written while idle are taken up as they are: only the derived rings are rebuilt.
void TransposeShifter::activate() noexcept
{
    active = true;
    mixRamp = 0.0f;
    for (auto& v : voices)
        v.active = false;

    const uint64_t ringLength = uint64_t(ringMask) + 1;
    const uint64_t start = sampleCounter > ringLength ? sampleCounter - ringLength : 0;
    z1 = z2 = 0.0f;
    for (uint64_t c = start; c < sampleCounter; ++c)
    {
        const float x = history[size_t(c & uint64_t(ringMask))];
        z1 += 0.3f * (x - z1);
        z2 += 0.3f * (z1 - z2);
        if ((c & 3u) == 3u)
            decimated[size_t((c / 4) & uint64_t(decimatedMask))] = z2;
    }
    if (settings.formantOn)
        warmStartFormant();
    std::fill(std::begin(analysisState), std::end(analysisState), 0.0f);
    std::fill(std::begin(synthesisState), std::end(synthesisState), 0.0f);

    // The first voice starts at full level, because mixRamp starts at 0 and fades in the whole
    // shifted signal.
    auto& v = voices[0];
    v.active = true;
    v.position = double(sampleCounter) - double(latencySamples);
    v.fade = v.fadeTarget = 1.0f;
    v.fadeStep = 0.0f;
    v.score = 1.0f;
    v.filter = 0;
    v.serial = ++serialCounter;
    currentVoice = 0;
    holdOff = 0;
    onsetPending = false;
}

// Uses the higher of target and current, since a grain keeps its filter while the ratio glides:
// 3.2 rising to 7 gives 7, 3.2 falling to 0 gives 4. The 0.001 stops a value a hair above a whole
// semitone from rounding up.
int TransposeShifter::upFilter() const noexcept
{
    return std::clamp(int(std::ceil(std::max(target, current) - 0.001)), 1, numFilters - 1);
}

void TransposeShifter::processSample(float& io, double r) noexcept
{
    const float x = io;
    const uint64_t cu = sampleCounter;
    const double c = double(cu);

    history[size_t(cu & uint64_t(ringMask))] = x;
    z1 += 0.3f * (x - z1);
    z2 += 0.3f * (z1 - z2);
    if ((cu & 3u) == 3u)
        decimated[size_t((cu / 4) & uint64_t(decimatedMask))] = z2;

    if (settings.formantOn)
        formantAnalyse(x, cu);
    if (settings.onsetsOn)
        detectOnset(x, r, c);
    if (currentVoice >= 0 && std::abs(r - 1.0) > 1e-5)
        scheduleSplices(r, c);

    if (settings.formantOn)
        weight = std::clamp(weight + (r < 1.0 ? weightStep : -weightStep), 0.0f, 1.0f);
    const bool formant = formantRunning(r);

    float s = 0.0f, sr = 0.0f;
    float weights[numVoices];
    float scores[numVoices];
    uint64_t serials[numVoices];
    int numRead = 0;
    float weightSum = 0.0f;
    for (auto& v : voices)
    {
        if (!v.active)
            continue;
        if (v.fade < v.fadeTarget)
            v.fade = std::min(v.fadeTarget, v.fade + v.fadeStep);
        else if (v.fade > v.fadeTarget)
            v.fade = std::max(v.fadeTarget, v.fade - v.fadeStep);
        const float w = float(0.5 - 0.5 * std::cos(pi * double(v.fade)));
        // The filter reaches 32 samples past floor(q), so staying 33 behind keeps the newest tap
        // at or before c - 1, already written. Only the read is held back; position runs on.
        const double q = c - v.position < 33.0 ? c - 33.0 : v.position;
        s += w * readRing(history, q, v.filter);
        if (formant)
            sr += w * readRing(residual, q, v.filter);
        weights[numRead] = w;
        scores[numRead] = v.score;
        serials[numRead] = v.serial;
        weightSum += w;
        ++numRead;
        v.position += r;
        if (v.fadeTarget <= 0.0f && v.fade <= 0.0f)
            v.active = false;
    }

    // Correlated grains add by amplitude, uncorrelated ones by power.
    if (settings.normaliseOn && numRead >= 2)
    {
        // e is the expected power of the weighted sum. Two grains at weight 0.5 give e = 1 and
        // gain 1 when fully correlated, but e = 0.5 and gain 1.41 when uncorrelated, which fills
        // the dip of the crossfade.
        double e = 0.0;
        for (int i = 0; i < numRead; ++i)
        {
            e += double(weights[i]) * weights[i];
            for (int j = i + 1; j < numRead; ++j)
            {
                // The newer grain's score applies, as it was measured against the grain it
                // replaces; an onset grain carries 0.
                const float rho = serials[i] > serials[j] ? scores[i] : scores[j];
                e += 2.0 * double(weights[i]) * weights[j] * rho;
            }
        }
        const float g = float(double(weightSum) / std::sqrt(std::max(1e-6, e)));
        s *= g;
        sr *= g;
    }

    float shifted = s;
    if (formant)
        shifted = formantShift(x, s, sr, r, cu);
    else
        balance.engaged = false;

    const float step = float(1.0 / (0.012 * rate));
    const bool rising = target != 0.0 || current != 0.0;
    mixRamp = std::clamp(mixRamp + (rising ? step : -step), 0.0f, 1.0f);
    io = x + (shifted - x) * mixRamp;
    ++sampleCounter;
}

void TransposeShifter::detectOnset(float x, double r, double c) noexcept
{
    const double y = onsetFilter.process(double(x));
    fastEnergy += (y * y - fastEnergy) * fastCoef;
    slowEnergy += (y * y - slowEnergy) * slowCoef;
    // This slot holds the slow energy from about 2 ms ago, so an attack does not raise the level
    // it is compared with.
    const double delayed = slowDelay[size_t(slowDelayIndex)];
    slowDelay[size_t(slowDelayIndex)] = slowEnergy;
    slowDelayIndex = (slowDelayIndex + 1) % int(slowDelay.size());

    if (holdOff > 0)
    {
        --holdOff;
        return;
    }
    if (!(fastEnergy > settings.onsetRatio * delayed && fastEnergy > std::pow(10.0, settings.onsetFloorDb / 10.0)))
        return;
    holdOff = int(settings.onsetHoldMs * 0.001 * rate);
    if (std::abs(r - 1.0) <= 1e-4)
        return;
    const double p = c - settings.onsetPrerollMs * 0.001 * rate;
    const double xfade = settings.onsetXfadeMs * 0.001 * rate;
    // The fade should end just before the attack is due at the output, at p plus the latency. With
    // the defaults at 48 kHz it starts near c + 288 - 48 - 14.4 - 57.6 = c + 168.
    double t = std::floor(double(latencySamples) + p - 0.0003 * rate - xfade);
    // An upward voice outruns the input and may reach the attack sooner; the earliest arrival sets
    // the time, or the old grain would play the attack first.
    if (r > 1.0)
        for (const auto& v : voices)
            if (v.active && v.fadeTarget >= 1.0f)
                t = std::min(t, std::floor((p - 0.0003 * rate - v.position) / r + c - xfade));
    onsetPending = true;
    onsetPosition = p;
    onsetTime = std::max(c, t);
    lastOnset = p;
}

void TransposeShifter::scheduleSplices(double r, double c) noexcept
{
    const double a = voices[currentVoice].position;
    const double d = c - a;
    const double L = double(latencySamples);
    const double distance = std::abs(1.0 - r);
    const double ms = 0.001 * rate;

    if (onsetPending && c >= onsetTime)
    {
        onsetPending = false;
        // delta is the time left until the attack is due. Starting delta * r before it brings the
        // grain to onsetPosition after delta samples at a steady ratio.
        const double delta = L + onsetPosition - c;
        const double len = std::max(8.0, std::min(delta, settings.onsetXfadeMs * ms));
        startGrain(onsetPosition - delta * r, 0.0f, r > 1.0 ? upFilter() : 0, len);
        return;
    }

    const double minJump = settings.searchSpanMs * ms;
    const double gap = double(int(settings.spliceGapMs * ms));
    const double maxLag = settings.maxLagMs * ms;
    double score = 0.0;

    if (r < 1.0)
    {
        // Downward, the read point falls behind. g is its excess over the latency and also the
        // longest jump, so a new grain stays at least the latency behind.
        const double g = d - L;
        const double gMax = maxLag + L;
        bool attempt = false, forced = false;
        if (!onsetPending && g >= minJump + 8.0 && (c - lastSplice >= gap || d >= gMax))
        {
            lastSplice = c;
            // Forced before the lag limit, because the old grain drifts on while it fades. With
            // the defaults at 48 kHz this is g = 1728 / 1.35 = 1280, and a fade over that jump
            // adds at most 0.35 * 1280 = 448, reaching 1728.
            if (g >= maxLag / (1.0 + settings.xfadeFactor) || d >= gMax)
                attempt = forced = true;
            else
            {
                // A cheap probe of the lags that came into reach since the last try, plus 16 for
                // overlap. One octave down that is 0.5 * 96 + 16 = 64 samples at 48 kHz.
                const double lo = std::clamp(g - settings.spliceGapMs * ms * distance - 16.0, minJump, g);
                findSplice(a, +1, lo, g, g, score, true);
                attempt = score >= settings.candidateThreshold;
            }
        }
        else if (d >= gMax)
        {
            lastSplice = c;
            attempt = forced = true;
        }
        if (!attempt)
            return;
        const double jump = findSplice(a, +1, std::min(g, minJump), g, g, score, false);
        // An unforced splice waits for a later try if the score is low or the best lag sits at the
        // edge of the range.
        if (!forced && !(score >= settings.corrThreshold && spliceFound))
            return;
        // The old read point drifts by distance * len during the fade, aimed at 0.35 of the jump.
        // A jump of 400 one octave down gives 0.35 * 400 / 0.5 = 280 samples.
        const double len = std::max(1.0, std::clamp(settings.xfadeFactor * jump / distance, settings.minXfadeMs * ms,
                                                    settings.maxXfadeMs * ms));
        startGrain(a + jump, float(std::clamp(score, 0.0, 1.0)), 0, len);
        return;
    }

    const double lead = std::max(34.0, settings.leadMs * ms);
    // Upward, the read point closes in on the write point, so the fade of a long jump must fit
    // above lead. One octave up at 48 kHz that is 448 samples, and splicing may start at d = 448 +
    // 72 = 520.
    const double b = maxLag / (1.0 + settings.xfadeFactor) * settings.xfadeFactor / distance;
    if (!(d <= std::clamp(b, settings.minXfadeMs * ms, settings.maxXfadeMs * ms) * distance + lead) || onsetPending
        || c - lastSplice < double(int(settings.spliceGapMs * ms) / 4))
        return;
    lastSplice = c;
    // b0 is the longest jump back that stays after the last attack, so it is not played twice; b1
    // is the longest that keeps the lag within maxLag plus lead.
    const double b0 = a - (0.0002 * rate + lastOnset);
    const double b1 = maxLag + lead - d;
    // Waits for more room to jump back, unless about 1 ms of drift is left before the read point
    // reaches lead.
    if (!(std::min(b0, b1) >= std::min(settings.upRoomMs * ms, b1) || d <= std::max(32.0, ms) * distance + lead))
        return;
    const double back = (b0 < b1 && std::min(b0, b1) >= minJump + 8.0) ? b0 : b1;
    const double lo = std::min(back - 8.0, minJump);
    const double jump = findSplice(a, -1, lo, back, lo, score, false);
    // (d - 34) / distance is the time until the old grain is 34 samples from the write point; it
    // caps the fade, down to the minimum of 4.
    const double len = std::max(1.0, std::clamp(std::min((d - 34.0) / distance, settings.xfadeFactor * jump / distance),
                                                4.0, settings.maxXfadeMs * ms));
    startGrain(a - jump, float(std::clamp(score, 0.0, 1.0)), upFilter(), len);
}

// Each outgoing step is scaled by the voice's present fade, so voices at 0.4 and at 1 both reach 0
// after length samples. The 0.001 floor keeps the step above zero.
void TransposeShifter::startGrain(double position, float score, int filter, double length) noexcept
{
    const float len = float(std::max(1.0, length));
    for (auto& v : voices)
        if (v.active)
        {
            v.fadeTarget = 0.0f;
            v.fadeStep = std::max(0.001f, v.fade) / len;
        }
    int chosen = -1;
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (!voices[i].active)
            chosen = i;
    // With every voice busy, the one with the lowest fade is taken over, as cutting it off makes
    // the smallest jump.
    if (chosen < 0)
    {
        chosen = 0;
        for (int i = 1; i < numVoices; ++i)
            if (voices[i].fade < voices[chosen].fade)
                chosen = i;
    }
    auto& v = voices[chosen];
    v.active = true;
    v.position = position;
    v.fade = 0.0f;
    v.fadeTarget = 1.0f;
    v.fadeStep = 1.0f / len;
    v.score = score;
    v.filter = filter;
    v.serial = ++serialCounter;
    currentVoice = chosen;
    ++spliceCount;
}

// Convolves 64 ring samples with a row blended from two neighbouring phases. For q = 100.25, t is
// 32 and u is 0, so row 32 alone weights samples 69 to 132.
float TransposeShifter::readRing(const std::vector<float>& ring, double q, int filter) const noexcept
{
    const double fi = std::floor(q);
    const double t = (q - fi) * 128.0;
    const int p = std::min(int(t), 127);
    const float u = float(t - double(p));
    const float* row0 = interpolatorRow(filter, p);
    const float* row1 = row0 + numTaps;
    const int64_t base = int64_t(fi) - 31;
    float sum = 0.0f;
    for (int j = 0; j < numTaps; ++j)
        sum += ring[size_t((base + j) & int64_t(ringMask))] * (row0[j] + u * (row1[j] - row0[j]));
    return sum;
}

} // namespace virn
