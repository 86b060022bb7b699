#include "rig/ShareTree.h"

#include "rig/RigEmbed.h"
#include "storage/BoundedJson.h"
#include "storage/BoundedXml.h"
#include "storage/PlainFile.h"

#include <limits>
#include <set>
#include <vector>

namespace virn::share
{

namespace
{
constexpr const char* factoryPrefix = "virn-factory:";
constexpr const char* codePrefix = "VRN1-";
// Only the start of a capture that is not JSON is searched for licence words.
constexpr int licenceSearchChars = 65536;

bool looksAbsolute(const juce::String& text)
{
    return text.startsWithChar('\\') || text.startsWithChar('/') || (text.length() > 1 && text[1] == ':');
}

void referenceFactoryFiles(juce::ValueTree rig, const FactoryDirs& dirs)
{
    visitFileRefs(rig, [&](juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto key = files.getPropertyName(i);
            const auto text = files.getProperty(key).toString();
            if (text.isEmpty() || text.startsWith(factoryPrefix) || !looksAbsolute(text)
                || !juce::File::isAbsolutePath(text))
                continue;
            const auto reference = factoryRelativePath(juce::File(text), dirs);
            if (reference.isNotEmpty())
                files.setProperty(key, reference, nullptr);
        }
    });
}

juce::ValueTree wrapShare(const juce::ValueTree& rig, const juce::String& app, const juce::String& creator)
{
    juce::ValueTree share("VIRN_SHARE");
    share.setProperty("shareFmt", 1, nullptr);
    share.setProperty("minVersion", "1.60", nullptr);
    share.setProperty("app", app, nullptr);
    share.setProperty("name", rig.getProperty("name"), nullptr);
    share.setProperty("creator", creator, nullptr);
    share.appendChild(rig, nullptr);
    return share;
}

int packedCount(const juce::ValueTree& rig) { return rig.getChildWithName("EMBED").getNumChildren(); }

bool isChildOfSet(const juce::File& file, const juce::File& folder) { return liesWithin(file, folder); }

// A factory reference's path below its folder, or "" when it would leave the folder or is not
// a relative path at all.
juce::String safeRelativePath(const juce::String& sub)
{
    if (sub.isEmpty() || looksAbsolute(sub) || sub.containsChar('\\') || sub.containsChar(':')
        || sub.containsChar('\0'))
        return {};
    for (const auto& part : juce::StringArray::fromTokens(sub, "/", {}))
        if (part.isEmpty() || part == "." || part == "..")
            return {};
    return sub;
}

// Counts the markup of an inflated text as it arrives: each element needs a "<", each attribute
// a "=", so the counts bound the tree that parsing would build, whatever the text's size.
struct MarkupCount
{
    juce::int64 elements = 0, attributes = 0;

    bool add(const char* data, int size) noexcept
    {
        for (int i = 0; i < size; ++i)
        {
            elements += data[i] == '<' ? 1 : 0;
            attributes += data[i] == '=' ? 1 : 0;
        }
        return elements <= kMaxShareElements && attributes <= kMaxShareAttributes;
    }
};

juce::String inflateRaw(const void* compressed, size_t size, bool& overCap, juce::int64 cap)
{
    overCap = false;
    juce::MemoryInputStream source(compressed, size, false);
    juce::GZIPDecompressorInputStream inflater(&source, false, juce::GZIPDecompressorInputStream::deflateFormat);
    juce::MemoryOutputStream text;
    MarkupCount markup;
    char buffer[65536];
    for (;;)
    {
        const int got = inflater.read(buffer, int(sizeof(buffer)));
        if (got <= 0)
            break;
        if (juce::int64(text.getDataSize()) + got > cap || !markup.add(buffer, got))
        {
            overCap = true;
            return {};
        }
        text.write(buffer, size_t(got));
    }
    return text.toUTF8();
}

int codeDigit(char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '-' ? 62 : c == '_' ? 63 : -1;
}

// A pasted code's characters decoded once for all the attempts: the bytes of the first n
// characters are the first n * 6 / 8 of these, so no attempt decodes the code again.
struct DecodedCode
{
    juce::MemoryBlock bytes;
    size_t usable = 0; // characters before the first one outside the code's alphabet

