#include "model/linear_kernels.h"

#include "model/cpu_features.h"

namespace nam::kernels
{
float dot(const float* a, const float* b, int n)
{
    if (cpu_has_avx2_fma())
        return dot_avx2(a, b, n);
    float s[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int l = 0; l < 8; ++l)
            s[l] += a[i + l] * b[i + l];
    float total = ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
    for (; i < n; ++i)
        total += a[i] * b[i];
    return total;
}
} // namespace nam::kernels
