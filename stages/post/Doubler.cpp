/*
 * Widens a stereo pair by mixing in delayed copies of its mono sum whose delays drift slowly at
 * random. Doubler::process gathers the parameters into one settings struct, and render passes it
 * to the version in force, running both versions for 20 ms when the request changes. Version 2
 * exists as two engines, of which legacyFx picks one. All engines work in place and smooth their
 * settings per sample, so they must be prepared with the sample rate first. Both finish by
 * recombining mid and side under one common gain.
 */
#include "stages/post/Doubler.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double split = 160.0;
constexpr double butterworth = 0.70710678;

// Goes from 0 to 1 with no slope at either end, so a ramp shaped by it has no corners. It expects
// r within 0 .. 1.
float smoothstep(float r) noexcept { return (3.0f - 2.0f * r) * r * r; }
} // namespace

//==============================================================================
void DoublerV1::prepare(double sampleRate)
{
    rate = sampleRate;
    for (auto& l : lines)
        l.prepare(int(0.06 * rate) + 12);
    normaliser.prepare(rate);
    reset();
}

// Empties the audio history but keeps the smoothed settings and the drift values. Restarting
// inputRamp fades the input into the empty lines, so the taps do not later play a sudden step.
void DoublerV1::reset() noexcept
{
    for (auto& l : lines)
        l.clear();
    tap1Low = tap2High = tap2Previous = sideLow = 0;
    normaliser.reset();
    inputRamp = 0;
}

void DoublerV1::process(float* left, float* right, int n, const DoublerSettings& s) noexcept
{
    const float k30 = float(1.0 - std::exp(-1.0 / (0.03 * rate)));
    const float k350 = float(1.0 - std::exp(-1.0 / (0.35 * rate)));
    const float lp4500 = float(1.0 - std::exp(-2.0 * pi * 4500.0 / rate));
    const float hp180 = float(std::exp(-2.0 * pi * 180.0 / rate));
    const float lp150 = float(1.0 - std::exp(-2.0 * pi * 150.0 / rate));
    const long every = std::max(1L, long(0.12 * rate));
    const float ms = float(0.001 * rate);
    // A negative amount marks settings that have not been taken over yet; they are then copied
    // outright instead of gliding from the initial values.
    if (amount < 0)
    {
        amount = s.amount;
        spread = s.spreadMs;
        drift = s.driftMs;
        width = s.width;
    }
    for (int i = 0; i < n; ++i)
    {
        amount += (s.amount - amount) * k30;
        spread += (s.spreadMs - spread) * k30;
        drift += (s.driftMs - drift) * k30;
        width += (s.width - width) * k30;
        // New random targets are drawn every 0.12 s. The two 0.35 s smoothers in series below turn
        // these steps into a slow wander, without which the tap delays would jump and click.
        if (counter++ % every == 0)
            for (auto& v : r)
                v = random.draw();
        for (int k = 0; k < 2; ++k)
        {
            r1[k] += (r[k] - r1[k]) * k350;
            r2[k] += (r1[k] - r2[k]) * k350;
        }
        if (inputRamp < 1.0f)
            inputRamp = std::min(1.0f, inputRamp + float(1.0 / (0.01 * rate)));
        const float m = (left[i] + right[i]) * 0.5f * smoothstep(inputRamp);
        lines[0].push(m);
        lines[1].push(m);
        // The left tap sits at 0.62 of the spread and the right at the full spread, both 3 ms
        // later. With a spread of 14 and no drift they are at 11.68 and 17 ms.
        const float x1 = lines[0].read((1.6f * drift * r2[0] + 0.62f * spread + 3.0f) * ms);
        tap1Low += (x1 - tap1Low) * lp4500;
        const float x2 = lines[1].read((1.6f * drift * r2[1] + spread + 3.0f) * ms);
        // A one-pole high-pass at 180 Hz. Blending a fifth of the plain tap back in leaves some
        // low end in the right copy.
        tap2High = hp180 * tap2High + (x2 - tap2Previous);
        tap2Previous = x2;
        const float tap2 = 0.8f * tap2High + 0.2f * x2;
        // Holds the level roughly steady as the copies come in: an amount of 1 scales by 0.725,
        // and 0 leaves the input at unity.
        const float norm = 1.0f / std::sqrt(1.0f + 0.9f * amount * amount);
        const float L = norm * (left[i] + 0.95f * amount * tap1Low);
        const float R = norm * (right[i] + 0.95f * amount * tap2);
        const float M = (L + R) * 0.5f, S = (L - R) * 0.5f;
        // Taking the part below about 150 Hz out of the side signal keeps the bass in the centre.
        sideLow += (S - sideLow) * lp150;
        const float side = S - sideLow;
        const float g = normaliser.process(M, side, width, 1.2f, s.mono);
        left[i] = (M + width * side) * g;
        right[i] = (M - width * side) * g;
    }
    // Decaying filter states are set to zero once tiny, before they reach denormal values, which
    // can be slow to compute.
    for (float* v : { &tap1Low, &tap2High, &tap2Previous, &sideLow })
        if (std::fabs(*v) < 1e-20f)
            *v = 0;
    for (auto* sec : { &normaliser.midK[0], &normaliser.midK[1], &normaliser.sideK[0], &normaliser.sideK[1] })
        sec->tidy();
}

