/*
 * Screens JSON text before the framework's parser sees it, then parses it and repairs split
 * surrogate pairs. A file passes through size, zero-byte and decoding checks in
 * readBoundedJsonFile(), then parseBoundedJson() tests the UTF-8, runs the scanner, parses, and
 * joins surrogates in values and key names. The scanner enforces limits and is no validator: text
 * it lets through may still be refused by the parser. On failure the caller's result is void and
 * the returned Result carries the reason. jsonNestingWithin() is a separate check that the parsing
 * path does not call.
 */
#include "storage/BoundedJson.h"

#include "storage/BoundedXml.h"
#include "storage/PlainFile.h"

#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace virn
{
namespace
{

// Walks the text as the framework's parser does, token by token, without building anything.
class OutsideJsonScanner
{
public:
    // The scanner keeps a reference to the limits and views into the text, so both must outlive
    // it; checkOutsideJson() uses it as a temporary within one call.
    OutsideJsonScanner(const char* text, size_t size, const JsonLimits& limits)
        : p(reinterpret_cast<const unsigned char*>(text)), n(size), limits(limits)
    {
        if (const void* zero = std::memchr(p, 0, n))
            n = size_t(static_cast<const unsigned char*>(zero) - p);
    }

    // Returns the first reason found, or an empty string at the end of the text. Commas, letters
    // and other characters without a case here are stepped over.
    juce::String run()
    {
        while (i < n)
        {
            const int c = p[i];
            if (c == '"' || c == '\'')
            {
                if (!string())
                    return why;
            }
            else if (c == '{' || c == '[')
            {
                // Tested before the push, so with a limit of 256 the 257th open bracket is refused
                // and the stack never outgrows the limit.
                if (int(open.size()) >= limits.nesting)
                    return "nests deeper than " + juce::String(limits.nesting) + " levels";
                open.push_back({ c == '{', 0 });
                ++i;
            }
            else if (c == '}' || c == ']')
            {
                // A closing bracket pops the innermost level whichever kind it is, and a surplus
                // one is ignored; matching the kinds is left to the parser.
                if (!open.empty())
                    open.pop_back();
                ++i;
            }
            else if (c == ':')
            {
                if (!key())
                    return why;
                ++i;
            }
            else if (c == '-')
            {
                // The parser skips white space after the sign and takes the next character as a
                // digit whatever it is.
                ++i;
                while (i < n && isSpace(p[i]))
                    ++i;
                // The index stays on the digit, so the next turn of the loop reads it through
                // number() and the size limits hold for negative numbers too.
                if (i >= n || !isDigit(p[i]))
                    return "holds a '-' that begins no number";
            }
            else if (isDigit(c))
            {
                if (!number())
                    return why;
            }
            else
                ++i;
        }
        return {};
    }

private:
    struct Level
    {
        bool object;
        int keys;
    };
    const unsigned char* p;
    size_t n;
    size_t i = 0;
    const JsonLimits& limits;
    juce::String why;
    std::vector<Level> open;
    long long keys = 0;
    // The raw bytes between the quotes of the latest string, with escapes undecoded: a key spelled
    // once plainly and once with an escape counts as two names.
    std::string_view lastString;
    std::unordered_set<std::string_view> names;

    static bool isSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }
    static bool isDigit(int c) { return c >= '0' && c <= '9'; }
    bool fail(const juce::String& reason)
    {
        why = reason;
        return false;
    }

    bool string()
    {
        const int quote = p[i++];
        const size_t start = i;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. When the backslash is the last character the step is 1, which leaves i at n and
        // not beyond it.
        while (i < n && p[i] != quote)
            i += (p[i] == '\\' && i + 1 < n) ? 2 : 1;
        if (i >= n)
            return fail("holds a string that never ends");
        lastString = std::string_view(reinterpret_cast<const char*>(p + start), i - start);
        ++i;
        return true;
    }

    // A ':' inside an object ends a key, the string before it.
    bool key()
    {
        // A ':' outside an object counts as no key and is left for the parser to judge.
        if (open.empty() || !open.back().object)
            return true;
        // Repeated keys count each time here and in the total, while names holds a repeated
        // spelling once for the whole text. Exactly the limit is allowed.
        if (++open.back().keys > limits.keysPerObject)
            return fail("holds an object of more than " + juce::String(limits.keysPerObject) + " keys");
        if (++keys > limits.keys)
            return fail("holds more than " + juce::String(limits.keys) + " keys");
        if (names.count(lastString) == 0)
        {
            // Tested just for a new name, so a text that has used up its names may go on repeating
            // them.
            if (names.size() >= size_t(limits.names))
                return fail("uses more than " + juce::String(limits.names) + " different key names");
            names.insert(lastString);
        }
        return true;
    }

    // Digits, then what the framework's double reader takes after them.
    bool number()
    {
        constexpr auto most = std::numeric_limits<long long>::max();
        long long value = 0;
        for (; i < n && isDigit(p[i]); ++i)
        {
            const int digit = p[i] - '0';
            // Rearranged from value * 10 + digit > most, which would itself overflow. After
            // 922337203685477580 a 7 gives exactly the maximum and passes, while an 8 is refused.
            // The sign is not seen here, so the lowest negative 64-bit integer is refused as well.
            if (value > (most - digit) / 10)
                return fail("holds an integer too large for 64 bits");
            value = value * 10 + digit;
        }
        if (i < n && p[i] == '.')
            for (++i; i < n && isDigit(p[i]); ++i)
            {
            }
        if (i < n && (p[i] == 'e' || p[i] == 'E'))
        {
            ++i;
            if (i < n && (p[i] == '+' || p[i] == '-'))
                ++i;
            // Leading zeros do not count towards the digit limit: an exponent written 0000000012
            // has two digits.
            while (i < n && p[i] == '0')
                ++i;
            int digits = 0;
            for (; i < n && isDigit(p[i]); ++i)
                if (++digits > kMaxUserJsonExponentDigits)
                    return fail("holds a number with an exponent of more than "
                                + juce::String(kMaxUserJsonExponentDigits) + " digits");
        }
        return true;
    }
};

} // namespace

