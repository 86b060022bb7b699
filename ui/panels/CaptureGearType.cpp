#include "ui/panels/CaptureGearType.h"

#include "storage/PlainFile.h"

#include <cstring>
#include <memory>
#include <optional>

namespace virn::ui
{

namespace
{
// A forward-only JSON reader over a byte budget. It understands just enough to walk objects,
// skip any value and read strings; any malformed or over-deep input ends the probe.
class JsonProbe
{
public:
    JsonProbe(juce::InputStream& s, int64_t budget) : in(s), left(budget) {}

    std::optional<juce::String> gearType()
    {
        if (!expect('{'))
            return std::nullopt;
        return walkObject(0, false);
    }

    // From a quote that opens a "metadata" key: the gear type of the object it names.
    std::optional<juce::String> gearTypeOfMetadataMember()
    {
        if (!expect('"'))
            return std::nullopt;
        const auto key = readString(true);
        if (!key || *key != "metadata" || !expect(':') || !expect('{'))
            return std::nullopt;
        return walkObject(1, true);
    }

    // Whether the reading stopped at the byte budget rather than at the end of the stream.
    bool ranOutOfBudget() const { return budgetSpent; }

private:
    static constexpr int maxDepth = 64;

    int next()
    {
        if (peeked >= 0)
        {
            const int c = peeked;
            peeked = -1;
            return c;
        }
        if (left <= 0)
        {
            budgetSpent = !in.isExhausted();
            return -1;
        }
        if (in.isExhausted())
            return -1;
        --left;
        char c = 0;
        return in.read(&c, 1) == 1 ? int(static_cast<unsigned char>(c)) : -1;
    }

