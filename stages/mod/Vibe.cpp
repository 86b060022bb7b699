/*
 * Runs one channel in place through a lamp-and-photocell phaser. Each call turns the settings into
 * targets and time constants; then, for each sample, the LFO moves the lamp, the lamp moves four
 * cells, and the cells set the phase stages the audio passes through next. Mixing, resonances,
 * throb, gain and limiting follow. State runs on from call to call, and a negative value in a
 * glided field means it has no value yet and takes its target at once. prepare comes before the
 * first process, and deepTarget is read at the start of each call.
 */
#include "stages/mod/Vibe.h"

#include "dsp/amp/FastTanh.h"
#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr float twoPi = 6.28318530718f;

struct Cell
{
    // The light is multiplied by sensitivity, rMin and rMax bound the resistance, c joins the
    // shared capacitance in process, and a and b are stage gains that process pulls toward 1.
    float sensitivity, rMin, rMax, c, a, b;
};
constexpr Cell cells[4] = {
    { 0.92f, 12700.0f, 2790000.0f, 1.5e-8f, 1.01f, 1.11f },
    { 1.00f, 6860.0f, 2590000.0f, 2.2e-7f, 0.98f, 1.09f },
    { 0.97f, 7690.0f, 3320000.0f, 4.7e-10f, 0.97f, 1.10f },
    { 1.04f, 6220.0f, 4160000.0f, 4.7e-9f, 0.95f, 1.09f },
};

float levelCurve(float x) noexcept
{
    // Straight lines between five points, in dB: x = 0.45 lies halfway from 0.3 to 0.6 and gives
    // 0.85. The caller clamps x to 0..1.
    static const float xs[5] = { 0.0f, 0.3f, 0.6f, 0.8f, 1.0f };
    static const float ys[5] = { -0.8f, 0.0f, 1.7f, 1.7f, 1.3f };
    for (int k = 1; k < 5; ++k)
        if (x <= xs[k])
            return ys[k - 1] + (ys[k] - ys[k - 1]) * (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
    return ys[4];
}
} // namespace

float Vibe::volumeDb(float v) noexcept
{
    // v = 0.75 gives 0 dB, v = 0 gives -18 dB, and v = 1 gives 6 / 3 = 2 dB.
    const float db = 24.0f * v - 18.0f;
    return db > 0.0f ? db / 3.0f : db;
}

void Vibe::prepare(double rate) noexcept
{
    sampleRate = rate;
    reset();
}

void Vibe::reset() noexcept
{
    phase = 0.0;
    lamp = light = 0.0f;
    // Any negative start value will do here, because the knobs these fields follow do not go below
    // 0; process tests for it and skips the glide.
    speed = -1.0;
    deep = -1.0f;
    for (int k = 0; k < 4; ++k)
        cell[k] = stageState[k] = c0[k] = c1[k] = c2[k] = 0.0f;
    dcIn = dcOut = 0.0f;
    mode = volume = gain = throbAverage = -1.0f;
    inEnvelope = outEnvelope = 0.0f;
    norm = limiterGain = 1.0f;
    for (auto* b : { &peak1, &peak2, &peakFixed, &spring, &lowShelf })
    {
        b->setIdentity();
        b->reset();
    }
    smooth = 0.0f;
    brightnessSmoothed = -1.0f;
    feedback = 0.0f;
    levelMap = -1.0f;
    // Zero makes the next sample redesign the moving peaks, which were just set to identity.
    counter = 0;
    onset = 0.0f;
    previousBrightness = slowBrightness = -1.0f;
    deepIntensity = -1.0f;
}

