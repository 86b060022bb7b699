/*
 * Measures how two impulse responses add up and hands the result to another thread. One
 * zero-padded FFT per response feeds both the band sums and, through the inverse transform of the
 * cross spectrum, the lag. The exchange guards its one shared copy with a counter that is odd
 * during a write, so a reader can tell when to discard what it copied.
 */
#include "processor/DualCabIrStats.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace virn
{

DualCabIrStats DualCabIrStats::compute(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                                       double rate)
{
    DualCabIrStats s;
    if (a.getNumSamples() < 1 || b.getNumSamples() < 1 || !(rate > 0.0))
        return s;

    const int longest = std::max(a.getNumSamples(), b.getNumSamples());
    int order = 10;
    // Twice the longer response leaves enough zeros that the circular correlation does not fold
    // one lag onto another: 3000 samples give 8192 points.
    while ((1 << order) < 2 * longest)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> fa((size_t) (2 * size), 0.0f), fb((size_t) (2 * size), 0.0f);
    std::copy(a.getReadPointer(0), a.getReadPointer(0) + a.getNumSamples(), fa.begin());
    std::copy(b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples(), fb.begin());
    fft.performRealOnlyForwardTransform(fa.data());
    fft.performRealOnlyForwardTransform(fb.data());

    std::vector<float> cross((size_t) (2 * size), 0.0f);
    for (int k = 0; k < size; ++k)
    {
        const std::complex<double> xa(fa[(size_t) (2 * k)], fa[(size_t) (2 * k + 1)]);
        const std::complex<double> xb(fb[(size_t) (2 * k)], fb[(size_t) (2 * k + 1)]);
        const auto c = xa * std::conj(xb);
        cross[(size_t) (2 * k)] = (float) c.real();
        cross[(size_t) (2 * k + 1)] = (float) c.imag();
        // Bins above the middle mirror those below: the inverse transform gets them, but summing
        // them would count the energy twice.
        if (k > size / 2)
            continue;
        const double f = k * rate / size;
        // The real part is what a mix gains or loses: |A + B|^2 = pa + pb + 2 pab.
        const double pa = std::norm(xa), pb = std::norm(xb), pab = c.real();
        if (f >= 20.0 && f <= 20000.0)
        {
            s.energyA += pa;
            s.energyB += pb;
            s.crossAB += pab;
        }
        if (f >= 20.0 && f < 300.0)
        {
            s.lowA += pa;
            s.lowB += pb;
            s.lowAB += pab;
        }
        if (f >= 200.0 && f <= 5000.0)
        {
            s.bodyA += pa;
            s.bodyB += pb;
            s.bodyAB += pab;
        }
    }

    // Lag: the peak of the cross-correlation of A against B within 6 ms either way.
    fft.performRealOnlyInverseTransform(cross.data());
    const int maxLag = static_cast<int>(0.006 * rate);
    double best = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        // Negative lags sit at the buffer's end: with 8192 points, lag -3 reads 8189. A peak at
        // sample 40 in A and 30 in B gives +10.
        const double v = cross[(size_t) ((lag + size) % size)];
        if (v > best)
        {
            best = v;
            s.lagSamples = lag;
        }
    }
    // The sums are energies, hence the root: four times B's energy in A gives 2. A silent body
    // leaves the gain at 1.
    if (s.bodyB > 1e-20 && s.bodyA > 1e-20)
        s.autoLevel = static_cast<float>(std::clamp(std::sqrt(s.bodyA / s.bodyB), 0.25, 4.0));
    s.valid = s.energyA > 1e-20 && s.energyB > 1e-20;
    return s;
}

void DualCabIrStatsExchange::publish(const DualCabIrStats& stats) noexcept
{
    sequence.fetch_add(1, std::memory_order_acq_rel); // odd: writing
    std::atomic_thread_fence(std::memory_order_release);
    shared = stats;
    std::atomic_thread_fence(std::memory_order_release);
    sequence.fetch_add(1, std::memory_order_acq_rel);
}

bool DualCabIrStatsExchange::read(DualCabIrStats& out) const noexcept
{
    const unsigned before = sequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    DualCabIrStats copy = shared;
    std::atomic_thread_fence(std::memory_order_acquire);
    // A whole write during the copy moves the count on by two, say from 4 to 6; out then keeps its
    // old contents.
    if (sequence.load(std::memory_order_acquire) != before)
        return false;
    out = copy;
    return true;
}

} // namespace virn
