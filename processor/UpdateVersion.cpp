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

// Each part's digits without its leading zeros, so that parts of any length compare exactly:
// a longer run is the larger number, runs of one length compare digit by digit.
juce::StringArray numericParts(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(withoutPrefix(text), ".", "");
    for (auto& part : parts)
    {
        part = part.retainCharacters("0123456789");
        const int firstSignificant = part.indexOfAnyOf("123456789");
        part = firstSignificant < 0 ? juce::String() : part.substring(firstSignificant);
    }
    return parts;
}

int compareParts(const juce::String& p, const juce::String& q)
{
    if (p.length() != q.length())
        return p.length() < q.length() ? -1 : 1;
    const int order = p.compare(q);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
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
        if (const int order = compareParts(x[i], y[i]); order != 0)
            return order;
    return 0;
}

} // namespace virn::update