    DecodedCode(const char* chars, size_t size)
    {
        bytes.setSize(size * 6 / 8 + 1);
        auto* out = static_cast<uint8_t*>(bytes.getData());
        uint32_t pending = 0;
        int bits = 0;
        size_t written = 0;
        for (; usable < size; ++usable)
        {
            const int digit = codeDigit(chars[usable]);
            if (digit < 0)
                break;
            pending = (pending << 6) | uint32_t(digit);
            bits += 6;
            if (bits >= 8)
            {
                bits -= 8;
                out[written++] = uint8_t(pending >> bits);
                pending &= (1u << bits) - 1;
            }
        }
    }
};

juce::String decodeBody(const juce::String& body, bool& overCap, juce::int64 cap = kMaxShareTextBytes)
{
    overCap = false;
    // A code cut past a group holds no whole byte there: the rest still decodes.
    const auto code = body.trimCharactersAtEnd("=");
    const auto size = code.getNumBytesAsUTF8();
    const DecodedCode decoded(code.toRawUTF8(), size);
    if (decoded.usable != size)
        return {};
    return inflateRaw(decoded.bytes.getData(), size * 6 / 8, overCap, cap);
}

const char* const incompleteCode = "That code is incomplete. Copy the whole code and try again.";
const char* const unreadable = "That isn't a VIRN preset (it couldn't be read).";

ShareReadResult readPastedCode(const juce::String& text, int at);

ShareReadResult readShareText(const juce::String& text)
{
    MarkupCount markup;
    if (!markup.add(text.toRawUTF8(), int(text.getNumBytesAsUTF8())))
        return { {}, unreadable };
    juce::String why;
    auto xml = parseBoundedXml(text, why);
    return validateShare(std::move(xml), why);
}
} // namespace

juce::String shareLinkPrefix() { return "https://" + juce::String(shareSiteHost) + "/p/"; }

juce::String shareLinkFor(const juce::String& code)
{
    const auto link = shareLinkPrefix() + code;
    return link.length() <= kMaxLinkLength ? link : juce::String();
}

juce::String factoryRelativePath(const juce::File& file, const FactoryDirs& dirs)
{
    if (isChildOfSet(file, dirs.irs))
        return factoryPrefix + juce::String("IRs/") + file.getRelativePathFrom(dirs.irs).replaceCharacter('\\', '/');
    if (isChildOfSet(file, dirs.captures))
        return factoryPrefix + juce::String("Captures/")
               + file.getRelativePathFrom(dirs.captures).replaceCharacter('\\', '/');
    if (isChildOfSet(file, dirs.builtin))
        return factoryPrefix + juce::String("builtin/") + file.getFileName();
    return {};
}

juce::ValueTree makeShare(const juce::ValueTree& rig, const juce::String& app, const juce::String& creator,
                          const FactoryDirs& dirs)
{
    auto copy = rig.createCopy();
    referenceFactoryFiles(copy, dirs);
    copy = RigStore::embedFiles(
        copy, [&dirs](const juce::File& file) { return factoryRelativePath(file, dirs).isNotEmpty(); });
    return wrapShare(copy, app, creator);
}

juce::ValueTree makeRigShare(const juce::ValueTree& rig, const juce::String& app, const juce::String& creator,
                             const FactoryDirs& dirs, int& packed, int& leftOut)
{
    auto copy = rig.createCopy();
    referenceFactoryFiles(copy, dirs);
    juce::StringArray leftOutList;
    copy = RigStore::embedFiles(copy, [&](const juce::File& file) { return skipForRigShare(file, dirs, leftOutList); });
    packed = packedCount(copy);
    leftOut = leftOutList.size();
    return wrapShare(copy, app, creator);
}

bool skipForRigShare(const juce::File& file, const FactoryDirs& dirs, juce::StringArray& leftOutList)
{
    if (factoryRelativePath(file, dirs).isNotEmpty())
        return true;
    if (!file.getFileExtension().equalsIgnoreCase(".nam"))
        return false;
    // A capture too large to carry is dropped by the packer without reading it here.
    if (file.getSize() > RigStore::kMaxEmbeddedFileBytes)
        return false;
    juce::String text;
    try
    {
        text = file.loadFileAsString();
    }
    catch (const std::bad_alloc&)
    {
    }
    bool forbidden = true;
    if (text.isNotEmpty())
    {
        juce::String tested;
        const auto parsed = parseBoundedJson(text);
        if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty("metadata"))
            tested = juce::JSON::toString(object->getProperty("metadata"), true);
        else
            tested = text.substring(0, licenceSearchChars);
        tested = tested.toLowerCase();
        static const char* const words[] = { "tone3000",
                                             "tonehunt",
                                             "t3k",
                                             "no redistribution",
                                             "no-redistribution",
                                             "noredist",
                                             "all rights reserved",
                                             "by-nd",
                                             "nc-nd",
                                             "by nd",
                                             "noderivatives",
                                             "no derivatives" };
        forbidden = false;
        for (const auto* word : words)
            if (tested.contains(word))
                forbidden = true;
    }
    if (!forbidden)
        return false;
    leftOutList.addIfNotAlreadyThere(file.getFullPathName());
    return true;
}

