#include "storage/BoundedJson.h"
#include "storage/CaptureCatalog.h"
#include "storage/UserDataStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include <cstdlib>
#include <sys/stat.h>

using namespace virn;

namespace
{
juce::String repeated(const juce::String& piece, int times)
{
    const auto one = piece.toStdString();
    std::string s;
    s.reserve(one.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        s += one;
    return juce::String(s);
}

juce::String nested(int levels) { return repeated("[", levels) + repeated("]", levels); }

// Bytes as a file holds them, zero bytes included, as the framework's file reading makes them a
// string (which keeps what follows a zero byte inside, unseen by anything that stops there).
juce::String framedText(const std::string& bytes)
{
    return juce::String::createStringFromData(bytes.data(), int(bytes.size()));
}

// 120 KB that the framework's parser, past the '-', reads on beyond the zero byte into nesting
// no guard has seen; the 0xff makes the text Windows-1252, which keeps the zero.
std::string minusBeforeAZero()
{
    return "{\"files\": {\"a.nam\": {\"title\": \"\xff\", \"n\": -" + std::string(1, '\0') + std::string(120000, '[');
}

juce::String objectOfKeys(int count, const juce::String& prefix)
{
    juce::MemoryOutputStream out;
    out << "{";
    for (int k = 0; k < count; ++k)
        out << (k > 0 ? "," : "") << "\"" << prefix << k << "\":1";
    out << "}";
    return out.toString();
}

using Clock = std::chrono::steady_clock;
} // namespace

TEST(BoundedJson, NestingIsCountedOutsideStringsOnly)
{
    const struct
    {
        juce::String text;
        int limit;
        bool within;
    } cases[] = {
        { nested(3), 3, true },
        { nested(4), 3, false },
        { "{\"a\": [{\"b\": []}]}", 4, true },
        { "{\"a\": [{\"b\": []}]}", 3, false },
        { "[\"[[[[\"]", 1, true },          // brackets inside a string
        { "[\"\\\"[[[[\"]", 1, true },      // after an escaped quote the string goes on
        { "['[[[[']", 1, true },            // the framework also reads single-quoted strings
        { "[\"it's\", [[]]]", 3, true },    // an apostrophe inside a double-quoted string
        { "[\"it's\", [[[]]]]", 3, false }, // and the nesting after it still counts
        { "]]]]" + nested(2), 2, true },    // stray closers do not earn credit
        { "[\"unterminated \\", 1, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonNestingWithin(c.text, c.limit), c.within) << c.text;
}

// Text nested deeper than the bound is refused before the framework's parser (which recurses
// once per level) sees it; text within it parses as before.
TEST(BoundedJson, DeepTextIsRefusedAndTheRestParses)
{
    juce::var out = 5;
    EXPECT_TRUE(parseBoundedJson(nested(100000), out).failed());
    EXPECT_TRUE(out.isVoid());
    EXPECT_TRUE(parseBoundedJson(repeated("{\"a\":", 100000)).isVoid());
    EXPECT_TRUE(parseBoundedJson(nested(kMaxUserJsonNesting + 1)).isVoid());
    EXPECT_TRUE(parseBoundedJson(nested(kMaxUserJsonNesting)).isArray());
    EXPECT_EQ(parseBoundedJson("{\"k\": [1, 2]}").getProperty("k", {}).size(), 2);
    EXPECT_TRUE(parseBoundedJson("{\"k\": ").isVoid());
}

// The settings file in the user's folder, nested far too deep, reads as missing.
TEST(BoundedJson, UiSettingsFileNestedTooDeepReadsAsMissing)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-bounded-json-" + juce::Uuid().toString());
    dir.createDirectory();
    setenv("VIRN_USER_DIR", dir.getFullPathName().toRawUTF8(), 1);
    const auto settings = dir.getChildFile("ui-settings.json");
    settings.replaceWithText("{\"scale\": 2, \"deep\": " + nested(100000) + "}");
    EXPECT_TRUE(readUiSetting("scale").isVoid());
    settings.replaceWithText("{\"scale\": 2}");
    EXPECT_EQ(static_cast<int>(readUiSetting("scale")), 2);
    unsetenv("VIRN_USER_DIR");
    dir.deleteRecursively();
}

// What the framework's parser would read unseen, overflow on, or take minutes over is refused by
// the guard with a reason, within a fraction of a second; the plain forms still parse.
TEST(BoundedJson, TheGuardSeesWhatTheParserWouldReadAndBoundsKeys)
{
    juce::String spread = "[";
    for (int k = 0; k <= kMaxUserJsonKeys / 1000; ++k)
        spread << (k > 0 ? "," : "") << objectOfKeys(1000, "k");
    spread << "]";
    const struct
    {
        juce::String text, reason;
    } refused[] = {
        { framedText(minusBeforeAZero()), "'-'" },
        { framedText(std::string("[-") + std::string(1, '\0') + "1]"), "'-'" },
        { "[-x]", "'-'" },
        { "[- ]", "'-'" },
        { "[12345678901234567890]", "64 bits" },
        { "[-9223372036854775808]", "64 bits" },
        { "{\"n\": 99999999999999999999.5}", "64 bits" },
        { "[1e123456789]", "exponent" },
        { "[1.5E+000000001234567890]", "exponent" },
        { objectOfKeys(kMaxUserJsonKeysPerObject + 1, "k"), "object of more than" },
        { spread, "more than " + juce::String(kMaxUserJsonKeys) + " keys" },
        { "[" + objectOfKeys(kMaxUserJsonNames / 2 + 1, "a") + "," + objectOfKeys(kMaxUserJsonNames / 2, "b") + "]",
          "different key names" },
        { "[\"never ends", "never ends" },
    };
    for (const auto& c : refused)
    {
        const auto started = Clock::now();
        juce::var out = 5;
        const auto result = parseBoundedJson(c.text, out);
        EXPECT_TRUE(result.failed()) << c.text.substring(0, 60);
        EXPECT_TRUE(result.getErrorMessage().contains(c.reason)) << result.getErrorMessage();
        EXPECT_TRUE(out.isVoid());
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(1)) << c.text.substring(0, 60);
    }

