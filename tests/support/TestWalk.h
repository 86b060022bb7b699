#pragma once

// How much of a case table a test walks. A test that goes over every rig, amp, effect, rate or
// block size walks all of them by default. The sanitizer builds, about ten times slower, set
// VIRN_TEST_WALK=families: there a test takes the first case of each family, which is enough for
// the sanitizers to see every road the walk goes down, without paying for every value on it.
// Any other value, or none, walks everything.
//
//     for (const auto& amp : test::walk(amps, [](const Amp& a) { return a.model; }))
//     for (const double rate : test::walk({ 44100.0, 48000.0, 96000.0 }, test::atCaptureRate))
//
// With several family keys a case stays when it is the first of its family under any of them,
// so the walk still meets every value of every key.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace virn::test
{

// Whether this run walks every case. Read once: tests start worker threads, and reading the
// environment beside a thread that sets a variable is a race.
inline bool walksEverything()
{
    static const bool everything = [] {
        const char* walk = std::getenv("VIRN_TEST_WALK");
        return walk == nullptr || std::strcmp(walk, "families") != 0;
    }();
    return everything;
}

// The built-in captures run at 48 kHz and the engines are designed at it: any other rate goes
// through the rate converters or scales every length. As a family key: that rate, or another.
inline bool atCaptureRate(double rate) { return rate == 48000.0; }

// Host block sizes by the road they take through the processor: shorter than the smallest
// sub-block it runs (32), a power of two as hosts use, any other size, or longer than hosts use.
enum class BlockFamily
{
    belowASubBlock,
    powerOfTwo,
    other,
    longerThanHostsUse
};

inline BlockFamily blockFamily(int block)
{
    if (block < 32)
        return BlockFamily::belowASubBlock;
    if (block > 4096)
        return BlockFamily::longerThanHostsUse;
    return (block & (block - 1)) == 0 ? BlockFamily::powerOfTwo : BlockFamily::other;
}

namespace walkDetail
{
template <typename Family, typename Value> bool remember(std::vector<Family>& seen, Value&& family)
{
    if (std::find(seen.begin(), seen.end(), family) != seen.end())
        return false;
    seen.emplace_back(std::forward<Value>(family));
    return true;
}

template <typename It, typename... Keys> auto walkRange(It first, It last, const Keys&... familyOf)
{
    using Case = std::remove_cvref_t<decltype(*first)>;
    static_assert(sizeof...(Keys) > 0, "a family walk needs a key that says which family a case is of");
    std::vector<Case> kept;
    if (walksEverything())
    {
        kept.assign(first, last);
        return kept;
    }
    std::tuple<std::vector<std::remove_cvref_t<std::invoke_result_t<const Keys&, const Case&>>>...> seen;
    for (; first != last; ++first)
    {
        const Case& c = *first;
        // Every key is asked, so that a case kept for one key also marks its families under the others.
        const bool fresh = std::apply([&](auto&... families) { return (remember(families, familyOf(c)) | ...); }, seen);
        if (fresh)
            kept.push_back(c);
    }
    return kept;
}
} // namespace walkDetail

// The cases to walk, in the table's order: all of them, or the first case of each family.
template <typename Case, typename... Keys>
std::vector<Case> walk(const std::vector<Case>& cases, const Keys&... familyOf)
{
    return walkDetail::walkRange(cases.begin(), cases.end(), familyOf...);
}

template <typename Case, std::size_t N, typename... Keys>
std::vector<Case> walk(const Case (&cases)[N], const Keys&... familyOf)
{
    return walkDetail::walkRange(std::begin(cases), std::end(cases), familyOf...);
}

template <typename Case, typename... Keys>
std::vector<Case> walk(std::initializer_list<Case> cases, const Keys&... familyOf)
{
    return walkDetail::walkRange(cases.begin(), cases.end(), familyOf...);
}

} // namespace virn::test