juce::String treeToXmlText(const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return {};
    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::String encodeShareCode(const juce::ValueTree& tree)
{
    const auto text = treeToXmlText(tree);
    if (text.isEmpty())
        return {};
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream deflater(compressed, 9, -15);
        deflater.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
        deflater.flush();
    }
    auto code = juce::Base64::toBase64(compressed.getData(), compressed.getDataSize());
    code = code.replaceCharacter('+', '-').replaceCharacter('/', '_');
    while (code.endsWithChar('='))
        code = code.dropLastCharacters(1);
    return codePrefix + code;
}

ShareReadResult validateShare(std::unique_ptr<juce::XmlElement> xml, const juce::String& whyRefused)
{
    // Text that is simply not XML keeps the plain message; a form refused says which.
    if (xml == nullptr && whyRefused.isNotEmpty() && whyRefused != kXmlNotWellFormed && whyRefused != kXmlNotUtf8)
        return { {}, "That isn't a VIRN preset (it couldn't be read: it " + whyRefused + ")." };
    return validateShare(std::move(xml));
}

ShareReadResult validateShare(std::unique_ptr<juce::XmlElement> xml)
{
    if (xml == nullptr)
        return { {}, unreadable };
    try
    {
        // Exact tags, as the importer looks the rig up by its exact type: a "virn_rig" root would
        // pass here and then be lost there.
        const auto tag = xml->getTagName();
        if (tag == "VIRN_RIG")
        {
            juce::ValueTree share("VIRN_SHARE");
            share.setProperty("shareFmt", 1, nullptr);
            share.setProperty("name", xml->getStringAttribute("name"), nullptr);
            share.appendChild(juce::ValueTree::fromXml(*xml), nullptr);
            return { share, {} };
        }
        if (tag != "VIRN_SHARE")
            return { {}, "That isn't a VIRN preset." };
        auto share = juce::ValueTree::fromXml(*xml);
        const int format = share.hasProperty("shareFmt") ? int(share.getProperty("shareFmt")) : 1;
        if (format >= 2)
            return { {},
                     "This preset was made with a newer VIRN (" + share.getProperty("minVersion").toString()
                         + " or later). Update VIRN to open this preset." };
        if (!share.getChildWithName("VIRN_RIG").isValid())
            return { {}, "That VIRN preset is empty." };
        return { share, {} };
    }
    catch (const std::bad_alloc&)
    {
        return { {}, unreadable };
    }
}

juce::ValueTree rigFromShare(const juce::ValueTree& share, const FactoryDirs& dirs)
{
    const auto found = share.getChildWithName("VIRN_RIG");
    if (!found.isValid())
        return {};
    auto rig = found.createCopy();
    // A file the sender kept on a network share may travel inside: its reference is left for the
    // unpack to point at the copy (the importer cuts it when the copy does not arrive).
    std::set<juce::String> carried;
    for (const auto& file : rig.getChildWithName("EMBED"))
        carried.insert(file.getProperty("path").toString().toLowerCase());
    visitFileRefs(rig, [&](juce::ValueTree files) {
        for (int i = 0; i < files.getNumProperties(); ++i)
        {
            const auto key = files.getPropertyName(i);
            const auto text = files.getProperty(key).toString();
            if (RigStore::namesNetworkShare(text))
            {
                if (carried.count(text.toLowerCase()) == 0)
                    files.setProperty(key, RigStore::storedFileNameOf(text), nullptr);
                continue;
            }
            if (!text.startsWith(factoryPrefix))
                continue;
            const auto rest = text.fromFirstOccurrenceOf(factoryPrefix, false, false);
            const auto& base = rest.startsWith("IRs/")       ? dirs.irs
                               : rest.startsWith("builtin/") ? dirs.builtin
                                                             : dirs.captures;
            const auto sub = safeRelativePath(rest.fromFirstOccurrenceOf("/", false, false));
            if (base == juce::File() || sub.isEmpty())
                continue;
            const auto candidate = base.getChildFile(sub);
            if (liesWithin(candidate, base) && candidate.existsAsFile())
                files.setProperty(key, candidate.getFullPathName(), nullptr);
        }
    });
    return rig;
}