//==============================================================================
void DoublerV2::prepare(double sampleRate)
{
    // Each filter comes as a pair in series: two Butterworth sections at 160 Hz make a
    // fourth-order Linkwitz-Riley slope, whose low and high halves add up to a flat magnitude.
    rate = sampleRate;
    line.prepare(int(0.05 * rate) + 8);
    for (int k = 0; k < 2; ++k)
    {
        sideHp[k].highPass(rate, split, butterworth);
        dryLp[k].lowPass(rate, split, butterworth);
        tap1Hp[k].highPass(rate, split, butterworth);
        tap2Hp[k].highPass(rate, split, butterworth);
        centreHp[k].highPass(rate, split, butterworth);
        midLp[k].lowPass(rate, split, butterworth);
        midHp[k].highPass(rate, split, butterworth);
    }
    normaliser.prepare(rate);
    reset();
    // Only prepare asks for the settings to be taken over at once. After a plain reset they go on
    // gliding from where they were.
    firstBlock = true;
}

void DoublerV2::reset() noexcept
{
    line.clear();
    tapLow[0] = tapLow[1] = 0;
    energyA = energyB = 0;
    balance = 1;
    inputRamp = 0;
    age = 0;
    outputRamp = 0;
    for (auto* group : { sideHp, dryLp, tap1Hp, tap2Hp, centreHp, midLp, midHp })
        for (int k = 0; k < 2; ++k)
            group[k].clear();
    normaliser.reset();
}

// The curve u * exp(1 - u) peaks at 1 when u is 1. Outside legacy a spread of 20 gives x = 8 and
// so the peak of 1 dB; in legacy the peak is 3.2 dB at a spread of 15.
float DoublerV2::spreadGainFor(float spreadMs) const noexcept
{
    if (legacy)
    {
        const float u = std::max(spreadMs, 0.0f) / 15.0f;
        return std::pow(10.0f, std::min(3.5f, 3.2f * u * std::exp(1.0f - u)) / 20.0f);
    }
    const float x = std::max(0.4f * std::max(spreadMs, 0.5f), 3.5f), u = x / 8.0f;
    return std::pow(10.0f, std::min(1.2f, u * std::exp(1.0f - u)) / 20.0f);
}

