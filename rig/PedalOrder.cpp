#include "rig/PedalOrder.h"

namespace virn
{

namespace
{
constexpr std::array<const char*, numPedalStages> pedalTokens { "hz",  "nc",  "pu",  "qu",  "ec", "or", "cp",
                                                                "pc0", "pc1", "pc2", "pc3", "rs", "fz" };
constexpr std::array<const char*, numPostStages> postTokens { "mg", "mi", "sg", "sd" };
constexpr int redshiftCode = 11;
constexpr int fuzzCode = 12;

// A stored order names each stage once: a real one holds 13 tokens. Past this many the rest of
// the text is not looked at, so a hostile order of a hundred thousand tokens costs nothing.
constexpr int maxOrderTokens = 64;

// Splits at every comma (no quoting), so ",," and a leading or trailing comma give empty tokens.
// One pass over the characters: splitting by index would walk the text from its start again
// for every token.
juce::StringArray splitTokens(const juce::String& text)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;
    auto start = text.getCharPointer();
    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c != ',' && c != 0)
            continue;
        tokens.add(juce::String(start, p).trim());
        if (c == 0 || tokens.size() >= maxOrderTokens)
            return tokens;
        start = p + 1;
    }
}

template <size_t N> int codeOfToken(const juce::String& token, const std::array<const char*, N>& table)
{
    for (size_t code = 0; code < N; ++code)
        if (token == table[code])
            return int(code);
    return -1;
}

template <size_t N>
juce::String formatOrder(const std::array<std::int32_t, N>& order, const std::array<const char*, N>& table)
{
    juce::String text;
    for (size_t i = 0; i < N; ++i)
    {
        if (i > 0)
            text << ",";
        if (order[i] >= 0 && order[i] < std::int32_t(N))
            text << table[size_t(order[i])];
    }
    return text;
}
} // namespace

PedalOrder defaultPedalOrder() noexcept { return { redshiftCode, fuzzCode, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }; }

PostOrder defaultPostOrder() noexcept { return { 0, 1, 2, 3 }; }

PedalOrder parsePedalOrder(const juce::String& text)
{
    std::array<bool, numPedalStages> seen {};
    std::array<std::int32_t, numPedalStages> listed {};
    int count = 0;
    for (const auto& token : splitTokens(text))
        if (const int code = codeOfToken(token, pedalTokens); code >= 0 && !seen[size_t(code)])
        {
            seen[size_t(code)] = true;
            listed[size_t(count++)] = code;
        }

    PedalOrder order {};
    int n = 0;
    if (!seen[redshiftCode])
        order[size_t(n++)] = redshiftCode;
    if (!seen[fuzzCode])
        order[size_t(n++)] = fuzzCode;
    for (int i = 0; i < count; ++i)
        order[size_t(n++)] = listed[size_t(i)];
    for (int code = 0; code < redshiftCode; ++code)
        if (!seen[size_t(code)])
            order[size_t(n++)] = code;
    return order;
}

PostOrder parsePostOrder(const juce::String& text)
{
    std::array<bool, numPostStages> seen {};
    PostOrder order {};
    int n = 0;
    for (const auto& token : splitTokens(text))
        if (const int code = codeOfToken(token, postTokens); code >= 0 && !seen[size_t(code)])
        {
            seen[size_t(code)] = true;
            order[size_t(n++)] = code;
        }
    for (int code = 0; code < numPostStages; ++code)
        if (!seen[size_t(code)])
            order[size_t(n++)] = code;
    return order;
}

juce::String formatPedalOrder(const PedalOrder& order) { return formatOrder(order, pedalTokens); }
juce::String formatPostOrder(const PostOrder& order) { return formatOrder(order, postTokens); }

std::uint64_t packPedalOrder(const PedalOrder& order) noexcept
{
    std::uint64_t word = 0;
    for (size_t i = 0; i < order.size(); ++i)
        word |= (std::uint64_t(std::uint32_t(order[i])) & 15u) << (4 * i);
    return word;
}

std::uint16_t packPostOrder(const PostOrder& order) noexcept
{
    unsigned word = 0;
    for (size_t i = 0; i < order.size(); ++i)
        word |= (unsigned(order[i]) & 3u) << (2 * i);
    return std::uint16_t(word);
}

} // namespace virn
