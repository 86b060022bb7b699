#include "TrainingSignal.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{
namespace
{

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// A 32-bit PCG step: fixed, portable, and good enough for signal material.
class Random
{
public:
    explicit Random(std::uint32_t seed) : state(0x853c49e6748fea9bULL ^ (static_cast<std::uint64_t>(seed) << 1))
    {
        next();
    }

    std::uint32_t next()
    {
        const std::uint64_t old = state;
        state = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto shifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (shifted >> rot) | (shifted << ((32u - rot) & 31u));
    }
    double uniform() { return next() * (1.0 / 4294967296.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int pick(int n) { return static_cast<int>(uniform() * n) % n; }

private:
    std::uint64_t state;
};

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// A plucked string: a Karplus-Strong loop with a fractional-delay tuning all-pass, a pick
// position comb on the excitation, and a damping that palm muting raises.
void pluck(std::vector<double>& out, std::size_t start, double freq, double peak, double seconds, double brightness,
           bool muted, Random& rnd)
{
    const double period = rate / freq;
    const int n = std::max(2, static_cast<int>(std::floor(period - 0.5)));
    const double frac = period - 0.5 - n;
    const double ap = (1.0 - frac) / (1.0 + frac);
    std::vector<double> line(static_cast<std::size_t>(n));
    const double pickPos = rnd.range(0.08, 0.3);
    const int comb = std::max(1, static_cast<int>(pickPos * n));
    for (int i = 0; i < n; ++i)
        line[static_cast<std::size_t>(i)] = rnd.range(-1.0, 1.0);
    for (int i = n - 1; i >= comb; --i)
        line[static_cast<std::size_t>(i)] -= line[static_cast<std::size_t>(i - comb)];
    // Smooth the burst by the brightness of the attack.
    for (int pass = 0; pass < static_cast<int>((1.0 - brightness) * 6.0); ++pass)
        for (int i = 1; i < n; ++i)
            line[static_cast<std::size_t>(i)] =
                0.5 * (line[static_cast<std::size_t>(i)] + line[static_cast<std::size_t>(i - 1)]);
    double mean = 0.0;
    for (double v : line)
        mean += v;
    mean /= n;
    double mx = 1e-9;
    for (double& v : line)
    {
        v -= mean;
        mx = std::max(mx, std::abs(v));
    }
    for (double& v : line)
        v /= mx;
    const double loss = muted ? 0.9 : 0.996 - 0.002 * std::min(1.0, freq / 1000.0);
    const double blend = muted ? 0.2 : 0.5;
    const std::size_t len = static_cast<std::size_t>(seconds * rate);
    double apState = 0.0, prev = 0.0;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < len && start + i < out.size(); ++i)
    {
        const double x = line[pos];
        const double next = line[(pos + 1) % line.size()];
        double y = loss * ((1.0 - blend) * x + blend * next);
        const double t = ap * (y - apState) + prev;
        prev = y;
        apState = t;
        y = t;
        line[pos] = y;
        pos = (pos + 1) % line.size();
        const double fade = std::min(1.0, (len - i) / (0.01 * rate));
        out[start + i] += peak * x * fade;
    }
}

const int guitarScale[] = { 40, 43, 45, 47, 50, 52, 55, 57, 59, 62, 64, 67, 69, 71, 74, 76, 79, 81 };
const int bassScale[] = { 28, 31, 33, 35, 38, 40, 43, 45, 47, 50, 52, 55 };

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

void phrase(std::vector<double>& out, std::size_t start, std::size_t length, Random& rnd, bool bass, double levelDb)
{
    std::size_t t = start;
    const std::size_t end = std::min(out.size(), start + length);
    while (t < end)
    {
        const double kind = rnd.uniform();
        const double peak = dbToGain(levelDb + rnd.range(-8.0, 3.0));
        if (bass)
        {
            const int note = bassScale[rnd.pick(12)];
            const double dur = rnd.range(0.12, 0.9);
            pluck(out, t, midiHz(note), peak, dur + 0.05, rnd.range(0.2, 0.8), kind < 0.15, rnd);
            if (kind > 0.85)
                pluck(out, t, midiHz(note + 12), peak * 0.6, dur, 0.6, false, rnd);
            t += static_cast<std::size_t>(dur * rate);
        }
        else if (kind < 0.45)
        {
            const int note = guitarScale[rnd.pick(18)];
            const double dur = rnd.range(0.1, 0.7);
            pluck(out, t, midiHz(note), peak, dur + 0.1, rnd.range(0.3, 1.0), false, rnd);
            t += static_cast<std::size_t>(dur * rate);
        }
        else if (kind < 0.75)
        {
            // A strummed chord: root, fifth, octave and a third or fourth, a few ms apart.
            const int root = guitarScale[rnd.pick(8)];
            const int shape[] = { 0, 7, 12, rnd.uniform() < 0.5 ? 16 : 15, 19 };
            const double dur = rnd.range(0.4, 1.6);
            const bool down = rnd.uniform() < 0.6;
            for (int s = 0; s < 5; ++s)
            {
                const int k = down ? s : 4 - s;
                pluck(out, t + static_cast<std::size_t>(s * rnd.range(0.004, 0.015) * rate), midiHz(root + shape[k]),
                      peak * 0.55, dur, rnd.range(0.3, 0.9), false, rnd);
            }
            t += static_cast<std::size_t>(dur * rate);
        }
        else
        {
            // Palm-muted chugs on a low root, eighths or sixteenths.
            const int root = guitarScale[rnd.pick(4)];
            const int count = 4 + rnd.pick(8);
            const double step = rnd.uniform() < 0.5 ? 0.125 : 0.0625;
            for (int c = 0; c < count; ++c)
            {
                pluck(out, t, midiHz(root), peak, step * 0.95, 0.5, true, rnd);
                pluck(out, t + 96, midiHz(root + 7), peak * 0.7, step * 0.95, 0.5, true, rnd);
                t += static_cast<std::size_t>(step * rate);
            }
        }
        if (rnd.uniform() < 0.1)
            t += static_cast<std::size_t>(rnd.range(0.05, 0.4) * rate);
    }
}

// A note whose pitch moves after the pick: a slide between two frets or a bend and its release.
// The string is plucked at the first pitch and read back at a rate that follows the pitch ratio,
// which keeps the attack where the pick was and moves the partials together, as a fretted glide does.
void glide(std::vector<double>& out, std::size_t start, double freq, double toSemitones, double moveStart,
           double moveSeconds, double holdSeconds, double release, double vibrato, double peak, double seconds,
           double brightness, Random& rnd)
{
    const double maxRatio = std::pow(2.0, (std::max(0.0, toSemitones) + vibrato) / 12.0);
    const double vibratoHz = rnd.range(4.5, 6.5);
    std::vector<double> dry(static_cast<std::size_t>((seconds * maxRatio + 0.05) * rate) + 4, 0.0);
    pluck(dry, 0, freq, peak, seconds * maxRatio + 0.05, brightness, false, rnd);
    double pos = 0.0;
    const std::size_t len = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < len && start + i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // The move eases in and out; a bend may come back down after its hold.
        double amount = 0.0;
        if (t > moveStart)
            amount = 0.5 - 0.5 * std::cos(pi * std::min(1.0, (t - moveStart) / moveSeconds));
        const double back = moveStart + moveSeconds + holdSeconds;
        if (release > 0.0 && t > back)
            amount *= 1.0 - (0.5 - 0.5 * std::cos(pi * std::min(1.0, (t - back) / release)));
        // Vibrato on the held pitch, fading in as the hand settles.
        const double held = t - (moveStart + moveSeconds);
        const double wobble = held > 0.0 && (release <= 0.0 || t < back)
                                  ? vibrato * std::min(1.0, held / 0.2) * std::sin(2.0 * pi * vibratoHz * held)
                                  : 0.0;
        const auto k = static_cast<std::size_t>(pos);
        if (k + 1 >= dry.size())
            break;
        const double f = pos - static_cast<double>(k);
        out[start + i] += (1.0 - f) * dry[k] + f * dry[k + 1];
        pos += std::pow(2.0, (toSemitones * amount + wobble) / 12.0);
    }
}

// The thump of a thumb slap or a finger pop on a bass: a short bright click before the string.
void click(std::vector<double>& out, std::size_t start, double peak, Random& rnd)
{
    double lp = 0.0;
    const std::size_t len = static_cast<std::size_t>(0.004 * rate);
    for (std::size_t i = 0; i < len && start + i < out.size(); ++i)
    {
        lp = 0.5 * lp + 0.5 * rnd.range(-1.0, 1.0);
        out[start + i] += peak * lp * (1.0 - static_cast<double>(i) / len);
    }
}

// Playing as guitarists and bassists play it, beyond the even phrases above: soft and hard
// picking a phrase apart, palm mutes at every strength, chords left to ring out, slides, bends
// with vibrato, single notes decaying into silence; for a bass, fingerstyle, slap and pops,
// picked and muted notes. `level` is the phrase's hard-pick peak.
void playing(std::vector<double>& out, std::size_t start, std::size_t length, Random& rnd, bool bass, double levelDb)
{
    std::size_t t = start;
    const std::size_t end = std::min(out.size(), start + length);
    const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    while (t < end)
    {
        const double kind = rnd.uniform();
        // Dynamics from a ghost note to a dig-in, each gesture at its own strength.
        const double touch = rnd.uniform();
        const double peak = dbToGain(levelDb - 34.0 * (1.0 - touch) * (1.0 - touch) + rnd.range(-2.0, 2.0));
        const double bright = 0.15 + 0.85 * touch;
        if (bass)
        {
            const int note = bassScale[rnd.pick(12)];
            if (kind < 0.35)
            {
                // Fingerstyle: round attacks, notes held or left to decay.
                const double dur = rnd.range(0.2, 2.5);
                pluck(out, t, midiHz(note), peak, dur + 0.05, 0.1 + 0.3 * touch, false, rnd);
                t += at(dur);
            }
            else if (kind < 0.55)
            {
                // Slap and pop: a thumb on the low string, a pop an octave up, ghosted mutes between.
                const int hits = 2 + rnd.pick(6);
                for (int h = 0; h < hits; ++h)
                {
                    const bool pop = rnd.uniform() < 0.35;
                    const double p = peak * (pop ? 1.2 : 1.0);
                    click(out, t, p * 0.8, rnd);
                    pluck(out, t, midiHz(note + (pop ? 12 : 0)), p, rnd.range(0.08, 0.3), 1.0, rnd.uniform() < 0.2,
                          rnd);
                    t += at(rnd.uniform() < 0.5 ? 0.125 : 0.1875);
                }
            }
            else if (kind < 0.7)
            {
                const double dur = rnd.range(0.4, 1.5);
                glide(out, t, midiHz(note), rnd.uniform() < 0.5 ? 2.0 : rnd.range(3.0, 7.0), rnd.range(0.05, 0.3),
                      rnd.range(0.08, 0.3), dur, 0.0, 0.0, peak, dur + 0.5, bright, rnd);
                t += at(dur + 0.4);
            }
            else
            {
                // Picked eighths, some palm-muted.
                const bool muted = rnd.uniform() < 0.5;
                const int count = 4 + rnd.pick(8);
                for (int c = 0; c < count; ++c)
                {
                    pluck(out, t, midiHz(note + (rnd.uniform() < 0.2 ? 7 : 0)), peak * rnd.range(0.7, 1.0), 0.24,
                          0.6 + 0.4 * touch, muted, rnd);
                    t += at(0.125);
                }
            }
        }
        else if (kind < 0.25)
        {
            // Single notes, some left to ring out for seconds.
            const int note = guitarScale[rnd.pick(18)];
            const double dur = rnd.uniform() < 0.3 ? rnd.range(2.0, 4.5) : rnd.range(0.12, 0.8);
            pluck(out, t, midiHz(note), peak, dur + 0.05, bright, false, rnd);
            t += at(dur);
        }
        else if (kind < 0.45)
        {
            // A chord strummed at the gesture's strength, down or up, often left to decay.
            const int root = guitarScale[rnd.pick(8)];
            const int shape[] = { 0, 7, 12, rnd.uniform() < 0.5 ? 16 : 15, 19, 24 };
            const int strings = 3 + rnd.pick(4);
            const double dur = rnd.uniform() < 0.4 ? rnd.range(2.5, 5.0) : rnd.range(0.25, 1.2);
            const bool down = rnd.uniform() < 0.6;
            const double spread = rnd.range(0.003, 0.03);
            for (int s = 0; s < strings; ++s)
            {
                const int k = down ? s : strings - 1 - s;
                pluck(out, t + at(s * spread), midiHz(root + shape[k]), peak * 0.5, dur, bright, false, rnd);
            }
            t += at(dur);
        }
        else if (kind < 0.65)
        {
            // Palm mutes from a whisper to a full chug, with accents and open notes between.
            const int root = guitarScale[rnd.pick(4)];
            const int count = 4 + rnd.pick(12);
            const double step = rnd.uniform() < 0.5 ? 0.125 : 0.0625;
            for (int c = 0; c < count; ++c)
            {
                const bool open = rnd.uniform() < 0.15;
                const double p = peak * (rnd.uniform() < 0.25 ? 1.0 : rnd.range(0.3, 0.8));
                pluck(out, t, midiHz(root), p, open ? step * 3.0 : step * 0.95, 0.3 + 0.6 * touch, !open, rnd);
                if (rnd.uniform() < 0.6)
                    pluck(out, t + 96, midiHz(root + 7), p * 0.7, step * 0.95, 0.4 + 0.5 * touch, !open, rnd);
                t += at(step);
            }
        }
        else if (kind < 0.8)
        {
            // A slide up or down to another fret.
            const int note = guitarScale[2 + rnd.pick(14)];
            const double dur = rnd.range(0.4, 1.4);
            const double by = (rnd.uniform() < 0.5 ? -1.0 : 1.0) * static_cast<double>(2 + rnd.pick(6));
            glide(out, t, midiHz(note), by, rnd.range(0.03, 0.2), rnd.range(0.05, 0.25), dur, 0.0, 0.0, peak, dur + 0.3,
                  bright, rnd);
            t += at(dur + 0.2);
        }
        else
        {
            // A bend of a half, whole or step and a half, held with vibrato or released.
            const int note = guitarScale[8 + rnd.pick(10)];
            const double by = rnd.uniform() < 0.5 ? 2.0 : (rnd.uniform() < 0.5 ? 1.0 : 3.0);
            const double hold = rnd.range(0.2, 1.2);
            const double release = rnd.uniform() < 0.5 ? rnd.range(0.1, 0.3) : 0.0;
            const double seconds = 0.1 + 0.15 + hold + release + 0.3;
            const double vibrato = release > 0.0 ? 0.0 : rnd.range(0.15, 0.5);
            glide(out, t, midiHz(note), by, rnd.range(0.05, 0.15), rnd.range(0.08, 0.2), hold, release, vibrato, peak,
                  seconds, bright, rnd);
            t += at(seconds - 0.2);
        }
        // Rests: a breath, or a pause long enough for the amp to settle.
        if (rnd.uniform() < 0.25)
            t += at(rnd.uniform() < 0.7 ? rnd.range(0.05, 0.5) : rnd.range(0.8, 2.0));
    }
}

void sweep(std::vector<double>& out, std::size_t start, std::size_t length, double peak, double f0, double f1)
{
    const double dur = static_cast<double>(length) / rate;
    const double k = std::log(f1 / f0);
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double phase = 2.0 * pi * f0 * dur / k * (std::exp(t / dur * k) - 1.0);
        const double fade = std::min({ 1.0, t / 0.01, (dur - t) / 0.01 });
        out[start + i] += peak * fade * std::sin(phase);
    }
}

