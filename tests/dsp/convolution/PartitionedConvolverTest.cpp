/*
 * Checks the partitioned convolver against a plain double-precision convolution, and the impulse
 * response resampler against spectra and signals known in closed form. The convolver tests draw
 * signal and response from one seeded generator, so a failure repeats exactly. They build a
 * convolver, feed it in blocks and compare the output sample by sample. The resampler tests
 * evaluate the same continuous-time function at two rates, convert one sampling to the other rate
 * and compare spectrum or samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/convolution/IrResampler.h"
#include "dsp/convolution/PartitionedConvolver.h"
#include "support/CountingAllocator.h"

namespace
{
// A deterministic test signal and response: a decaying, sign-changing sequence from a linear
// congruential generator.
std::vector<float> sequence(int n, uint32_t seed, double decay)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    uint32_t s = seed;
    for (int i = 0; i < n; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        s = s * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie in [0, 1); taking off 0.5 centres them, so u runs
        // from -0.5 to just under 0.5.
        const double u = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        v[static_cast<std::size_t>(i)] = static_cast<float>(u * std::exp(-decay * i));
    }
    return v;
}

// The reference: y[n] sums h[m] * x[n - m] in double, with x taken as zero before its start. The
// output is as long as x, so the tail after the last input is not computed.
std::vector<double> direct(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
        for (std::size_t m = 0; m < h.size() && m <= n; ++m)
            y[n] += static_cast<double>(h[m]) * x[n - m];
    return y;
}
} // namespace

TEST(PartitionedConvolver, EqualsTheDirectConvolutionForAnyBlockSize)
{
    struct Case
    {
        int irLength;
        int block;
    };
    const Case cases[] = { { 1, 64 },    { 31, 1 },     { 32, 7 },     { 33, 64 },   { 100, 64 },
                           { 2400, 64 }, { 2400, 333 }, { 2401, 512 }, { 9000, 31 }, { 24000, 256 } };
    // The portable form is tested in every run; a SIMD form joins only when its getter returns a
    // non-null pointer.
    std::vector<const virn::convolver::Kernels*> forms { &virn::convolver::portableKernels() };
    if (const auto* avx2 = virn::convolver::avx2Kernels())
        forms.push_back(avx2);
    if (const auto* avx512 = virn::convolver::avx512Kernels())
        forms.push_back(avx512);
    for (const auto* form : forms)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "ir " << c.irLength << " block " << c.block
                                            << (form == &virn::convolver::portableKernels() ? " portable"
                                                : form == virn::convolver::avx2Kernels()    ? " AVX2"
                                                                                            : " AVX-512"));
            // The decay of 3 / irLength brings the envelope down to about e^-3 = 0.05 at the last
            // tap whatever the length, so late partitions still carry enough level for an error in
            // them to show.
            const auto h = sequence(c.irLength, 7u + static_cast<uint32_t>(c.irLength), 3.0 / c.irLength);
            // At least three response lengths of input, so most of the output uses every tap;
            // short responses still get 4000 samples.
            const auto x = sequence(std::max(3 * c.irLength, 4000), 99u, 0.0);
            const auto want = direct(x, h);
            virn::PartitionedConvolver conv;
            conv.build(h.data(), c.irLength, *form);
            EXPECT_EQ(conv.irLength(), c.irLength);
            std::vector<float> y(x.size());
            for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(c.block))
            {
                // The last block may be short: 7200 samples in blocks of 333 end with one of 207.
                const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(c.block), x.size() - at));
                conv.process(x.data() + at, y.data() + at, n);
            }
            double err = 0.0, ref = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                err = std::max(err, std::abs(y[i] - want[i]));
                ref = std::max(ref, std::abs(want[i]));
            }
            // Relative to the output's peak when that exceeds 1, absolute below it: with one tap
            // the output stays within 0.25, and the bound is a plain 2e-5.
            EXPECT_LT(err, 2e-5 * std::max(ref, 1.0));
        }
}

TEST(PartitionedConvolver, ResetForgetsAndProcessingAllocatesNothing)
{
    const auto h = sequence(5000, 3u, 0.001);
    const auto x = sequence(3000, 4u, 0.0);
    virn::PartitionedConvolver conv;
    // The response outlasts the 3000-sample signal, so input left over from the first pass would
    // still sound in the second if reset kept it.
    conv.build(h.data(), 5000);
    std::vector<float> first(x.size()), second(x.size());
    conv.process(x.data(), first.data(), static_cast<int>(x.size()));
    // Read after both output vectors are sized, so their storage does not enter the difference.
    const long allocationsBefore = virn::test::countedAllocations.load();
    const long releasesBefore = virn::test::countedReleases.load();
    {
        virn::test::CountAllocations count;
        conv.reset();
        for (std::size_t at = 0; at < x.size(); at += 64)
            conv.process(x.data() + at, second.data() + at, static_cast<int>(std::min<std::size_t>(64, x.size() - at)));
    }
    EXPECT_EQ(virn::test::countedAllocations.load(), allocationsBefore);
    EXPECT_EQ(virn::test::countedReleases.load(), releasesBefore);
    // The first pass was one call of 3000 samples, the second 47 calls of up to 64, so this also
    // compares block sizes.
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(second[i], first[i], 1e-5f) << i;

    virn::PartitionedConvolver empty;
    empty.build(nullptr, 0);
    // Starts at ones and is processed in place: an empty response must write zeros, not leave the
    // buffer as it was.
    std::vector<float> y(10, 1.0f);
    empty.process(y.data(), y.data(), 10);
    for (float v : y)
        EXPECT_EQ(v, 0.0f);
}

TEST(IrResampler, KeepsTheResponseAtTheNewRate)
{
    // A resonance at 1 kHz with a 1 ms raised-cosine onset: band-limited, so the magnitude at a few
    // frequencies must survive the rate change (a hard onset at the first sample would ring before
    // it, where a causal IR has nothing).
    const auto response = [](double rate) {
        std::vector<float> h(static_cast<std::size_t>(rate * 0.1));
        const double r = std::exp(-2.0 * 3.14159265358979 * 150.0 / rate);
        const double w = 2.0 * 3.14159265358979 * 1000.0 / rate;
        for (std::size_t n = 0; n < h.size(); ++n)
        {
            const double onset = n < rate * 0.001 ? 0.5 - 0.5 * std::cos(3.14159265358979 * n / (rate * 0.001)) : 1.0;
            // The factor 1000 / rate keeps the spectrum's level independent of the rate: at 96 kHz
            // there are twice as many samples as at 48 kHz, each half as large.
            h[n] = static_cast<float>(onset * std::pow(r, static_cast<double>(n)) * std::sin(w * n) * 1000.0 / rate);
        }
        return h;
    };
    // One bin of a Fourier sum at f, in dB. Time is n / rate, so responses at different rates
    // compare at the same frequency in Hz.
    const auto magnitude = [](const std::vector<float>& h, double rate, double f) {
        double re = 0.0, im = 0.0;
        for (std::size_t n = 0; n < h.size(); ++n)
        {
            re += h[n] * std::cos(2.0 * 3.14159265358979 * f * n / rate);
            im -= h[n] * std::sin(2.0 * 3.14159265358979 * f * n / rate);
        }
        return 20.0 * std::log10(std::hypot(re, im));
    };
    struct Case
    {
        double from, to;
    };
    for (const Case c :
         { Case { 44100.0, 48000.0 }, Case { 48000.0, 44100.0 }, Case { 96000.0, 48000.0 }, Case { 48000.0, 96000.0 } })
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        const auto h = response(c.from);
        const auto out = virn::resampleIr(h.data(), static_cast<int>(h.size()), c.from, c.to);
        // For example, 4410 samples from 44.1 to 48 kHz become 4800.
        EXPECT_EQ(out.size(), static_cast<std::size_t>(std::lround(h.size() * c.to / c.from)));
        for (double f : { 100.0, 1000.0, 3000.0, 8000.0 })
            EXPECT_NEAR(magnitude(out, c.to, f), magnitude(h, c.from, f), 0.1) << f << " Hz";
    }
    const float one = 1.0f;
    // A zero or NaN rate gives an empty result.
    EXPECT_TRUE(virn::resampleIr(&one, 1, 0.0, 48000.0).empty());
    EXPECT_TRUE(virn::resampleIr(&one, 1, 48000.0, std::nan("")).empty());
    // 1000 samples at 48 times the rate would make 48000, above the 10000 passed last. Only one
    // float stands behind the pointer, so the refusal has to come before the input is read.
    EXPECT_TRUE(virn::resampleIr(&one, 1000, 8000.0, 384000.0, 10000).empty());
    // 1 * 8000 / 48000 rounds to 0, yet one sample is kept.
    EXPECT_EQ(virn::resampleIr(&one, 1, 48000.0, 8000.0).size(), 1u);
}

// A band-limited signal (three partials under a smooth envelope) taken to another rate must be
// the same signal sampled at that rate: whole rates (the phases' kernels worked out once) and a
// rate that is not whole (every tap worked out) alike, away from the ends the kernel cannot see
// past.
TEST(IrResampler, LandsOnTheSignalSampledAtTheNewRate)
{
    // The highest partial, 8900 Hz, lies below half of the lowest rate used, 11025 Hz, so no
    // conversion may remove any of it. The partials' amplitudes add up to 1, which bounds the
    // peak.
    const auto signal = [](double seconds) {
        const double length = 0.08;
        if (seconds <= 0.0 || seconds >= length)
            return 0.0;
        const double envelope = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * seconds / length);
        const double w = 2.0 * 3.14159265358979;
        return envelope
               * (0.5 * std::sin(w * 440.0 * seconds) + 0.3 * std::sin(w * 3100.0 * seconds + 1.0)
                  + 0.2 * std::sin(w * 8900.0 * seconds + 2.0));
    };
    struct Case
    {
        double from, to;
    };
    for (const Case c : { Case { 44100.0, 48000.0 }, Case { 48000.0, 44100.0 }, Case { 48000.0, 96000.0 },
                          Case { 96000.0, 48000.0 }, Case { 44100.0, 96000.0 }, Case { 192000.0, 44100.0 },
                          Case { 22050.0, 48000.0 }, Case { 48000.5, 44100.0 } })
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        // The extra sample takes in the end of the envelope: 0.08 s at 48 kHz is 3840 steps, hence
        // 3841 samples.
        std::vector<float> in(static_cast<std::size_t>(0.08 * c.from) + 1);
        for (std::size_t n = 0; n < in.size(); ++n)
            in[n] = static_cast<float>(signal(static_cast<double>(n) / c.from));
        const auto out = virn::resampleIr(in.data(), static_cast<int>(in.size()), c.from, c.to);
        ASSERT_FALSE(out.empty());
        // The resampler scales by from / to to keep an IR's level; the signal's samples are unscaled.
        const double unscale = c.to / c.from;
        const double edge = 0.004; // well past the kernel's 16 zero crossings at the lower rate
        double worst = 0.0;
        for (std::size_t j = 0; j < out.size(); ++j)
        {
            // Output sample j must lie at j / to seconds, with no delay; a shift by a fraction of
            // a sample would show up in the error.
            const double seconds = static_cast<double>(j) / c.to;
            if (seconds < edge || seconds > 0.08 - edge)
                continue;
            worst = std::max(worst, std::abs(out[j] * unscale - signal(seconds)));
        }
        EXPECT_LT(worst, 1e-4); // -80 dB of the signal's unit peak
    }
}
