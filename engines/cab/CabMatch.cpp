/*
 * Compares two microphone mixes in the frequency domain and passes the result between threads
 * without making the audio thread wait. The analysis finds the lag by cross-correlation, turns B's
 * spectrum by it, and takes the cross terms and the notch from the aligned pair. A finished record
 * is stored between two steps of a counter, and a reader keeps its copy only if the counter was
 * even and did not move meanwhile. The hash methods fold input values and paths into one number.
 */
#include "engines/cab/CabMatch.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace virn
{

// The spin lock keeps publishers apart: two overlapping ones would step the counter twice and make
// it even in mid-write. It goes odd before the first field and even after the last, for example 4,
// 5, 6.
void CabMatch::publish(const CabMatchValues& v) noexcept
{
    const juce::SpinLock::ScopedLockType turn(publishing);
    sequence.fetch_add(1);
    lag.exchange(v.lag);
    levelGain.exchange(v.levelGain);
    bandEnergyA.exchange(v.bandEnergyA);
    bandEnergyB.exchange(v.bandEnergyB);
    bandCross.exchange(v.bandCross);
    correlation.exchange(v.correlation);
    notchDb.exchange(v.notchDb);
    notchHz.exchange(v.notchHz);
    lowEnergyA.exchange(v.lowEnergyA);
    lowEnergyB.exchange(v.lowEnergyB);
    lowCross.exchange(v.lowCross);
    weightedEnergyA.exchange(v.weightedEnergyA);
    weightedEnergyB.exchange(v.weightedEnergyB);
    weightedCross.exchange(v.weightedCross);
    valid.exchange(v.valid);
    sequence.fetch_add(1);
}

// Every access is sequentially consistent, so the field loads sit between the two loads of
// the counter: an unchanged even count means no publish touched a field in between.
bool CabMatch::read(CabMatchValues& out) const noexcept
{
    const uint32_t before = sequence.load();
    if ((before & 1u) != 0)
        return false;
    CabMatchValues v;
    v.lag = lag.load();
    v.levelGain = levelGain.load();
    v.bandEnergyA = bandEnergyA.load();
    v.bandEnergyB = bandEnergyB.load();
    v.bandCross = bandCross.load();
    v.correlation = correlation.load();
    v.notchDb = notchDb.load();
    v.notchHz = notchHz.load();
    v.valid = valid.load();
    v.lowEnergyA = lowEnergyA.load();
    v.lowEnergyB = lowEnergyB.load();
    v.lowCross = lowCross.load();
    v.weightedEnergyA = weightedEnergyA.load();
    v.weightedEnergyB = weightedEnergyB.load();
    v.weightedCross = weightedCross.load();
    if (sequence.load() != before)
        return false;
    out = v;
    return true;
}

CabMatchValues CabMatch::snapshot() const noexcept
{
    CabMatchValues v;
    while (!read(v))
        std::this_thread::yield();
    return v;
}

void CabMatchHash::number(double x) noexcept
{
    // Numbers count to the nearest thousandth: 0.1234 and 0.1229 both mix in 123. Non-finite
    // values and those near the 64-bit limit mix in 0, because llround gives no dependable result
    // for them.
    const double scaled = x * 1000.0;
    if (!std::isfinite(scaled) || scaled >= 9.2e18 || scaled <= -9.2e18)
        mix(0);
    else
        mix(uint64_t(int64_t(std::llround(scaled))));
}

void CabMatchHash::path(const juce::String& p) noexcept
{
    uint64_t s = 0;
    // Polynomial in base 101, so the order of characters counts; it wraps modulo 2^64. The text AB
    // gives 65 * 101 + 66 = 6631, an empty path 0.
    for (auto c : p)
        s = s * 101u + uint64_t(c);
    mix(s);
}

CabMatchValues analyseCabMatch(const juce::AudioBuffer<float>& mixA, const juce::AudioBuffer<float>& mixB, double r)
{
    using cd = std::complex<double>;
    CabMatchValues out;
    // Written as a negation so that a NaN rate is refused too.
    if (mixA.getNumChannels() < 1 || mixB.getNumChannels() < 1 || !(r > 0.0))
        return out;
    const int cap = int(0.25 * r);
    const int la = std::min(mixA.getNumSamples(), cap);
    const int lb = std::min(mixB.getNumSamples(), cap);
    if (la < 8 || lb < 8)
        return out;

    const int maxLag = int(std::lround(0.003 * r));
    int order = 4;
    // The transform must hold both mixes plus the search range on each side, or the circular
    // correlation would wrap onto itself. Two full quarter-second mixes at 48000 Hz need 12000 +
    // 12000 + 288 = 24288, so n becomes 32768.
    while ((1 << order) < la + lb + 2 * maxLag)
        ++order;
    const int n = 1 << order;
    const double binHz = r / double(n);

    juce::dsp::FFT fft(order);
    const auto un = static_cast<size_t>(n);
    std::vector<cd> a(un), b(un), c(un);
    for (int i = 0; i < la; ++i)
        a[size_t(i)] = mixA.getSample(0, i);
    for (int i = 0; i < lb; ++i)
        b[size_t(i)] = mixB.getSample(0, i);
    // The framework's FFT works in float; run it on float copies and widen the results.
    auto forward = [&](std::vector<cd>& v, bool inverse) {
        std::vector<juce::dsp::Complex<float>> in(un), res(un);
        for (int i = 0; i < n; ++i)
            in[size_t(i)] = { float(v[size_t(i)].real()), float(v[size_t(i)].imag()) };
        fft.perform(in.data(), res.data(), inverse);
        for (int i = 0; i < n; ++i)
            v[size_t(i)] = { double(res[size_t(i)].real()), double(res[size_t(i)].imag()) };
    };
    forward(a, false);
    forward(b, false);

    auto freqOf = [&](int k) { return double(k <= n / 2 ? k : n - k) * binHz; };
    double bandA = 0.0, bandB = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const double f = freqOf(k);
        if (f >= 200.0 && f <= 5000.0)
        {
            // This product becomes the cross-correlation after the inverse transform. Both halves
            // of the spectrum are filled so that the result is real, while the energies count the
            // lower half alone.
            c[size_t(k)] = a[size_t(k)] * std::conj(b[size_t(k)]);
            if (k <= n / 2)
            {
                bandA += std::norm(a[size_t(k)]);
                bandB += std::norm(b[size_t(k)]);
            }
        }
    }
    forward(c, true);

    int best = 0;
    double bestValue = -1.0e30;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        // Negative lags sit at the end of the circular result. A positive peak means A is the
        // later one: if A is B delayed by 5 samples, best is 5.
        const double v = c[size_t((lag + n) % n)].real();
        if (v > bestValue + 1.0e-12)
        {
            bestValue = v;
            best = lag;
        }
        else if (std::abs(v - bestValue) <= 1.0e-12 && std::abs(lag) < std::abs(best))
            best = lag;
    }
    out.lag = best;

    auto rotated = [&](int k) {
        // A delay of best samples is a phase turn proportional to the bin number, so B is shifted
        // without another transform.
        const double phase = -2.0 * juce::MathConstants<double>::pi * double(k) * double(best) / double(n);
        return b[size_t(k)] * cd(std::cos(phase), std::sin(phase));
    };
    double bandCross = 0.0;
    for (int k = 0; k <= n / 2; ++k)
    {
        const double f = double(k) * binHz;
        if (f >= 200.0 && f <= 5000.0)
            bandCross += (a[size_t(k)] * std::conj(rotated(k))).real();
    }

    out.bandEnergyA = float(bandA);
    out.bandEnergyB = float(bandB);
    out.bandCross = float(bandCross);
    // Too little energy in either mix would make the divisions below meaningless, so the fields
    // filled so far are dropped for the defaults, with valid false.
    if (bandA < 1.0e-20 || bandB < 1.0e-20)
        return CabMatchValues {};

    double wA = 0.0, wB = 0.0, wC = 0.0, lowA = 0.0, lowB = 0.0, lowC = 0.0;
    for (int k = 1; k <= n / 2; ++k)
    {
        const double f = double(k) * binHz;
        const cd br = rotated(k);
        if (f >= 70.0 && f <= 10000.0)
        {
            // The 1/f weight keeps the wide upper octaves from dominating: it is 10 at 100 Hz and
            // 1 at 1000 Hz.
            const double w = 1000.0 / f;
            wA += w * std::norm(a[size_t(k)]);
            wB += w * std::norm(br);
            wC += w * (a[size_t(k)] * std::conj(br)).real();
        }
        if (f >= 60.0 && f <= 250.0)
        {
            lowA += std::norm(a[size_t(k)]);
            lowB += std::norm(br);
            lowC += (a[size_t(k)] * std::conj(br)).real();
        }
    }
    out.weightedEnergyA = float(wA);
    out.weightedEnergyB = float(wB);
    out.weightedCross = float(wC);

    // Four times the energy in A gives a gain of 2; the limits hold it to about 18 dB either way.
    const double gain = juce::jlimit(0.125, 8.0, std::sqrt(bandA / bandB));
    out.levelGain = float(gain);
    out.correlation = float(bandCross / std::sqrt(bandA * bandB));

    // Starting from 0 dB means notchHz stays 0 when no band dips. The bands step by a sixth of an
    // octave and reach a twelfth to either side.
    double lowest = 0.0;
    for (int i = 0;; ++i)
    {
        const double fc = 100.0 * std::pow(2.0, double(i) / 6.0);
        if (fc > 5000.0)
            break;
        int kLo = int(fc / std::pow(2.0, 1.0 / 12.0) / binHz);
        if (kLo < 2)
            kLo = 1;
        const int kHi = std::min(int(fc * std::pow(2.0, 1.0 / 12.0) / binHz), n / 2);
        if (kLo > kHi)
            continue;
        double num = 0.0, den = 0.0;
        for (int k = kLo; k <= kHi; ++k)
        {
            const cd bp = gain * rotated(k);
            num += std::norm(a[size_t(k)] + bp);
            den += std::norm(a[size_t(k)]) + std::norm(bp);
        }
        if (den > 1.0e-30)
        {
            // Equal in-phase signals give 0 dB, unrelated ones about -3 dB, and full cancellation
            // stops at -120 dB because of the 1e-12 floor.
            const double d = 10.0 * std::log10(std::max(num / (2.0 * den), 1.0e-12));
            if (d < lowest)
            {
                lowest = d;
                out.notchDb = float(d);
                out.notchHz = float(fc);
            }
        }
    }
    out.lowEnergyA = float(lowA);
    out.lowEnergyB = float(lowB);
    out.lowCross = float(lowC);
    out.valid = true;
    return out;
}

} // namespace virn
