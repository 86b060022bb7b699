#include "engines/capture/OversamplerKernels.h"
#include "engines/capture/OversamplerStage.h"
#include "engines/capture/OversamplerTables.h"

#include "model/cpu_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
// |H| in dB at a frequency given relative to the base (model run) rate, for a prototype
// running at phases x the base rate; direct DFT in double precision.
double responseDb(const float* h, int taps, int phases, double relativeToBase)
{
    std::complex<double> sum = 0.0;
    const double f = relativeToBase / phases;
    for (int k = 0; k < taps; ++k)
        sum += static_cast<double>(h[k]) * std::polar(1.0, -2.0 * M_PI * f * k);
    return 20.0 * std::log10(std::abs(sum) + 1e-300);
}

double worstAbove(const float* h, int taps, int phases, double from)
{
    double worst = -1e9;
    for (double f = from; f <= 0.5 * phases; f += 0.0005)
        worst = std::max(worst, responseDb(h, taps, phases, f));
    return worst;
}

struct TableCase
{
    const char* name;
    const float* h;
    int taps, phases;
    double eightyAt, floorDb;
};

TEST(OversamplerTables, MeetTheirPassBandStopBandAndPhaseSums)
{
    for (const TableCase c : { TableCase { "2x", virn::oversamplerTable2x(), 96, 2, 0.54, 99.0 },
                               TableCase { "4x", virn::oversamplerTable4x(), 256, 4, 0.52, 86.0 } })
    {
        SCOPED_TRACE(c.name);
        double sum = 0.0;
        for (int k = 0; k < c.taps; ++k)
            sum += c.h[k];
        EXPECT_NEAR(sum, 1.0, 1e-6);
        for (int p = 0; p < c.phases; ++p)
        {
            double phaseSum = 0.0;
            for (int k = p; k < c.taps; k += c.phases)
                phaseSum += c.h[k];
            EXPECT_NEAR(phaseSum, 1.0 / c.phases, 1e-6) << "phase " << p;
        }
        for (double f = 0.0; f <= 0.4; f += 0.002)
            ASSERT_NEAR(responseDb(c.h, c.taps, c.phases, f), 0.0, 0.01) << f;
        EXPECT_LT(worstAbove(c.h, c.taps, c.phases, c.eightyAt), -80.0);
        EXPECT_LT(worstAbove(c.h, c.taps, c.phases, 0.6), -c.floorDb);

        // Minimum phase: the energy comes first, far ahead of the linear-phase centre.
        double total = 0.0, head = 0.0;
        int peak = 0;
        for (int k = 0; k < c.taps; ++k)
        {
            total += c.h[k] * c.h[k];
            if (k < 16)
                head += c.h[k] * c.h[k];
            if (std::abs(c.h[k]) > std::abs(c.h[peak]))
                peak = k;
        }
        EXPECT_LT(peak, 16);
        EXPECT_GT(head / total, 0.6);
    }
}

// A model stand-in that passes each phase through: split and combine then act as one
// interpolate-decimate pair, so the stage must return the input, band-limited and delayed.
TEST(OversamplerStage, SplitThenCombineIsTransparentBelowTheBand)
{
    for (int factor : { 2, 4 })
    {
        SCOPED_TRACE(factor);
        virn::OversamplerStage stage;
        const int block = 64;
        stage.init(factor, block);
        EXPECT_EQ(stage.phases, factor);
        EXPECT_EQ(stage.tapsPerPhase, factor == 4 ? 64 : 48);
        EXPECT_EQ(stage.history.size(), static_cast<size_t>(block + stage.tapsPerPhase));
        EXPECT_EQ(stage.phaseHistory.size(), static_cast<size_t>(factor));

        std::vector<std::vector<float>> phase(static_cast<size_t>(factor), std::vector<float>(block));
        std::vector<float> in(block), out(block), all;
        const double tone = 0.05; // relative to the base rate
        long n = 0;
        for (int b = 0; b < 64; ++b)
        {
            for (int i = 0; i < block; ++i, ++n)
                in[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * tone * n));
            stage.split(in.data(), block, phase.data());
            stage.combine(phase.data(), block, out.data());
            all.insert(all.end(), out.begin(), out.end());
        }
        double squares = 0.0;
        for (size_t i = all.size() / 2; i < all.size(); ++i) // whole periods of the tone
            squares += static_cast<double>(all[i]) * all[i];
        EXPECT_NEAR(10.0 * std::log10(2.0 * squares / (all.size() / 2)), 0.0, 0.01);

        // A shorter block continues the same stream, and clear() restarts from silence.
        stage.clear();
        std::fill(in.begin(), in.end(), 0.0f);
        stage.split(in.data(), 17, phase.data());
        stage.combine(phase.data(), 17, out.data());
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(out[static_cast<size_t>(i)], 0.0f);
    }
}

// Any other factor than 4 asks for the 2x stage.
TEST(OversamplerStage, OnlyFactorFourSelectsTheFourPhaseTable)
{
    virn::OversamplerStage stage;
    stage.init(3, 32);
    EXPECT_EQ(stage.phases, 2);
    EXPECT_EQ(stage.coefficients, virn::oversamplerTable2x());
    stage.init(4, 32);
    EXPECT_EQ(stage.coefficients, virn::oversamplerTable4x());
}

// Every instruction-set path of the stage's filters rounds as the plain tap loop does: the same
// bits for one filter (the split) and for four summed in turn (the combine), at block lengths
// that fill the vectors, leave a tail, or are shorter than one vector group.
TEST(OversamplerKernels, EveryPathMatchesThePlainLoopBitForBit)
{
    struct Path
    {
        const char* name;
        void (*run)(const virn::oversampler::FirBlock&) noexcept;
        bool available;
    };
    const Path paths[] = { { "portable", virn::oversampler::runPortable, true },
                           { "avx2", virn::oversampler::runAvx2, nam::cpu_has_avx2_fma() },
                           { "avx512", virn::oversampler::runAvx512, nam::cpu_has_avx512() } };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const int tapCount = 64;
    for (int pairs : { 1, 4 })
        for (int n : { 1, 15, 64, 100, 128, 131 })
        {
            std::vector<std::vector<float>> taps(4, std::vector<float>(tapCount));
            std::vector<std::vector<float>> x(4, std::vector<float>(static_cast<size_t>(n + tapCount)));
            for (auto* v : { &taps, &x })
                for (auto& row : *v)
                    for (float& f : row)
                        f = value(random);
            const float* tapRows[4];
            const float* xRows[4];
            for (int p = 0; p < 4; ++p)
            {
                tapRows[p] = taps[static_cast<size_t>(p)].data();
                xRows[p] = x[static_cast<size_t>(p)].data() + tapCount - 1;
            }
            std::vector<float> expected(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
            {
                volatile float acc = 0.0f; // one rounding per product and per sum, as written
                for (int p = 0; p < pairs; ++p)
                    for (int k = 0; k < tapCount; ++k)
                    {
                        volatile float product = tapRows[p][k] * xRows[p][i - k];
                        acc = acc + product;
                    }
                expected[static_cast<size_t>(i)] = 3.0f * acc;
            }
            for (const Path& path : paths)
            {
                if (!path.available)
                    continue;
                SCOPED_TRACE(std::string(path.name) + " pairs " + std::to_string(pairs) + " n " + std::to_string(n));
                std::vector<float> out(static_cast<size_t>(n), -9.0f);
                path.run({ tapRows, xRows, pairs, tapCount, n, 3.0f, out.data() });
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << "output " << i;
            }
        }
}

} // namespace
