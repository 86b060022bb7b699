#include "storage/BoundedJson.h"

namespace virn
{

bool jsonNestingWithin(const juce::String& text, int limit)
{
    int depth = 0;
    char quote = 0;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p[1] == 0)
                    break;
                ++p;
            }
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

juce::Result parseBoundedJson(const juce::String& text, juce::var& result)
{
    result = juce::var();
    if (!jsonNestingWithin(text, kMaxUserJsonNesting))
        return juce::Result::fail("JSON nesting is deeper than " + juce::String(kMaxUserJsonNesting) + " levels");
    auto parsed = juce::JSON::parse(text, result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}

juce::var parseBoundedJson(const juce::String& text)
{
    juce::var result;
    parseBoundedJson(text, result);
    return result;
}

} // namespace virn