void DoublerV2::process(float* left, float* right, int n, const DoublerSettings& s) noexcept
{
    const float k30 = float(1.0 - std::exp(-1.0 / (0.03 * rate)));
    const float k450 = float(1.0 - std::exp(-1.0 / (0.45 * rate)));
    const float k300 = float(1.0 - std::exp(-1.0 / (0.3 * rate)));
    const float tapK = float(1.0 - std::exp(-2.0 * pi * 1200.0 / rate));
    const float ms = float(0.001 * rate);
    const long every0 = std::max(1L, long(1.55 * rate)), every1 = std::max(1L, long(1.85 * rate));
    const float wideTarget = s.wide ? 1.0f : 0.0f;
    const float sgTarget = spreadGainFor(s.spread2Ms);
    if (firstBlock)
    {
        centre = s.centre;
        spread = s.spread2Ms;
        drift = s.driftMs;
        width = s.width;
        wide = wideTarget;
        spreadGain = sgTarget;
        normaliser.D = s.mono ? 1.0f : 0.0f;
        firstBlock = false;
    }
    for (int i = 0; i < n; ++i)
    {
        centre += (s.centre - centre) * k30;
        spread += (s.spread2Ms - spread) * k30;
        drift += (s.driftMs - drift) * k30;
        width += (s.width - width) * k30;
        wide += (wideTarget - wide) * k30;
        // An exponential glide only creeps up on its target. Snapping at the end lets the tests on
        // wide below skip the branch that is no longer heard.
        if (std::fabs(wide - wideTarget) < 1e-4f)
            wide = wideTarget;
        spreadGain += (sgTarget - spreadGain) * k30;

        const float m = (left[i] + right[i]) * 0.5f;
        if (inputRamp < 1.0f)
        {
            inputRamp = std::min(1.0f, inputRamp + float(1.0 / (0.01 * rate)));
            line.push(m * smoothstep(inputRamp));
        }
        else
            line.push(m);
        // The count stops at 2^30 so that it cannot overflow a 32-bit long in a long session.
        if (age < (1L << 30))
            ++age;

        // The two drift values are redrawn at different intervals, 1.55 and 1.85 s, so the taps
        // seldom change direction together.
        if (counter0++ % every0 == 0)
            r0 = random.draw();
        if (counter1++ % every1 == 0)
            r1 = random.draw();
        r0a += (r0 - r0a) * k450;
        r0s += (r0a - r0s) * k450;
        r1a += (r1 - r1a) * k450;
        r1s += (r1a - r1s) * k450;

        const float c2 = centre * 0.5f;
        float A = 0, B = 0;
        // Once wide has reached 1 this part is skipped, and its filters and energy estimates stand
        // still until wide falls again.
        if (wide < 1.0f)
        {
            const float sp = std::max(spread, 0.5f);
            float d1, d2;
            if (legacy)
            {
                d1 = (1.0f + 0.6f * r0s) * drift;
                d2 = std::max(0.0f, drift * r1s + spread);
            }
            else
            {
                // The lower limits keep the first tap at least 7 ms back and the base gap between
                // the taps at 3.5 ms or more. A spread of 12 without drift gives 7 and 11.8 ms.
                d1 = std::max(0.55f * sp, 7.0f) + (1.0f + 0.6f * r0s) * drift;
                d2 = d1 + std::max(0.4f * sp, 3.5f) + drift * r1s;
            }
            const float x1 = line.read(d1 * ms), x2 = line.read(d2 * ms);
            tapLow[0] += (x1 - tapLow[0]) * tapK;
            tapLow[1] += (x2 - tapLow[1]) * tapK;
            const float y1 = tapLow[0], y2 = tapLow[1];
            // Each tap is split at about 1200 Hz and the halves weighted in opposite directions:
            // the first tap is a little fuller, the second a little brighter, so they differ in
            // tone as well as in time.
            const float tap1 = legacy ? 1.06f * y1 + 0.89f * (x1 - y1) : 1.03f * y1 + 0.95f * (x1 - y1);
            const float tap2 = legacy ? 0.94f * y2 + 1.12f * (x2 - y2) : 0.97f * y2 + 1.05f * (x2 - y2);

            // The part of the mono sum below the split goes equally to both sides, while the taps
            // and the centre signal carry only what lies above it. The lows thus escape the comb
            // filtering of the delays.
            const float dry = dryLp[1].run(dryLp[0].run(m));
            const float centred = centreHp[1].run(centreHp[0].run(m));
            A = (1.0f - c2) * tap2Hp[1].run(tap2Hp[0].run(tap2)) + c2 * centred;
            B = (1.0f - c2) * tap1Hp[1].run(tap1Hp[0].run(tap1)) + c2 * centred;

            // Energy is measured only once the line has filled past the longer tap, plus 12 ms for
            // the filters. With d2 at 11.8 ms that is about 1142 samples at 48 kHz.
            const double warmUp = (d2 + 12.0) * 0.001 * rate;
            if (double(age) > warmUp)
            {
                const double a = double(age) - warmUp;
                // At first 1/a makes the estimate close to a plain running average, so it is
                // usable early; after 0.3 s it becomes an exponential average of that length.
                const double k = a < 0.3 * rate ? std::max(1.0 / a, double(k300)) : double(k300);
                energyB += k * ((dry + B) * (dry + B) - energyB);
                energyA += k * ((dry + A) * (dry + A) - energyA);
                if (energyA > 1e-9 && energyB > 1e-9)
                {
                    // The correction is limited to about 2 dB either way, so a ratio of 2 counts
                    // as 1.26, and it moves slowly enough not to be heard as pumping. When either
                    // side is nearly silent the last balance is held.
                    const float ratio = std::clamp(float(std::sqrt(energyA / energyB)), 0.79f, 1.26f);
                    balance += (ratio - balance) * 0.0005f;
                }
            }
            A *= spreadGain / balance;
            B *= balance;

            // Switching the cross mix glides over about 30 ms, and the ends are snapped because
            // the glide would not quite reach them.
            crossMix += ((crossMixFlag ? 1.0f : 0.0f) - crossMix) * k30;
            if (crossMixFlag && crossMix > 0.9999f)
                crossMix = 1.0f;
            if (!crossMixFlag && crossMix < 0.0001f)
                crossMix = 0.0f;
            const float g = crossMix;
            // Each side takes a share of the other with opposite signs. The factor 0.8944272 is 1
            // / sqrt(1 + 0.25), which keeps the power for unrelated taps of equal level. Both
            // results are formed before A and B are overwritten, as each needs the other's old
            // value.
            const float A2 = A + g * ((B - 0.5f * A) * 0.8944272f - A);
            const float B2 = B + g * ((B + 0.5f * A) * 0.8944272f - B);
            A = dry + A2;
            B = dry + B2;
        }
        // Blends towards a second layout with fixed short delays, where one side lags the other by
        // 1 ms in legacy and 1.2 ms otherwise. At wide = 1 the result is exactly this layout,
        // since A and B then start from zero.
        if (wide > 0.0f)
        {
            if (legacy)
            {
                const float t = line.read(1.0 * ms);
                A += wide * (c2 * m + (1.0f - c2) * 1.1614f * t - A);
                B += wide * (m - B);
            }
            else
            {
                const float t1 = line.read(1.2 * ms), t2 = line.read(2.4 * ms);
                A += wide * (c2 * t1 + (1.0f - c2) * 1.0965f * t2 - A);
                B += wide * (t1 - B);
            }
        }

        const float M = (A + B) * 0.5f;
        float Mlow = midLp[1].run(midLp[0].run(M));
        const float Mhigh = midHp[1].run(midHp[0].run(M));
        // The side is B minus A and is added on the left, so B ends up on the left and A on the
        // right. High-passing it leaves everything below the split in mono.
        const float S = sideHp[1].run(sideHp[0].run((B - A) * 0.5f));
        const float gain = normaliser.process(Mhigh, S, width, 1.0f, s.mono);
        // The trim goes from 1.053 at wide 0 to 1 at wide 1, and the low band's gain from 1.122 to
        // 1. After a reset the trim eases in over 0.25 s.
        float w = 1.0531306f - 0.053130627f * wide;
        if (outputRamp < 1.0f)
        {
            outputRamp = std::min(1.0f, outputRamp + float(1.0 / (0.25 * rate)));
            w = 1.0f + (w - 1.0f) * smoothstep(outputRamp);
        }
        Mlow *= 1.1220185f - 0.12201846f * wide;
        left[i] = (Mhigh + width * S) * gain * w + Mlow;
        right[i] = (Mhigh - width * S) * gain * w + Mlow;
    }
    for (auto* group : { sideHp, dryLp, tap1Hp, tap2Hp, centreHp, midLp, midHp })
        for (int k = 0; k < 2; ++k)
            group[k].tidy();
    for (auto& v : tapLow)
        if (std::fabs(v) < 1e-20f)
            v = 0;
    if (energyA <= 1e-30)
        energyA = 0;
    if (energyB <= 1e-30)
        energyB = 0;
}

