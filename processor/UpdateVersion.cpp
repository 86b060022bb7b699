#include "processor/UpdateVersion.h"

namespace virn::update
{

namespace
{
// The project version, the one hosts read from the plug-in too.
constexpr const char* programVersion = "v" JucePlugin_VersionString;
constexpr int maxVersionLength = 20;

juce::String withoutPrefix(const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar('v') || t.startsWithChar('V'))
        t = t.substring(1);
    return t;
}

juce::Array<juce::int64> numericParts(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(withoutPrefix(text), ".", "");
    juce::Array<juce::int64> numbers;
    for (const auto& part : parts)
    {
        // Digits only; a run too long for 64 bits saturates instead of overflowing.
        juce::int64 value = 0;
        for (auto p = part.getCharPointer(); !p.isEmpty(); ++p)
            if (juce::CharacterFunctions::isDigit(*p))
                value = value > (std::numeric_limits<juce::int64>::max() - 9) / 10
                            ? std::numeric_limits<juce::int64>::max()
                            : value * 10 + (*p - '0');
        numbers.add(value);
    }
    return numbers;
}
} // namespace

juce::String currentVersion() { return juce::String(programVersion).substring(1); }

bool isValidVersion(const juce::String& text)
{
    const auto t = withoutPrefix(text);
    if (t.isEmpty() || t.length() > maxVersionLength || !t.containsOnly("0123456789."))
        return false;
    return !t.startsWithChar('.') && !t.endsWithChar('.') && !t.contains("..");
}

int compareVersions(const juce::String& a, const juce::String& b)
{
    const auto x = numericParts(a), y = numericParts(b);
    for (int i = 0; i < juce::jmax(x.size(), y.size()); ++i)
    {
        const auto p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

} // namespace virn::update