void noiseBurst(std::vector<double>& out, std::size_t start, std::size_t length, double peak, Random& rnd)
{
    // Pinkish noise: a few one-pole layers summed.
    double a = 0.0, b = 0.0, c = 0.0;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double w = rnd.range(-1.0, 1.0);
        a = 0.997 * a + 0.03 * w;
        b = 0.96 * b + 0.1 * w;
        c = 0.6 * c + 0.3 * w;
        const double t = static_cast<double>(i) / rate;
        const double fade = std::min({ 1.0, t / 0.005, (static_cast<double>(length - i)) / (0.005 * rate) });
        out[start + i] += peak * fade * (a + b + c + 0.1 * w);
    }
}

std::vector<float> finish(const std::vector<double>& x)
{
    std::vector<float> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<float>(std::clamp(x[i], -0.98, 0.98));
    return out;
}

} // namespace

std::vector<float> trainingSignal(double seconds, std::uint32_t seed, bool bass)
{
    Random rnd(seed);
    std::vector<double> x(static_cast<std::size_t>(seconds * rate), 0.0);
    const std::size_t total = x.size();
    std::size_t t = static_cast<std::size_t>(0.25 * rate);
    const double levels[] = { -30.0, -20.0, -12.0, -6.0 };
    int round = 0;
    while (t < total)
    {
        const double level = levels[round % 4];
        const std::size_t sw = static_cast<std::size_t>(1.5 * rate);
        sweep(x, t, sw, dbToGain(level), bass ? 30.0 : 60.0, 12000.0);
        t += sw + static_cast<std::size_t>(0.1 * rate);
        const std::size_t nb = static_cast<std::size_t>(0.6 * rate);
        noiseBurst(x, t, nb, dbToGain(level - 6.0 + 4.0 * rnd.uniform()), rnd);
        t += nb + static_cast<std::size_t>(0.1 * rate);
        const std::size_t ph = static_cast<std::size_t>(7.0 * rate);
        phrase(x, t, ph, rnd, bass, -12.0 + 6.0 * rnd.uniform());
        t += ph + static_cast<std::size_t>(0.2 * rate);
        ++round;
    }
    return finish(x);
}

std::vector<float> checkPhrase(double seconds, std::uint32_t seed, bool bass)
{
    Random rnd(seed ^ 0x5eedc0deu);
    std::vector<double> x(static_cast<std::size_t>(seconds * rate), 0.0);
    phrase(x, static_cast<std::size_t>(0.1 * rate), x.size(), rnd, bass, -10.0);
    return finish(x);
}

std::vector<float> playingPhrase(double seconds, std::uint32_t seed, bool bass)
{
    Random rnd(seed ^ 0x91a7e5u);
    std::vector<double> x(static_cast<std::size_t>(seconds * rate), 0.0);
    playing(x, static_cast<std::size_t>(0.1 * rate), x.size(), rnd, bass, -6.0);
    return finish(x);
}

} // namespace virn::refamp
