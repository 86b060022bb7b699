#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelTestSupport.h"
#include "model/cpu_features.h"
#include "model/linear_kernels.h"

namespace
{
// The spectral products on every path the processor runs agree with the portable loop within a
// float rounding or two, and the two vector paths agree to the bit whatever the split of a sweep
// (the partitioned form sums a bin the same way at every block size only so).
TEST(LinearKernels, ComplexMultiplyAddPathsAgree)
{
    using Kernel = void (*)(const float*, const float*, float*, int);
    std::vector<Kernel> vector_paths;
    if (nam::cpu_has_avx2_fma())
        vector_paths.push_back(nam::kernels::complex_multiply_add_avx2);
    if (nam::avx512_usable())
        vector_paths.push_back(nam::kernels::complex_multiply_add_avx512);
    if (vector_paths.empty())
        GTEST_SKIP() << "this processor has no vector path";
    for (int count : { 1, 3, 4, 7, 8, 9, 31, 65, 4097 })
    {
        const auto x = virn_test::random_signal(static_cast<size_t>(2 * count), 11u + static_cast<uint32_t>(count));
        const auto h = virn_test::random_signal(static_cast<size_t>(2 * count), 23u + static_cast<uint32_t>(count));
        const auto start = virn_test::random_signal(static_cast<size_t>(2 * count), 5u);
        auto expected = start;
        nam::kernels::complex_multiply_add_portable(x.data(), h.data(), expected.data(), count);
        std::vector<float> first;
        for (const Kernel kernel : vector_paths)
        {
            auto whole = start;
            kernel(x.data(), h.data(), whole.data(), count);
            for (size_t i = 0; i < whole.size(); ++i)
                ASSERT_NEAR(whole[i], expected[i], 4e-7f * (1.0f + std::abs(expected[i]))) << "count " << count;
            // The same sweep in pieces that start and end off the vector width.
            auto pieces = start;
            for (int at = 0; at < count;)
            {
                const int piece = std::min(count - at, 1 + (at % 5));
                kernel(x.data() + 2 * at, h.data() + 2 * at, pieces.data() + 2 * at, piece);
                at += piece;
            }
            EXPECT_EQ(pieces, whole) << "count " << count;
            if (first.empty())
                first = whole;
            else
                EXPECT_EQ(whole, first) << "count " << count;
        }
    }
}
} // namespace
