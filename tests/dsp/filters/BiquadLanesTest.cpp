/*
 * Feeds a bank of parallel biquad sections and an array of scalar sections the same random samples
 * and compares the outputs with exact equality after each step. The outer loop repeats this for
 * each processing routine the machine can run, with fresh sections and a fresh bank each time.
 * Both sides carry filter state from step to step, so they must advance together from the first
 * sample.
 */
#include "dsp/filters/BiquadLanes.h"
#include "model/cpu_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// Every lane, on the portable and the vector loop, is the scalar section to the bit: sixteen
// different designs (low, high and peaking at spread frequencies) over sixteen different signals.
TEST(BiquadLanes, EveryLaneIsItsScalarSectionOnEveryPath)
{
    using Loop = void (*)(virn::dsp::BiquadLanes&, const double*, double*) noexcept;
    std::vector<Loop> loops { virn::dsp::lanes::processPortable };
    // Calling the AVX2 loop on a processor without those instructions would crash the test, so it
    // joins the list only after the runtime check.
    if (nam::cpu_has_avx2_fma())
        loops.push_back(virn::dsp::lanes::processAvx2);
    loops.push_back(nullptr); // the chosen one, through process()
    for (const Loop loop : loops)
    {
        virn::dsp::Biquad scalar[virn::dsp::BiquadLanes::lanes];
        virn::dsp::BiquadLanes bank;
        for (int l = 0; l < virn::dsp::BiquadLanes::lanes; ++l)
        {
            const double f = 40.0 * std::pow(1.6, l);
            if (l % 3 == 0)
                virn::dsp::designBilinearLowPass(scalar[l], 48000.0, f, 0.7);
            else if (l % 3 == 1)
                virn::dsp::designBilinearHighPass(scalar[l], 48000.0, f, 1.3);
            else
                virn::dsp::designBilinearPeaking(scalar[l], 48000.0, f, 2.0, 6.0);
            bank.set(l, scalar[l]);
        }
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int step = 0; step < 4000; ++step)
        {
            double x[virn::dsp::BiquadLanes::lanes], y[virn::dsp::BiquadLanes::lanes];
            for (double& v : x)
                v = u(rng);
            if (loop != nullptr)
                loop(bank, x, y);
            else
                bank.process(x, y);
            // An assertion, since a mismatch would stay in the state and spoil the steps after it.
            for (int l = 0; l < virn::dsp::BiquadLanes::lanes; ++l)
                ASSERT_EQ(y[l], scalar[l].process(x[l])) << "lane " << l << " step " << step;
        }
        // After 4000 steps of noise the state is not zero; uncleared, it would ring on into this
        // silent step.
        bank.reset();
        double zeros[virn::dsp::BiquadLanes::lanes] {}, y[virn::dsp::BiquadLanes::lanes];
        bank.process(zeros, y);
        for (double v : y)
            EXPECT_EQ(v, 0.0);
    }
}
