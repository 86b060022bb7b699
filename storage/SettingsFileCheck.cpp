#include "storage/SettingsFileCheck.h"

#include "storage/BoundedXml.h"
#include "storage/PlainFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace virn
{
namespace
{

// The framework reads the root's start tag alone first, from the first 8 KB cut anywhere: a
// character cut there would make its reader step past the end of that piece.
constexpr size_t outerReadBytes = 8192;

// True when the root is a plain <PROPERTIES> start tag (the framework writes it so) that ends
// inside the first read. The prolog has passed checkOutsideXml: white space, comments and the
// XML declaration.
bool rootTagWithinOuterRead(const char* data, size_t size)
{
    const std::string_view text(data, std::min(size, outerReadBytes - 1));
    size_t at = 0;
    for (;;)
    {
        at = text.find('<', at);
        if (at == std::string_view::npos)
            return false;
        if (text.compare(at, 4, "<!--") == 0)
            at = text.find("-->", at + 4);
        else if (text.compare(at, 2, "<?") == 0)
            at = text.find("?>", at + 2);
        else
            break;
        if (at == std::string_view::npos)
            return false;
    }
    const auto tag = std::string_view("<PROPERTIES");
    if (text.compare(at, tag.size(), tag) != 0)
        return false;
    at += tag.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return text.compare(at, 1, ">") == 0 || text.compare(at, 2, "/>") == 0;
}

bool holdsAnElement(const juce::XmlElement& element)
{
    for (const auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!child->isTextElement())
            return true;
    return false;
}

// The framework writes a value's XML again on one line, where an element that follows text is
// written as if indented, with line breaks the one-line form has none for: such an element that
// holds elements, or enough attributes to wrap, crashes it. The program's own values hold no text
// beside elements. The nesting is bounded by the parse.
bool breaksOneLineForm(const juce::XmlElement& element)
{
    bool afterText = false;
    for (const auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }
        if ((afterText && (child->getNumAttributes() > 1 || holdsAnElement(*child))) || breaksOneLineForm(*child))
            return true;
        afterText = false;
    }
    return false;
}

// The framework reads the audio set-up's channel lists digit by digit into a big integer that it
// shifts whole for every digit: time grows with the square of the list's length (a megabyte of
// digits holds the start for about twenty seconds, the largest file for hours). It writes one
// digit per channel of the device.
juce::String checkAudioSetup(const juce::XmlElement& setup)
{
    for (const auto* list : { "audioDeviceInChans", "audioDeviceOutChans" })
        if (setup.getStringAttribute(list).length() > kMaxSettingsChannels)
            return "holds an audio set-up that lists more than " + juce::String(kMaxSettingsChannels) + " channels";
    return {};
}

juce::String checkSettingsBytes(const char* data, size_t size)
{
    if (size >= 4 && (std::memcmp(data, "PROP", 4) == 0 || std::memcmp(data, "CPRP", 4) == 0))
        return "is in a binary form this program never writes";
    if (size >= 2
        && ((uint8_t(data[0]) == 0xfe && uint8_t(data[1]) == 0xff)
            || (uint8_t(data[0]) == 0xff && uint8_t(data[1]) == 0xfe)))
        return kXmlNotUtf8;
    if (size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
    {
        data += 3;
        size -= 3;
    }
    if (!isStrictUtf8(data, size))
        return kXmlNotUtf8;
    if (auto why = checkOutsideXml(data, size); why.isNotEmpty())
        return why;

    if (!rootTagWithinOuterRead(data, size))
        return "is not a settings file";

    juce::String why;
    const auto xml = parseBoundedXml(juce::String::fromUTF8(data, int(size)), why);
    if (xml == nullptr)
        return why;
    if (!xml->hasTagName("PROPERTIES"))
        return "is not a settings file";
    int values = 0;
    for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
    {
        if (++values > kMaxSettingsValues)
            return "holds more than " + juce::String(kMaxSettingsValues) + " values";
        const auto* inner = value->getFirstChildElement();
        if (inner != nullptr && breaksOneLineForm(*inner))
            return "holds a value \"" + value->getStringAttribute("name") + "\" that mixes text and elements";
        // Each value that looks like XML is parsed again, when the program reads it and when it
        // saves: it must pass as a document would.
        const auto text = inner != nullptr
                              ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute("val");
        if (!text.trimStart().startsWithChar('<'))
            continue;
        const auto* utf8 = text.toRawUTF8();
        if (auto inner = checkOutsideXml(utf8, std::strlen(utf8)); inner.isNotEmpty())
            return "holds a value \"" + value->getStringAttribute("name") + "\" that " + inner;
        if (value->getStringAttribute("name") == "audioSetup")
        {
            const auto parsed = inner != nullptr ? nullptr : juce::parseXML(text);
            if (const auto* setup = inner != nullptr ? inner : parsed.get())
                if (auto why = checkAudioSetup(*setup); why.isNotEmpty())
                    return why;
        }
    }
    return {};
}

} // namespace

juce::String checkSettingsFile(const juce::File& file)
{
    if (!file.exists() || file.isDirectory())
        return {};
    if (!isPlainFile(file))
        return "is not a regular file";
    if (file.getSize() > kMaxSettingsFileBytes)
        return "is larger than " + juce::String(kMaxSettingsFileBytes >> 20) + " MB";
    try
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes))
            return "could not be read";
        if (juce::int64(bytes.getSize()) > kMaxSettingsFileBytes)
            return "is larger than " + juce::String(kMaxSettingsFileBytes >> 20) + " MB";
        if (bytes.getSize() == 0)
            return {};
        return checkSettingsBytes(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }
    catch (const std::bad_alloc&)
    {
        return "is too large to read into memory";
    }
}

juce::File setAsideRefusedFile(const juce::File& file)
{
    auto target = file.getSiblingFile(file.getFileName() + ".refused");
    for (int n = 2; target.exists() && n < 1000; ++n)
        target = file.getSiblingFile(file.getFileName() + ".refused-" + juce::String(n));
    if (target.exists() || !file.moveFileTo(target))
        return {};
    return target;
}

} // namespace virn
