#include "engines/capture/MagnitudeFft.h"

#include <cmath>
#include <map>
#include <mutex>

namespace virn
{
namespace
{
std::shared_ptr<const MagnitudeFft::Tables> tablesFor(int order)
{
    static std::mutex lock;
    static std::map<int, std::shared_ptr<const MagnitudeFft::Tables>> cache;
    const std::lock_guard<std::mutex> hold(lock);
    auto& slot = cache[order];
    if (slot == nullptr)
    {
        const int n = 1 << order;
        auto t = std::make_shared<MagnitudeFft::Tables>();
        t->twiddles.resize(static_cast<size_t>(n / 2));
        for (int k = 0; k < n / 2; ++k)
        {
            const double angle = -2.0 * M_PI * k / n;
            t->twiddles[static_cast<size_t>(k)] = { static_cast<float>(std::cos(angle)),
                                                    static_cast<float>(std::sin(angle)) };
        }
        t->bitReverse.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            int r = 0;
            for (int b = 0; b < order; ++b)
                if (i & (1 << b))
                    r |= 1 << (order - 1 - b);
            t->bitReverse[static_cast<size_t>(i)] = r;
        }
        slot = std::move(t);
    }
    return slot;
}
} // namespace

void MagnitudeFft::setOrder(int order)
{
    n = 1 << order;
    buffer.assign(static_cast<size_t>(n), {});
    tables = tablesFor(order);
}

// audio thread
void MagnitudeFft::magnitudes(const float* in, float* out) noexcept
{
    if (n == 0)
        return;
    auto* a = buffer.data();
    const int* reverse = tables->bitReverse.data();
    const auto* twiddles = tables->twiddles.data();
    for (int i = 0; i < n; ++i)
        a[reverse[i]] = { in[i], 0.0f };
    for (int len = 2; len <= n; len <<= 1)
    {
        const int half = len / 2;
        const int stride = n / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < half; ++k)
            {
                const auto v = a[i + k + half] * twiddles[k * stride];
                const auto u = a[i + k];
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
    }
    for (int k = 0; k <= n / 2; ++k)
        out[k] = std::abs(a[k]);
}

} // namespace virn
