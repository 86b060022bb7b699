/*
 * Computes the magnitudes of a real block with an in-place radix-2 transform that can stop and
 * resume at any step. setOrder sizes the buffer and fetches tables shared through a locked cache,
 * so it must come first and stay off the audio thread. Then start rewinds the cursor, advance
 * copies the samples in bit-reversed order and runs the butterfly passes, and readMagnitudes reads
 * the buffer once advance has returned true.
 */
#include "engines/capture/MagnitudeFft.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    // Held while a table is built too, so a second caller for the same order waits and then shares
    // it.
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
            // Mirrors the low `order` bits: at order 3, index 3 (011) becomes 6 (110).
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

void MagnitudeFft::setOrder(int newOrder)
{
    order = newOrder;
    n = 1 << order;
    buffer.assign(static_cast<size_t>(n), {});
    tables = tablesFor(order);
    // With these two values advance finds no work and returns true until start is called.
    copied = n; // nothing started
    passLength = n + 1;
}

// audio thread
void MagnitudeFft::magnitudes(const float* in, float* out) noexcept
{
    if (n == 0)
        return;
    start(in);
    // Right after start, copied and position are 0, so adding this budget to them cannot overflow.
    advance(std::numeric_limits<long long>::max());
    readMagnitudes(out, 0, n / 2);
}

// audio thread
void MagnitudeFft::start(const float* in) noexcept
{
    source = in;
    copied = 0;
    passLength = 2;
    group = position = 0;
}

// audio thread
bool MagnitudeFft::advance(long long budget) noexcept
{
    auto* a = buffer.data();
    if (copied < n)
    {
        // The samples go to their bit-reversed places first, a step of the budget each.
        const int* reverse = tables->bitReverse.data();
        const int end = static_cast<int>(std::min<long long>(n, copied + budget));
        for (int i = copied; i < end; ++i)
            a[reverse[i]] = { source[i], 0.0f };
        budget -= end - copied;
        copied = end;
        if (copied < n)
            return false;
    }
    const auto* twiddles = n > 0 ? tables->twiddles.data() : nullptr;
    // The loops set no starting values, so a later call resumes at the saved pass, group and
    // butterfly.
    for (; passLength <= n; passLength <<= 1, group = 0)
    {
        const int half = passLength / 2;
        // One table serves each pass: with n = 8 and passLength 4, the stride of 2 picks twiddles
        // 0 and 2.
        const int stride = n / passLength;
        for (; group < n; group += passLength, position = 0)
        {
            if (budget <= 0)
                return false;
            const int end = static_cast<int>(std::min<long long>(half, position + budget));
            for (int k = position; k < end; ++k)
            {
                const auto v = a[group + k + half] * twiddles[k * stride];
                const auto u = a[group + k];
                a[group + k] = u + v;
                a[group + k + half] = u - v;
            }
            budget -= end - position;
            if (end < half)
            {
                position = end;
                return false;
            }
        }
    }
    return true;
}

// audio thread
void MagnitudeFft::readMagnitudes(float* out, int from, int to) const noexcept
{
    const auto* a = buffer.data();
    // Bins outside 0..n/2 are skipped, and out is indexed by bin number, not from `from`.
    for (int k = std::max(from, 0); k <= std::min(to, n / 2); ++k)
        out[k] = std::abs(a[k]);
}

} // namespace virn