//==============================================================================
Doubler::Doubler(const ParamResolver& r)
{
    amt = resolveParam(r, "dbAmt");
    spread = resolveParam(r, "dbSpread");
    drift = resolveParam(r, "dbDrift");
    width = resolveParam(r, "dbWidth");
    centre = resolveParam(r, "dbCenter");
    spread2 = resolveParam(r, "dbSpr2");
    wide = resolveParam(r, "dbWide");
    stereo = resolveParam(r, "stereo");
}

void Doubler::prepare(double sampleRate, int maxSubBlock)
{
    classic.prepare(sampleRate);
    modern.prepare(sampleRate);
    modernLegacy.prepare(sampleRate);
    for (auto& s : scratch)
        s.assign(size_t(std::max(1, maxSubBlock)), 0.0f);
    crossfadeRemaining = crossfadeTotal = 0;
    // Any request other than 1 counts as version 2. Here and in clear the requested version is
    // taken directly, as there is no earlier sound to fade from.
    activeVersion = requestedVersion.load() == 1 ? 1 : 2;
}

void Doubler::resetVersion(int version) noexcept
{
    if (version == 1)
        classic.reset();
    else
    {
        modern.reset();
        modernLegacy.reset();
    }
}

void Doubler::clear()
{
    classic.reset();
    modern.reset();
    modernLegacy.reset();
    activeVersion = requestedVersion.load(std::memory_order_relaxed) == 1 ? 1 : 2;
    crossfadeRemaining = crossfadeTotal = 0;
}

