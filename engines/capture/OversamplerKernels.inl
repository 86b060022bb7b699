// The stage's filter loop for one vector width, included by one source file per instruction set.
// The loop runs across outputs, so each output's sum keeps the order of the plain tap loop while
// the compiler's vectors take several outputs at once.
#include "engines/capture/OversamplerKernels.h"

#include <cstring>

namespace virn::oversampler
{
namespace
{
template <int Bytes> struct Lanes
{
    typedef float Vector __attribute__((vector_size(Bytes)));
};

template <int Bytes, int Vectors> void firBlock(const FirBlock& job) noexcept
{
    using V = typename Lanes<Bytes>::Vector;
    constexpr int width = Bytes / static_cast<int>(sizeof(float));
    constexpr int chunk = width * Vectors;
    int i = 0;
    for (; i + chunk <= job.n; i += chunk)
    {
        V acc[Vectors] {};
        for (int p = 0; p < job.pairs; ++p)
        {
            const float* taps = job.taps[p];
            const float* x = job.x[p] + i;
            for (int k = 0; k < job.tapCount; ++k)
            {
                const float t = taps[k];
                const float* from = x - k;
                for (int v = 0; v < Vectors; ++v)
                {
                    V s;
                    std::memcpy(&s, from + v * width, sizeof s);
                    acc[v] += t * s;
                }
            }
        }
        for (int v = 0; v < Vectors; ++v)
        {
            const V scaled = acc[v] * job.scale;
            std::memcpy(job.out + i + v * width, &scaled, sizeof scaled);
        }
    }
    for (; i < job.n; ++i)
    {
        float acc = 0.0f;
        for (int p = 0; p < job.pairs; ++p)
            for (int k = 0; k < job.tapCount; ++k)
                acc += job.taps[p][k] * job.x[p][i - k];
        job.out[i] = job.scale * acc;
    }
}
} // namespace
} // namespace virn::oversampler