juce::String decodeShareCodeBody(const juce::String& body)
{
    bool overCap = false;
    return decodeBody(body, overCap);
}

ShareReadResult readPastedShare(const juce::String& pasted)
{
    if (pasted.length() > kMaxPastedChars)
        return { {}, unreadable };
    const auto text = pasted.trim();
    if (text.startsWithChar('<'))
    {
        auto fromXml = readShareText(text);
        // Plain-text mail sends a link between angle brackets ("<https://.../p/VRN1-...>"): text
        // that is no share as XML but holds a code is read for that code.
        if (fromXml.error.isEmpty() || !text.contains(codePrefix))
            return fromXml;
        auto fromCode = readPastedCode(text, text.indexOf(codePrefix));
        return fromCode.error.isEmpty() && fromCode.tree.isValid() ? fromCode : fromXml;
    }
    const int at = text.indexOf(codePrefix);
    if (at < 0)
        return { {}, "Paste a VIRN code (VRN1-...) or an " + juce::String(shareSiteHost) + "/p/ link." };
    return readPastedCode(text, at);
}

namespace
{
ShareReadResult readPastedCode(const juce::String& text, int at)
{

    // The code's characters gathered in one pass, with where each token ends: every attempt
    // below then takes a prefix of them. Cutting tokens out of the text by index would walk it
    // from its start again for each token, in each attempt.
    juce::MemoryOutputStream joined;
    // Only the last tokens are ever tried: the ends of the ones before them are not kept.
    std::vector<size_t> ends;
    size_t tokens = 0;
    bool inToken = false;
    auto p = text.getCharPointer();
    for (int skip = 0; skip < at + 5; ++skip)
        ++p;
    for (;; ++p)
    {
        const auto c = *p;
        const bool inCode = c != 0 && (juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-');
        if (inCode)
        {
            // A letter beyond ASCII is no base 64 character: it stands here as one that fails alike.
            joined.writeByte(c < 128 ? char(c) : '?');
            inToken = true;
            continue;
        }
        if (inToken)
        {
            ends.push_back(joined.getDataSize());
            ++tokens;
            if (ends.size() >= size_t(2 * kMaxPasteAttempts))
                ends.erase(ends.begin(), ends.begin() + kMaxPasteAttempts);
        }
        inToken = false;
        if (c == 0 || !juce::CharacterFunctions::isWhitespace(c))
            break;
    }

    ShareReadResult firstRefusal;
    bool refused = false;
    // All attempts together inflate at most the largest share and a little more: a large code
    // that was refused is not inflated and parsed again for each shorter try.
    juce::int64 budget = kMaxShareTextBytes + kMaxShareTextBytes / 8;
    const auto firstKept = juce::int64(tokens) - juce::int64(ends.size());
    const int count = int(juce::jmin(tokens, size_t(std::numeric_limits<int>::max())));
    const int lowest = juce::jmax(1, count - kMaxPasteAttempts + 1);
    std::unique_ptr<DecodedCode> decoded;
    try
    {
        decoded = std::make_unique<DecodedCode>(static_cast<const char*>(joined.getData()), joined.getDataSize());
    }
    catch (const std::bad_alloc&)
    {
        return { {}, unreadable };
    }
    for (int k = count; k >= lowest; --k)
    {
        const auto chars = ends[size_t(juce::int64(k - 1) - firstKept)];
        if (chars > decoded->usable)
            continue; // a character that is no base 64 one: this many tokens cannot decode
        bool overCap = false;
        const auto cap = juce::jmin(kMaxShareTextBytes, budget);
        const auto shareText = inflateRaw(decoded->bytes.getData(), chars * 6 / 8, overCap, cap);
        if (overCap && cap < kMaxShareTextBytes)
            break; // the budget is spent: what the tries so far said stands
        if (overCap)
            return { {}, unreadable };
        budget -= shareText.getNumBytesAsUTF8();
        if (shareText.isEmpty())
            continue;
        auto result = readShareText(shareText);
        if (result.error.isEmpty() && result.tree.isValid())
            return result;
        if (!refused)
        {
            refused = true;
            firstRefusal = result;
        }
    }
    if (refused)
        return firstRefusal;
    return { {}, incompleteCode };
}
} // namespace

} // namespace virn::share