void Vibe::process(float* samples, int n, const Settings& s) noexcept
{
    if (n <= 0)
        return;
    const float rate = static_cast<float>(sampleRate);
    // One-pole coefficient per sample: the follower covers about 63 % of a step in the given
    // number of seconds, at any sample rate.
    const auto follow = [rate](float seconds) { return 1.0f - std::exp(-1.0f / (seconds * rate)); };

    // Per call.
    const float xIn = s.expressionOn ? s.expression : s.speed;
    if (speed < 0.0)
        speed = xIn;
    const float kSpeed = follow(s.expressionOn ? 0.7f : 0.05f);
    const float deepT = std::clamp(deepTarget, 0.0f, 1.0f);
    if (deep < 0.0f)
        deep = deepT;
    // The lamp times and the LFO's split point use DEEP as the last call left it and hold for the
    // whole call, while deep itself glides per sample below.
    const float D = deep;
    const float kLampRise = follow(0.003f * (1.0f - 0.35f * D)), kLampFall = follow(0.0912f * (1.0f + 0.3f * D));
    const float kCellRise = follow(0.0025f * (1.0f - 0.5f * D));
    const float p0 = 0.34f - 0.05f * D;
    {
        const double f = std::min(380.0, 0.49 * sampleRate);
        const double A = 1.1220184543019633;
        // The matched design is tried only when 380 Hz is at least a 24th of the sample rate. At
        // 48 kHz that limit is 2000 Hz, so the bilinear design with the same 2 dB peak is used.
        if (!(sampleRate / 24.0 <= 380.0
              && designMatchedBiquad(peakFixed, sampleRate, MatchedKind::general, { 1.0, f * A / 0.7, f * f }, f,
                                     0.7854129180113743)))
            designBilinearPeaking(peakFixed, sampleRate, f, 0.7, 2.0);
    }
    const float I = std::clamp(s.intensity, 0.0f, 1.0f);
    const float u = 1.0f - I;
    const float v = 1.0f - std::pow(u, 1.8f);
    const float vp = 0.9f * std::pow(v, 0.6f) + 0.2f;
    // The swing stops growing at 0.8, and what vp has above that becomes cc1, which shortens the
    // cells' fall. At full intensity vp = 1.1, so r = 0.8, cc1 = 1 and the fall takes 0.55 of its
    // time.
    const float r = std::min(vp, 0.8f);
    const float cc1 = std::clamp((vp - 0.8f) / 0.3f, 0.0f, 1.0f);
    // DEEP scales its lamp drive, pulse, shelf and throb straight by it: taken per block it would
    // step the level at every block edge while the knob turns.
    const float cc2Target = std::clamp((I - 0.7f) / 0.3f, 0.0f, 1.0f);
    if (deepIntensity < 0.0f)
        deepIntensity = cc2Target;
    const float x = std::clamp(xIn, 0.0f, 1.0f);
    const float bump = (v - 0.47f) / 0.15f;
    const float Lm = std::min(1.2f * v + 0.45f, 1.0f) * levelCurve(x)
                     + 0.8f * std::exp(-bump * bump) * std::max(1.0f - std::abs(x - 0.35f) / 0.3f, 0.0f);
    const float levelMapTarget = std::pow(10.0f, Lm / 20.0f);
    if (levelMap < 0.0f)
        levelMap = levelMapTarget;
    const float volumeTarget = std::pow(10.0f, volumeDb(s.volume) / 20.0f);
    const float w = std::min(v, 0.508761942f);
    // The subtracted constant is the VIBRATO gain (-3.15 dB). It is added back where gainTarget is
    // formed, so m = 1 gives exactly the power computed here and m = 0 the constant alone.
    const float q = std::pow(10.0f, (2.33f * std::sqrt(w) + 2.5f * w - 0.28f) / 20.0f) - 0.695824921f;
    const float sp = -1.1f * std::clamp((0.35f - x) / 0.2f, 0.0f, 1.3f);
    const float modeTarget = s.vibrato ? 0.0f : 1.0f;
    if (mode < 0.0f)
        mode = modeTarget;
    if (volume < 0.0f)
        volume = volumeTarget;

    const float k15 = follow(0.015f), k4 = follow(0.004f), k3 = follow(0.003f), kHalf = follow(0.0005f);
    const float k12 = follow(1.2f), k15s = follow(1.5f), k90 = follow(0.09f);
    const float kNormFall = 4.0f * k12;
    const float kSmooth = 1.0f - std::exp(-twoPi * 6500.0f / rate);
    const float k8 = 1.0f - std::exp(-twoPi * 8.0f / rate);

    for (int i = 0; i < n; ++i)
    {
        speed += (xIn - speed) * double(kSpeed);
        deep += (deepT - deep) * k15;
        deepIntensity += (cc2Target - deepIntensity) * k15;
        const float cc2 = deepIntensity;

        // Speed is exponential: 0 gives 0.6 Hz, 0.35 about 1.6 Hz and 1 gives 9.6 Hz.
        phase += 0.6 * std::exp2(4.0 * speed) / sampleRate;
        phase -= std::floor(phase);
        const float ph = static_cast<float>(phase);
        // Squeezes the rising half of the wave into the first p0 of the cycle, so brightening is
        // quicker than dimming. With p0 = 0.34, ph = 0.17 maps to 0.25 and ph = 0.67 to 0.75.
        const float phi = ph < p0 ? 0.5f * ph / p0 : 0.5f + 0.5f * (ph - p0) / (1.0f - p0);
        const float wave = 0.96f * std::sin(twoPi * phi - 1.5707963f) + 0.04f * std::sin(2.0f * twoPi * phi);

        const float a = r + (0.06f + 0.08f * cc2) * deep;
        const float o = 0.15f - 0.04f * deep;
        // Cut at zero before squaring; otherwise a negative drive would light the lamp again at
        // the bottom of the sweep.
        const float drive = std::max(a * wave + o, 0.0f);
        const float lampTarget = 0.591715932f * drive * drive;
        lamp += (lampTarget - lamp) * (lamp < lampTarget ? kLampRise : kLampFall);
        light = std::pow(std::max(lamp, 0.0f), 1.6f);

        const float h = 0.5f - 0.25f * deep;
        const float Cc = (1.0f + 30.0f * h) * 1e-6f;
        for (int k = 0; k < 4; ++k)
        {
            const Cell& ce = cells[k];
            const float t = ce.sensitivity * light;
            if (t > cell[k])
                cell[k] += (t - cell[k]) * kCellRise;
            else
            {
                // The darker the cell, the slower it lets go: 55 ms from 0.25 upward, growing to
                // 247 ms near zero, before DEEP and cc1 shorten it. T depends on the cell, so its
                // coefficient is computed anew each sample.
                const float T = (0.055f + 0.192f * (1.0f - std::min(4.0f * cell[k], 1.0f))) * (1.0f - 0.3f * deep)
                                * (1.0f - 0.45f * cc1);
                cell[k] += (t - cell[k]) * follow(T);
            }
            // Resistance falls as a power of the cell's level and rests at rMin from about 0.45
            // upward. The 1e-6 floor keeps the negative power finite.
            const float R = std::clamp(0.35f * ce.rMin * std::pow(std::max(cell[k], 1e-6f), -1.3f), ce.rMin, ce.rMax);
            if (k == 1)
                brightness = 1.0f - std::log(R / ce.rMin) / std::log(ce.rMax / ce.rMin);
            const float Cs = ce.c * Cc / (ce.c + Cc);
            // The upper bound of 1.5 keeps the tangent below its pole at pi/2. Since g stays
            // positive, c2 lies strictly between -1 and 1 and the stage is stable.
            const float g = std::tan(std::clamp(1.0f / (2.0f * rate * (R + 47000.0f) * Cs), 1e-6f, 1.5f));
            const float rho = Cc / (ce.c + Cc), sigma = ce.c / (ce.c + Cc);
            const float A = ce.a + h * (1.0f - ce.a), B = ce.b + h * (1.0f - ce.b);
            const float uu = A * rho * g, ww = sigma * g;
            // First-order section whose gain runs from A * rho - B * sigma at DC to -B at Nyquist.
            // The sign change is the phase turn, and g moves the frequency where it happens.
            c0[k] = (uu - B * (1.0f + ww)) / (1.0f + g);
            c1[k] = (uu + B * (1.0f - ww)) / (1.0f + g);
            c2[k] = (g - 1.0f) / (g + 1.0f);
        }

        const float in = samples[i];
        const float ax = std::abs(in);
        inEnvelope += (ax - inEnvelope) * (ax > inEnvelope ? kHalf : k12);
        // Loud input is scaled down before the saturation and norm is multiplied back at the
        // output: an envelope of 0.7 gives 2. The floor of 1 keeps quiet input from being raised.
        const float normTarget = std::max(inEnvelope / 0.35f, 1.0f);
        norm += (normTarget - norm) * (normTarget > norm ? k3 : kNormFall);
        const float z = 1.6f * in / norm;
        // Seven or eight tanh a sample: the library's took two fifths of the effect's time.
        float y = z > 0.0f ? fastTanh(z) : fastTanh(0.85f * z) / 0.85f;
        y = y + 0.18f * (y * y - 0.3f * y * y * y);
        dcIn += (y - dcIn) * k8;
        const float d = y - dcIn;

        float st = d + (0.15f + 0.2f * deep) * feedback;
        for (int k = 0; k < 4; ++k)
        {
            const float out = c0[k] * st + stageState[k];
            stageState[k] = c1[k] * st - c2[k] * out;
            // The subtracted constant is tanh(0.6 * 0.12), so the bias bends the signal unevenly
            // yet silence stays near zero.
            st = (fastTanh(0.6f * (out + 0.12f)) - 0.0718758479f) / 0.6f;
        }
        const float W = st;
        feedback = fastTanh(W);

        mode += (modeTarget - mode) * k15;
        const float m = mode;
        float sig = W + m * ((d + W) * 0.5f - W);

        if (brightnessSmoothed < 0.0f)
            brightnessSmoothed = std::clamp(brightness, 0.0f, 1.0f);
        brightnessSmoothed += (std::clamp(brightness, 0.0f, 1.0f) - brightnessSmoothed) * k4;
        const float bb = brightnessSmoothed;
        const bool redesign = counter % 16 == 0;
        if (redesign)
        {
            designPeakingBiquad(peak1, sampleRate, 330.0 * std::pow(8.0 / 3.0, bb), 1.5, (0.6 * bb + 0.4) * 6.0);
            designPeakingBiquad(peak2, sampleRate, 850.0 * std::pow(2.11764717, bb), 2.0, (0.6 * bb + 0.4) * 3.0);
        }
        sig = peak2.processFloat(peak1.processFloat(sig));
        smooth += (sig - smooth) * kSmooth;
        sig = smooth * 1.08392692f * (0.870963573f + 0.129036427f * m);
        sig = peakFixed.processFloat(sig) * (1.02329302f - 0.0232930183f * m);

        levelMap += (levelMapTarget - levelMap) * k15;
        sig *= 1.0f + m * (levelMap - 1.0f);

        if (deep > 0.0f)
        {
            if (slowBrightness < 0.0f)
                slowBrightness = brightness;
            slowBrightness += (brightness - slowBrightness) * k15s;
            const float prev = previousBrightness < 0.0f ? brightness : previousBrightness;
            // Scaled to the change over 20 ms, so the onset does not depend on the sample rate: at
            // 48 kHz a step of 0.001 gives 0.96.
            const float rise = std::max(brightness - prev, 0.0f) * rate * 0.02f;
            previousBrightness = brightness;
            const float ot = std::min(rise, 1.0f);
            onset += (ot - onset) * (ot > onset ? k4 : k90);
            if (redesign)
            {
                designPeakingBiquad(spring, sampleRate,
                                    140.0 * std::pow(4.28571415, std::clamp(brightness, 0.0f, 1.0f)), 4.0,
                                    onset * deep * (4.5f + 3.0f * cc2));
                const double gDb =
                    std::clamp(2.0f * (brightness - slowBrightness), -1.0f, 1.0f) * deep * (5.0f + 3.0f * cc2);
                const double A = std::pow(10.0, gDb / 40.0);
                designCookbookLowShelf(lowShelf, sampleRate, std::min(160.0, 0.49 * sampleRate), A, shelfInvQ(A, 0.8));
            }
            sig = lowShelf.processFloat(spring.processFloat(sig));
        }
        else
            previousBrightness = brightness;
        ++counter;

        const float tt = std::min(2.0f * cell[1], 1.0f);
        if (throbAverage < 0.0f)
            throbAverage = tt;
        throbAverage += (tt - throbAverage) * k15s;
        // Only the distance from the slow average counts, so steady light leaves the level alone.
        // The floor of 0.2 stops a deep throb from muting or inverting the signal.
        sig *= std::max(1.0f + (0.83f + 0.35f * cc2 * deep) * (tt - throbAverage), 0.2f);

        dcOut += (sig - dcOut) * 0.25f * k8;

        volume += (volumeTarget - volume) * k15;
        const float gDeep = deep > 0.0f ? std::pow(10.0f, deep * (m * (-0.3f * sp - 2.3f) + sp - 0.7f) / 20.0f) : 1.0f;
        const float gainTarget = (0.695824921f + m * q) * gDeep;
        if (gain < 0.0f)
            gain = gainTarget;
        gain += (gainTarget - gain) * k15;

        sig = (fastTanh(0.35f * (1.25f * (sig - dcOut) + 0.1f)) - 0.0349857137f) / 0.35f * volume * gain / 1.6f * norm;

        const float as = std::abs(sig);
        outEnvelope += (as - outEnvelope) * (as > outEnvelope ? kHalf : k12);
        // An envelope of 1.42 asks for half gain. The gain drops within milliseconds and recovers
        // slowly; peaks that slip past it meet the knee below, which bends from 0.7 toward 0.98.
        const float gt = std::min(0.71f / std::max(outEnvelope, 1e-6f), 1.0f);
        limiterGain += (gt - limiterGain) * (gt < limiterGain ? k3 : kNormFall);
        sig *= limiterGain;
        if (std::abs(sig) > 0.7f)
            sig = std::copysign(0.7f + 0.28f * fastTanh((std::abs(sig) - 0.7f) / 0.28f), sig);

        const float outSample = 0.776247084f * sig;
        if (!std::isfinite(outSample))
        {
            samples[i] = 0.0f;
            reset();
            // The tests for an unset value of these six stand before the loop, so they are filled
            // in here; left at -1, they would glide up from there for the rest of the call. gain,
            // throbAverage and brightnessSmoothed are tested inside the loop.
            speed = xIn;
            deep = deepT;
            levelMap = levelMapTarget;
            mode = modeTarget;
            volume = volumeTarget;
            deepIntensity = cc2Target;
            continue;
        }
        samples[i] = outSample;
    }
    display.store(std::clamp(light, 0.0f, 1.0f), std::memory_order_relaxed);
}

} // namespace virn::dsp