    int peekNonSpace()
    {
        int c = next();
        while (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            c = next();
        peeked = c;
        return c;
    }

    bool expect(int wanted)
    {
        if (peekNonSpace() != wanted)
            return false;
        next();
        return true;
    }

    // After the opening quote: the string's bytes, escapes decoded as far as a probe needs.
    std::optional<juce::String> readString(bool keep)
    {
        juce::MemoryOutputStream bytes;
        for (;;)
        {
            int c = next();
            if (c < 0)
                return std::nullopt;
            if (c == '"')
                break;
            if (c == '\\')
            {
                c = next();
                if (c < 0)
                    return std::nullopt;
                if (c == 'u')
                {
                    for (int i = 0; i < 4; ++i)
                        if (next() < 0)
                            return std::nullopt;
                    c = '?';
                }
                else if (c == 'n' || c == 't' || c == 'r' || c == 'b' || c == 'f')
                {
                    c = ' ';
                }
            }
            if (keep && bytes.getDataSize() < 4096)
                bytes.writeByte(char(c));
        }
        return keep ? bytes.toUTF8() : juce::String();
    }

    bool skipValue(int depth)
    {
        const int c = peekNonSpace();
        if (c == '"')
        {
            next();
            return readString(false).has_value();
        }
        if (c == '{' || c == '[')
        {
            if (depth >= maxDepth)
                return false;
            next();
            const int close = c == '{' ? '}' : ']';
            if (peekNonSpace() == close)
            {
                next();
                return true;
            }
            for (;;)
            {
                if (c == '{')
                {
                    if (!expect('"') || !readString(false) || !expect(':'))
                        return false;
                }
                if (!skipValue(depth + 1))
                    return false;
                const int after = peekNonSpace();
                next();
                if (after == close)
                    return true;
                if (after != ',')
                    return false;
            }
        }
        // A number or a literal: everything up to the next separator.
        bool any = false;
        for (int d = peekNonSpace();
             d >= 0 && d != ',' && d != '}' && d != ']' && d != ' ' && d != '\n' && d != '\r' && d != '\t';
             d = peekNonSpace())
        {
            next();
            any = true;
        }
        return any;
    }

    // Inside an object whose '{' was read. In the top level it looks for "metadata"; inside
    // the metadata for "gear_type". An empty result means the object ended without it.
    std::optional<juce::String> walkObject(int depth, bool inMetadata)
    {
        if (peekNonSpace() == '}')
            return juce::String();
        for (;;)
        {
            if (!expect('"'))
                return std::nullopt;
            const auto key = readString(true);
            if (!key || !expect(':'))
                return std::nullopt;
            if (!inMetadata && *key == "metadata" && peekNonSpace() == '{')
            {
                next();
                auto found = walkObject(depth + 1, true);
                if (!found || found->isNotEmpty())
                    return found;
            }
            else if (inMetadata && *key == "gear_type" && peekNonSpace() == '"')
            {
                next();
                auto value = readString(true);
                if (!value)
                    return std::nullopt;
                // An empty gear type counts as none, but the field was found.
                return value->trim().toLowerCase().isEmpty() ? juce::String(" ") : value->trim().toLowerCase();
            }
            else if (!skipValue(depth + 1))
            {
                return std::nullopt;
            }
            const int after = peekNonSpace();
            next();
            if (after == '}')
                return juce::String();
            if (after != ',')
                return std::nullopt;
        }
    }

    juce::InputStream& in;
    int64_t left;
    int peeked = -1;
    bool budgetSpent = false;
};

// The last few "metadata" keys in the stream's final gearTypeTailBytes, latest first: a document
// that ends with its metadata names it there. Only a handful are tried, so a tail made of such
// keys costs a bounded walk.
std::optional<juce::String> probeTail(juce::InputStream& in, int64_t headBytes)
{
    const auto total = in.getTotalLength();
    if (total <= headBytes)
        return std::nullopt;
    const juce::int64 start = juce::jmax(juce::int64(headBytes), total - juce::int64(gearTypeTailBytes));
    if (!in.setPosition(start))
        return std::nullopt;
    juce::MemoryBlock tail;
    if (in.readIntoMemoryBlock(tail, static_cast<ssize_t>(total - start)) <= 0)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(tail.getData());
    const auto size = tail.getSize();
    static constexpr char key[] = "\"metadata\"";
    constexpr size_t keyLength = sizeof(key) - 1;
    constexpr int maxTries = 8;
    int tries = 0;
    for (size_t at = size >= keyLength ? size - keyLength + 1 : 0; at-- > 0 && tries < maxTries;)
    {
        if (std::memcmp(bytes + at, key, keyLength) != 0 || (at > 0 && bytes[at - 1] == '\\'))
            continue;
        ++tries;
        juce::MemoryInputStream member(bytes + at, size - at, false);
        JsonProbe probe(member, static_cast<int64_t>(size - at));
        if (auto found = probe.gearTypeOfMetadataMember(); found && found->isNotEmpty())
            return found;
    }
    return std::nullopt;
}
} // namespace

juce::String probeCaptureGearType(juce::InputStream& in, int64_t maxBytes)
{
    const auto begin = in.getPosition();
    std::optional<juce::String> found;
    bool spent = false;
    {
        juce::BufferedInputStream buffered(in, 64 * 1024);
        JsonProbe probe(buffered, maxBytes);
        found = probe.gearType();
        spent = probe.ranOutOfBudget();
    }
    // A document still open at the bound may carry its metadata at its end.
    if (spent && !(found && found->isNotEmpty()))
        found = probeTail(in, begin + maxBytes);
    return found ? found->trim() : juce::String();
}

juce::String probeCaptureGearType(const juce::File& file, int64_t maxBytes)
{
    // Not a pipe or a device: the drop that asks waits on the message thread.
    if (!file.existsAsFile() || !isPlainFile(file))
        return {};
    auto stream = file.createInputStream();
    if (stream == nullptr || !stream->openedOk())
        return {};
    return probeCaptureGearType(*stream, maxBytes);
}

} // namespace virn::ui
