/*
 * Admits XML text only after a strict check, then lets juce::XmlDocument build the tree. Control
 * runs from readBoundedValueTree through readBoundedXmlFile, which tests the file, into
 * parseBoundedXml, which runs isStrictUtf8 and checkOutsideXml before the parser. The check is one
 * forward pass by a scanner used for a single run: its steps share a cursor and running totals,
 * and a step that fails leaves its reason in `why` and returns false, which travels back to run().
 * An empty reason means acceptance.
 */
#include "storage/BoundedXml.h"

#include "storage/PlainFile.h"

#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace virn
{

const char* const kXmlNotWellFormed = "is not well-formed XML";
const char* const kXmlNotUtf8 = "is not UTF-8 text";

namespace
{

// Reads the text as the framework's parser would, position by position, but accepts only the
// plain form; where the parser would go somewhere unsafe this scanner has already stopped.
class OutsideXmlScanner
{
public:
    // Keeps the text pointer and a reference to the limits, so both must outlive the scanner;
    // checkOutsideXml uses it as a temporary within one statement.
    OutsideXmlScanner(const char* text, size_t size, const XmlLimits& limits)
        : p(reinterpret_cast<const unsigned char*>(text)), n(size), limits(limits)
    {
        // The parser ends at the first zero byte.
        if (const void* zero = std::memchr(p, 0, n))
            n = size_t(static_cast<const unsigned char*>(zero) - p);
    }

    juce::String run()
    {
        if (!prolog() || !element())
            return why;
        // element() returns right after a start tag, so children are handled by this loop and not
        // by nested calls. A root of <a/> leaves depth at 0 and the loop is skipped; <a> leaves it
        // at 1, and content() runs until the closing tag brings it back to 0.
        while (depth > 0)
            if (!content())
                return why;
        return {};
    }

private:
    const unsigned char* p;
    size_t n;
    // Never passes n: each step forward follows a test that the bytes are there. The unsigned
    // subtractions n - i depend on this, as they would wrap to a huge length otherwise.
    size_t i = 0;
    const XmlLimits& limits;
    juce::String why;
    int depth = 0;
    long long elements = 0, attributes = 0;
    // The tag names of the open levels, innermost last, in step with depth. These are views into
    // the scanned text, as are the entries of `names`, so nothing is copied.
    std::vector<std::string_view> open;
    std::unordered_set<std::string_view> names;

    bool fail(const juce::String& reason)
    {
        why = reason;
        return false;
    }
    bool malformed() { return fail(kXmlNotWellFormed); }
    // Gives -1 past the end. No character compared against equals that, so callers can look ahead
    // without a bounds test of their own.
    int at(size_t k) const { return i + k < n ? p[i + k] : -1; }
    bool startsWith(const char* s) const
    {
        const size_t len = std::strlen(s);
        return n - i >= len && std::memcmp(p + i, s, len) == 0;
    }
    static int lowered(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
    static bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // The framework's identifier characters, ASCII only: its test for other letters follows the
    // C library's locale, so a name holding one could end elsewhere for the parser than here.
    static bool isNameChar(int c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }
    void skipSpace()
    {
        while (i < n && isSpace(p[i]))
            ++i;
    }
    // Moves past `end`, which must follow.
    bool skipPast(const char* end)
    {
        const size_t len = std::strlen(end);
        for (; n - i >= len; ++i)
            if (std::memcmp(p + i, end, len) == 0)
            {
                i += len;
                return true;
            }
        return malformed();
    }
    bool countElement()
    {
        // Counts first and compares after, so exactly the limit is allowed: with 200000, the
        // 200001st element fails.
        if (++elements > limits.elements)
            return fail("holds more than " + juce::String(limits.elements) + " elements");
        return true;
    }
    bool name(std::string_view& out)
    {
        const size_t start = i;
        while (i < n && isNameChar(p[i]))
            ++i;
        if (i == start)
            return malformed();
        out = std::string_view(reinterpret_cast<const char*>(p + start), i - start);
        // Tags and attributes share this set. A name seen before passes even when the set is full:
        // with a limit of 2, the names a, b, a are accepted and a, b, c are refused.
        if (names.count(out) != 0)
            return true;
        if (names.size() >= size_t(limits.names))
            return fail("uses more than " + juce::String(limits.names) + " different names");
        names.insert(out);
        return true;
    }

    // '&' begins the five named entities or a character number; nothing else.
    bool reference()
    {
        ++i;
        // The parser takes these in any case.
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            // Reaching the zero of `named` means the whole name matched, semicolon included.
            // "&AMP;" matches through lowered(), while "&amp" without its semicolon stops at k = 3
            // and is refused below as another entity.
            size_t k = 0;
            while (named[k] != 0 && i + k < n && lowered(p[i + k]) == named[k])
                ++k;
            if (named[k] == 0)
            {
                i += k;
                return true;
            }
        }
        if (at(0) != '#')
            return fail("refers to an entity other than &amp; &lt; &gt; &quot; &apos; or a character number");
        ++i;
        const bool hex = at(0) == 'x' || at(0) == 'X';
        if (hex)
            ++i;
        // The largest code point is 10FFFF in hex (6 digits) or 1114111 in decimal (7). Leading
        // zeros count as digits too, so &#x0000041; is refused for having 7.
        const int maxDigits = hex ? 6 : 7;
        long code = 0;
        int digits = 0;
        // Reads up to one digit beyond the cap, so that the test after the loop can tell a number
        // that is too long. At most 8 decimal digits (99999999) or 7 hex digits (0xfffffff) are
        // gathered, which fits a 32-bit long.
        for (; digits <= maxDigits && i < n && p[i] != ';'; ++digits, ++i)
        {
            const int d = hex                            ? juce::CharacterFunctions::getHexDigitValue(p[i])
                          : (p[i] >= '0' && p[i] <= '9') ? p[i] - '0'
                                                         : -1;
            if (d < 0)
                return fail("holds a malformed character number");
            code = code * (hex ? 16 : 10) + d;
        }
        if (digits == 0 || digits > maxDigits || at(0) != ';')
            return fail("holds a malformed character number");
        ++i;
        // The digit cap alone still lets through &#0;, surrogates such as &#xD800; and values such
        // as &#x110000;, so the value itself is tested.
        if (code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return fail("holds a character number that is no character");
        return true;
    }

    // Returns false in every case and only picks the reason, so callers return its result
    // directly. DOCTYPE is matched in capitals; any other spelling gets the general declaration
    // reason.
    bool declarationOrInstruction()
    {
        if (startsWith("<!DOCTYPE"))
            return fail("holds a DOCTYPE declaration (document type definitions are not read)");
        if (startsWith("<?"))
            return fail("holds a processing instruction (<?...?>)");
        return fail("holds a declaration (<!...>)");
    }

    // Whitespace, comments and one XML declaration, up to the root element.
    bool prolog()
    {
        bool declared = false;
        for (;;)
        {
            skipSpace();
            if (startsWith("<!--"))
            {
                // Steps over the opening first, so its own dashes cannot serve as the end: "<!-->"
                // does not close the comment.
                i += 4;
                if (!skipPast("-->"))
                    return false;
                continue;
            }
            // The character after "<?xml" must be a space or '?', so "<?xml-stylesheet" is not
            // taken for the declaration. A second declaration fails this test and is refused below
            // as a processing instruction.
            if (!declared && startsWith("<?xml") && (isSpace(at(5)) || at(5) == '?'))
            {
                declared = true;
                i += 5;
                if (!skipPast("?>"))
                    return false;
                continue;
            }
            if (startsWith("<!") || startsWith("<?"))
                return declarationOrInstruction();
            // Leaves the cursor on '<', where element() expects it.
            if (at(0) == '<' && isNameChar(at(1)))
                return true;
            return malformed();
        }
    }

    bool quoted()
    {
        // Remembers which quote opened the value, so the other kind may stand inside: "it's" ends
        // at the double quote.
        const int quote = p[i++];
        while (i < n && p[i] != quote)
        {
            if (p[i] == '&')
            {
                if (!reference())
                    return false;
            }
            else
                ++i;
        }
        if (i >= n)
            return malformed();
        ++i;
        return true;
    }

    // A start tag at '<' with its attributes; an element with content opens a level.
    bool element()
    {
        ++i;
        std::string_view tag;
        if (!name(tag) || !countElement())
            return false;
        for (;;)
        {
            skipSpace();
            // An element closed at once never touches depth, so with a nesting limit of 64 an <x/>
            // inside 64 open levels still passes.
            if (startsWith("/>"))
            {
                i += 2;
                return true;
            }
            if (at(0) == '>')
            {
                ++i;
                // Tested before the tag is pushed, so `open` never holds more entries than the
                // nesting limit.
                if (++depth > limits.nesting)
                    return fail("nests deeper than " + juce::String(limits.nesting) + " levels");
                open.push_back(tag);
                return true;
            }
            std::string_view attribute;
            if (!name(attribute))
                return false;
            // The total runs over the whole document, not over one tag.
            if (++attributes > limits.attributes)
                return fail("holds more than " + juce::String(limits.attributes) + " attributes");
            skipSpace();
            if (at(0) != '=')
                return malformed();
            ++i;
            skipSpace();
            if (at(0) != '"' && at(0) != '\'')
                return malformed();
            if (!quoted())
                return false;
        }
    }

    bool closeTag()
    {
        i += 2;
        std::string_view tag;
        // content() is called only while depth is above 0, so `open` has a last entry here. Names
        // must agree byte for byte, letter case included: </A> does not close <a>.
        if (!name(tag) || tag != open.back())
            return malformed();
        skipSpace();
        if (at(0) != '>')
            return malformed();
        ++i;
        open.pop_back();
        --depth;
        return true;
    }

    // One piece of an open element's content: a text run, a comment, CDATA, a child or the end.
    bool content()
    {
        // The text ended while a level was still open, as in "<a>text".
        if (i >= n)
            return malformed();
        if (p[i] != '<')
        {
            // Only a run that shows something counts as an element: the line break and indent
            // between two tags are free, but a reference counts even when it stands for a space,
            // as &#32; does.
            bool visible = false;
            while (i < n && p[i] != '<')
            {
                if (p[i] == '&')
                {
                    if (!reference())
                        return false;
                    visible = true;
                }
                else
                {
                    visible = visible || !isSpace(p[i]);
                    ++i;
                }
            }
            return !visible || countElement();
        }
        if (startsWith("</"))
            return closeTag();
        if (startsWith("<!--"))
        {
            i += 4;
            return skipPast("-->");
        }
        if (startsWith("<![CDATA["))
        {
            i += 9;
            // Counted even when the section is empty, unlike a blank text run.
            return skipPast("]]>") && countElement();
        }
        // Has to come after the comment and CDATA tests, since both of those also begin with "<!"
        // and would be refused here.
        if (startsWith("<!") || startsWith("<?"))
            return declarationOrInstruction();
        return element();
    }
};

} // namespace

juce::String checkOutsideXml(const char* text, size_t size, const XmlLimits& limits)
{
    // Has to come before the scanner is built, because its constructor passes the pointer to
    // memchr.
    if (text == nullptr)
        return kXmlNotWellFormed;
    return OutsideXmlScanner(text, size, limits).run();
}

bool xmlNestingWithin(const char* text, size_t size, int limit) noexcept
{
    // The scanner's containers and strings allocate, and an exception leaving a noexcept function
    // would end the program. Running out of memory therefore counts as not passing.
    try
    {
        XmlLimits limits;
        limits.nesting = limit;
        return checkOutsideXml(text, size, limits).isEmpty();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool isStrictUtf8(const char* text, size_t size) noexcept
{
    auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < size && p[i] != 0)
    {
        const uint8_t lead = p[i];
        int extra = 0;
        uint32_t cp = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte's high bits give the number of bytes that follow, and its low bits start
        // the code point. For C3 A9, extra is 1 and cp starts at 3; the loop below makes it (3 <<
        // 6) | 0x29 = 0xE9.
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            cp = lead & 0x1fu;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            cp = lead & 0x0fu;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            cp = lead & 0x07u;
        }
        else
            return false;
        // The sequence's last byte is at i + extra, which must lie inside the text. A zero byte
        // within the sequence is caught below, as it is no continuation byte.
        if (i + size_t(extra) >= size)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if ((p[i + size_t(k)] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + size_t(k)] & 0x3fu);
        }
        // The smallest code point that needs each number of extra bytes; anything lower is an
        // overlong form. E0 80 AF decodes to 0x2F, below the 0x800 for two extra bytes, and is
        // refused.
        static constexpr uint32_t minimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < minimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text, juce::String& why, const XmlLimits& limits)
{
    why.clear();
    try
    {
        const auto* utf8 = text.toRawUTF8();
        const size_t size = std::strlen(utf8);
        // Comes first because the scanner compares bytes and does not test the encoding of text,
        // comments or attribute values.
        if (!isStrictUtf8(utf8, size))
        {
            why = kXmlNotUtf8;
            return {};
        }
        why = checkOutsideXml(utf8, size, limits);
        if (why.isNotEmpty())
            return {};
        juce::XmlDocument document(text);
        auto parsed = document.getDocumentElement();
        // The parser may still turn down text that the scanner passed, and the caller needs a
        // reason then too.
        if (parsed == nullptr)
            why = kXmlNotWellFormed;
        return parsed;
    }
    catch (const std::bad_alloc&)
    {
        why = "is too large to read into memory";
        return {};
    }
}

std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text)
{
    juce::String why;
    return parseBoundedXml(text, why);
}

juce::String textOfFileBytes(juce::MemoryBlock& bytes)
{
    // Taken before the append, so the added zero byte is not part of the text. The caller's block
    // stays one byte longer afterwards.
    const auto size = bytes.getSize();
    bytes.append("", 1);
    return juce::String::createStringFromData(bytes.getData(), int(size));
}

std::unique_ptr<juce::XmlElement> readBoundedXmlFile(const juce::File& file, juce::String& why)
{
    why.clear();
    if (!file.existsAsFile())
    {
        why = "is missing";
        return {};
    }
    if (!isPlainFile(file))
    {
        why = "is not a regular file";
        return {};
    }
    // Refuses by the size on disk before any memory is taken. The shift turns bytes into MB for
    // the message: 100663296 >> 20 is 96.
    if (file.getSize() > kMaxUserXmlFileBytes)
    {
        why = "is larger than " + juce::String(kMaxUserXmlFileBytes >> 20) + " MB";
        return {};
    }
    try
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes))
        {
            why = "could not be read";
            return {};
        }
        // The file may have grown between the size test and the read, so the bytes actually loaded
        // are measured again.
        if (juce::int64(bytes.getSize()) > kMaxUserXmlFileBytes)
        {
            why = "is larger than " + juce::String(kMaxUserXmlFileBytes >> 20) + " MB";
            return {};
        }
        return parseBoundedXml(textOfFileBytes(bytes), why);
    }
    catch (const std::bad_alloc&)
    {
        why = "is too large to read into memory";
        return {};
    }
}

std::unique_ptr<juce::XmlElement> readBoundedXmlFile(const juce::File& file)
{
    juce::String why;
    return readBoundedXmlFile(file, why);
}

juce::ValueTree readBoundedValueTree(const juce::File& file, juce::String& why)
{
    try
    {
        // Building the value tree allocates after readBoundedXmlFile and its own handler have
        // finished, hence the second handler here.
        if (const auto xml = readBoundedXmlFile(file, why))
            return juce::ValueTree::fromXml(*xml);
    }
    catch (const std::bad_alloc&)
    {
        why = "is too large to read into memory";
    }
    return {};
}

juce::ValueTree readBoundedValueTree(const juce::File& file)
{
    juce::String why;
    return readBoundedValueTree(file, why);
}

} // namespace virn