    const auto numbers = parseBoundedJson("[- 5, 9223372036854775807, -9223372036854775807, 1.5e-3, 2E+308, 0.000001]");
    ASSERT_TRUE(numbers.isArray());
    EXPECT_EQ(int(numbers[0]), -5);
    EXPECT_EQ(juce::int64(numbers[1]), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ(juce::int64(numbers[2]), -std::numeric_limits<juce::int64>::max());
    EXPECT_DOUBLE_EQ(double(numbers[3]), 0.0015);
    EXPECT_EQ(parseBoundedJson("{\"a-b\": \"x-y\", \"c\": [true, false, null]}")["a-b"].toString(), "x-y");
    EXPECT_EQ(parseBoundedJson(objectOfKeys(kMaxUserJsonKeysPerObject, "k")).getDynamicObject()->getProperties().size(),
              kMaxUserJsonKeysPerObject);
}

// A file is read whole, within its cap and only when it is a regular file holding no zero byte.
TEST(BoundedJson, FilesAreReadWithinTheirCaps)
{
    const juce::TemporaryFile temp(".json");
    const auto file = temp.getFile();
    juce::var out = 5;
    EXPECT_TRUE(readBoundedJsonFile(file, 1000, out).getErrorMessage().contains("missing"));

    const auto hostile = minusBeforeAZero();
    ASSERT_TRUE(file.replaceWithData(hostile.data(), hostile.size()));
    const auto started = Clock::now();
    const auto zero = readBoundedJsonFile(file, 1 << 20, out);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(zero.getErrorMessage().contains("zero byte")) << zero.getErrorMessage();
    EXPECT_TRUE(out.isVoid());

    ASSERT_TRUE(file.replaceWithText("{\"scale\": 2}"));
    EXPECT_TRUE(readBoundedJsonFile(file, 5, out).getErrorMessage().contains("larger than")) << "over its cap";
    ASSERT_TRUE(readBoundedJsonFile(file, 1000, out).wasOk());
    EXPECT_EQ(int(out["scale"]), 2);
    ASSERT_TRUE(file.replaceWithText(" \n"));
    EXPECT_TRUE(readBoundedJsonFile(file, 1000, out).wasOk());
    EXPECT_TRUE(out.isVoid()) << "an empty file holds nothing";
    ASSERT_TRUE(file.replaceWithData("\xef\xbb\xbf", 3));
    EXPECT_TRUE(readBoundedJsonFile(file, 1000, out).wasOk());
    EXPECT_TRUE(out.isVoid()) << "nothing but a byte-order mark";
    ASSERT_TRUE(file.replaceWithData("\xef\xbb\xbf{\"scale\": 3}", 15));
    ASSERT_TRUE(readBoundedJsonFile(file, 1000, out).wasOk());
    EXPECT_EQ(int(out["scale"]), 3);

    // A FIFO named like a settings file would block the read for ever.
    const auto fifo = file.getSiblingFile("fifo-" + juce::Uuid().toString() + ".json");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE(readBoundedJsonFile(fifo, 1000, out).getErrorMessage().contains("not a regular file"));
    fifo.deleteFile();
}

// The 120 KB catalogue beside a capture, and one of half a million keys: the entry is not found, at
// once; as the settings file, every read gives nothing and the next write keeps the file aside.
TEST(BoundedJson, HostileCataloguesAndSettingsFilesAreRefusedAndKept)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-bounded-json-" + juce::Uuid().toString());
    ASSERT_TRUE(dir.createDirectory().wasOk());
    const auto capture = dir.getChildFile("a.nam");
    ASSERT_TRUE(capture.replaceWithText("{}"));
    const auto catalogue = dir.getChildFile("catalog.json");
    const auto hostile = minusBeforeAZero();
    const auto million = objectOfKeys(500000, "k");
    for (const auto& bytes : { hostile, million.toStdString() })
    {
        ASSERT_TRUE(catalogue.replaceWithData(bytes.data(), bytes.size()));
        const auto started = Clock::now();
        CatalogEntry entry;
        EXPECT_FALSE(findCatalogEntry(capture, entry));
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
    }

    setenv("VIRN_USER_DIR", dir.getFullPathName().toRawUTF8(), 1);
    const auto settings = dir.getChildFile("ui-settings.json");
    ASSERT_TRUE(settings.replaceWithData(hostile.data(), hostile.size()));
    EXPECT_TRUE(readUiSetting("scale").isVoid());
    EXPECT_EQ(countUiSettings(), 0);
    EXPECT_TRUE(writeUiSetting("scale", 2));
    EXPECT_EQ(int(readUiSetting("scale")), 2);
    juce::MemoryBlock kept;
    ASSERT_TRUE(dir.getChildFile("ui-settings.json.bak").loadFileAsData(kept));
    EXPECT_EQ(kept, juce::MemoryBlock(hostile.data(), hostile.size())) << "the refused file is kept as it was";
    unsetenv("VIRN_USER_DIR");
    dir.deleteRecursively();
}
