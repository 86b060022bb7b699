#include "storage/BoundedXml.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace virn
{

bool xmlNestingWithin(const char* text, size_t size, int limit) noexcept
{
    int depth = 0;
    size_t i = 0;
    auto startsWith = [&](size_t at, const char* s) {
        for (size_t k = 0; s[k] != 0; ++k)
            if (at + k >= size || text[at + k] != s[k])
                return false;
        return true;
    };
    auto skipPast = [&](const char* end) {
        while (i < size && !startsWith(i, end))
            ++i;
        i = std::min(size, i + std::strlen(end));
    };

    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWith(i, "<!--"))
        {
            skipPast("-->");
            continue;
        }
        if (startsWith(i, "<![CDATA["))
        {
            skipPast("]]>");
            continue;
        }
        if (startsWith(i, "<?"))
        {
            skipPast("?>");
            continue;
        }
        if (startsWith(i, "<!"))
        {
            skipPast(">");
            continue;
        }

        const bool closing = startsWith(i, "</");
        ++i;
        char quote = 0;
        bool selfClosing = false;
        while (i < size)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                selfClosing = text[i - 1] == '/';
                ++i;
                break;
            }
            ++i;
        }
        if (closing)
            depth = std::max(0, depth - 1);
        else if (!selfClosing && ++depth > limit)
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text)
{
    try
    {
        const auto utf8 = text.toRawUTF8();
        if (!xmlNestingWithin(utf8, std::strlen(utf8), kMaxUserXmlNesting))
            return {};
        return juce::parseXML(text);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::unique_ptr<juce::XmlElement> readBoundedXmlFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > kMaxUserXmlFileBytes)
        return {};
    try
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes) || juce::int64(bytes.getSize()) > kMaxUserXmlFileBytes)
            return {};
        const auto* data = static_cast<const char*>(bytes.getData());
        if (!xmlNestingWithin(data, bytes.getSize(), kMaxUserXmlNesting))
            return {};
        return juce::parseXML(juce::String::createStringFromData(data, int(bytes.getSize())));
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

juce::ValueTree readBoundedValueTree(const juce::File& file)
{
    try
    {
        if (const auto xml = readBoundedXmlFile(file))
            return juce::ValueTree::fromXml(*xml);
    }
    catch (const std::bad_alloc&)
    {
    }
    return {};
}

} // namespace virn