void Doubler::runVersion(int version, float* left, float* right, int n, const DoublerSettings& s) noexcept
{
    if (version == 1)
        classic.process(left, right, n, s);
    else
    {
        auto& engine = legacyFx ? modernLegacy : modern;
        engine.crossMixFlag = crossMixWanted.load(std::memory_order_relaxed);
        engine.process(left, right, n, s);
    }
}

void Doubler::render(float* left, float* right, int n, const DoublerSettings& s) noexcept
{
    const int requested = requestedVersion.load(std::memory_order_relaxed) == 1 ? 1 : 2;
    // A request that arrives during a crossfade waits until the fade is over. Otherwise
    // resetVersion would empty an engine that is still being heard.
    if (requested != activeVersion && crossfadeRemaining <= 0)
    {
        resetVersion(requested);
        const int length = int(0.02 * classic.rate);
        // The length is at least one, so the division by crossfadeTotal below is never by zero. At
        // 48 kHz it is 960 samples.
        crossfadeTotal = crossfadeRemaining = length < 2 ? 1 : length;
        activeVersion = requested;
    }
    // A block longer than the scratch buffers cannot hold a second copy of the input, so the
    // active version then runs alone.
    if (crossfadeRemaining <= 0 || n > int(scratch[0].size()))
    {
        runVersion(activeVersion, left, right, n, s);
        return;
    }
    // The engines overwrite their input, so the outgoing version gets its own copy, taken before
    // the incoming one runs.
    std::copy(left, left + n, scratch[0].data());
    std::copy(right, right + n, scratch[1].data());
    runVersion(activeVersion == 2 ? 1 : 2, scratch[0].data(), scratch[1].data(), n, s);
    runVersion(activeVersion, left, right, n, s);
    for (int i = 0; i < n; ++i)
    {
        float t = 1.0f;
        if (crossfadeRemaining > 0)
        {
            // The first sample of the fade has t = 0 and is wholly the outgoing version. Samples
            // after the fade has run out keep t = 1, so one block may contain the end of the fade.
            t = 1.0f - float(crossfadeRemaining) / float(crossfadeTotal);
            --crossfadeRemaining;
        }
        const float k = smoothstep(t);
        left[i] = scratch[0][size_t(i)] + (left[i] - scratch[0][size_t(i)]) * k;
        right[i] = scratch[1][size_t(i)] + (right[i] - scratch[1][size_t(i)]) * k;
    }
}

void Doubler::process(ChainBlock& block)
{
    if (block.numWork < 2)
        return; // stereo only
    DoublerSettings s;
    // A parameter missing from the set falls back to a fixed value instead of reading as zero.
    s.amount = amt.exists ? amt.get() : 0.5f;
    s.spreadMs = spread.exists ? spread.get() : 14.0f;
    s.driftMs = drift.exists ? drift.get() : 0.4f;
    s.width = (width.exists ? width.get() : 100.0f) * 0.01f;
    s.centre = centre.get() * 0.01f;
    s.spread2Ms = spread2.exists ? spread2.get() : 12.0f;
    s.wide = wide.on();
    // Mono needs the stereo parameter to be present and off; without it the output stays stereo.
    s.mono = stereo.exists && !stereo.on();
    render(block.work[0], block.work[1], block.numSamples, s);
}

} // namespace virn