juce::String checkOutsideJson(const char* text, size_t size, const JsonLimits& limits)
{
    // No text means nothing to refuse, so null gives the same empty answer as a text that passes.
    if (text == nullptr)
        return {};
    return OutsideJsonScanner(text, size, limits).run();
}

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
                // Without this stop the step below would land on the terminator and the loop's own
                // step would go past it.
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
            // With a limit of 2, "[[" passes and the third bracket ends the scan.
            if (++depth > limit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

namespace
{
bool isSurrogate(juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdfff; }

bool holdsSurrogate(const juce::String& s)
{
    for (auto p = s.getCharPointer(); !p.isEmpty();)
        if (isSurrogate(p.getAndAdvance()))
            return true;
    return false;
}

// The framework's writer puts a character beyond 16 bits (an emoji, a rare CJK character) as
// the two escapes of its UTF-16 surrogate pair, and its reader takes each escape for a character
// of its own: a name or path written with one came back as two broken characters.
juce::String joinedSurrogates(const juce::String& s)
{
    if (!holdsSurrogate(s))
        return s;
    juce::String joined;
    // Joining never lengthens the text: a pair takes six bytes as two separate characters and four
    // as one.
    joined.preallocateBytes(s.getNumBytesAsUTF8());
    for (auto p = s.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // Joins a high half followed directly by a low one: 0xd83d and 0xde00 give 0x10000 +
        // 0xf400 + 0x200 = 0x1f600. A half without its partner is copied unchanged, and at the end
        // of the text *p is the terminator, which fails the test.
        if (c >= 0xd800 && c < 0xdc00 && *p >= 0xdc00 && *p <= 0xdfff)
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
        joined += c;
    }
    return joined;
}

// Nested no deeper than the parser was allowed to go.
void joinSurrogatesIn(juce::var& v)
{
    if (v.isString())
    {
        if (holdsSurrogate(v.toString()))
            v = joinedSurrogates(v.toString());
    }
    else if (auto* array = v.getArray())
    {
        for (auto& element : *array)
            joinSurrogatesIn(element);
    }
    else if (auto* object = v.getDynamicObject())
    {
        auto& properties = object->getProperties();
        bool renamed = false;
        for (int i = 0; i < properties.size(); ++i)
        {
            // The value is changed in place; names are just noted here, because replacing them
            // means rebuilding the set.
            joinSurrogatesIn(*properties.getVarPointerAt(i));
            renamed = renamed || holdsSurrogate(properties.getName(i).toString());
        }
        if (renamed)
        {
            juce::NamedValueSet joined;
            // Rebuilt in the same order. If two names become equal once joined, set() overwrites
            // and the later value stays.
            for (const auto& property : properties)
                joined.set(joinedSurrogates(property.name.toString()), property.value);
            properties = joined;
        }
    }
}
} // namespace

juce::Result parseBoundedJson(const juce::String& text, juce::var& result, const JsonLimits& limits)
{
    result = juce::var();
    try
    {
        const auto* utf8 = text.toRawUTF8();
        const size_t size = std::strlen(utf8);
        // The order matters: the scanner and the parser run on text already known to be UTF-8, and
        // the parser runs after the scanner has accepted the nesting and the number sizes.
        if (!isStrictUtf8(utf8, size))
            return juce::Result::fail("The text is not UTF-8");
        if (const auto why = checkOutsideJson(utf8, size, limits); why.isNotEmpty())
            return juce::Result::fail("The text " + why);
        auto parsed = juce::JSON::parse(text, result);
        // Clears whatever a failed parse may have left in the result.
        if (parsed.failed())
            result = juce::var();
        else
            joinSurrogatesIn(result);
        return parsed;
    }
    catch (const std::bad_alloc&)
    {
        result = juce::var();
        return juce::Result::fail("The text is too large to read into memory");
    }
}

juce::var parseBoundedJson(const juce::String& text)
{
    juce::var result;
    // The Result is dropped on purpose of the signature: a refusal shows as a void value, which a
    // text of plain null also gives.
    parseBoundedJson(text, result);
    return result;
}

juce::Result readBoundedJsonFile(const juce::File& file, juce::int64 maxBytes, juce::var& result,
                                 const JsonLimits& limits)
{
    result = juce::var();
    const auto name = file.getFileName();
    if (!file.existsAsFile())
        return juce::Result::fail(name + " is missing");
    if (!isPlainFile(file))
        return juce::Result::fail(name + " is not a regular file");
    // Refuses by the reported size before anything is loaded. The test is repeated on the loaded
    // bytes, because the file can grow between the two.
    if (file.getSize() > maxBytes)
        return juce::Result::fail(name + " is larger than " + juce::String(maxBytes) + " bytes");
    try
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes))
            return juce::Result::fail(name + " could not be read");
        if (juce::int64(bytes.getSize()) > maxBytes)
            return juce::Result::fail(name + " is larger than " + juce::String(maxBytes) + " bytes");
        // Looked for in the raw bytes, since parseBoundedJson() measures its text with strlen and
        // would stop at the first zero.
        if (std::memchr(bytes.getData(), 0, bytes.getSize()) != nullptr)
            return juce::Result::fail(name + " holds a zero byte");
        const auto text = textOfFileBytes(bytes);
        // Returns before the parser is asked, so a blank file is a success with a void result;
        // callers that need content must test the value.
        if (text.trim().isEmpty())
            return juce::Result::ok();
        const auto parsed = parseBoundedJson(text, result, limits);
        // The file name goes in front of the parser's or scanner's reason, as in "name: The text
        // nests deeper than 256 levels".
        if (parsed.failed())
            return juce::Result::fail(name + ": " + parsed.getErrorMessage());
        return parsed;
    }
    catch (const std::bad_alloc&)
    {
        // Loading, decoding and building messages can all run out of memory here, outside the
        // handler in parseBoundedJson().
        result = juce::var();
        return juce::Result::fail(name + " is too large to read into memory");
    }
}

} // namespace virn
