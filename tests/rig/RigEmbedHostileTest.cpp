// Rigs that carry files, as they arrive from someone else or leave for someone else: too many
// files, data damaged on the way, and rigs whose carried files add up past what a rig file may
// be read with.
#include "rig/RigEmbed.h"
#include "rig/ShareTree.h"
#include "storage/BoundedXml.h"
#include "storage/WholeFile.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

namespace virn::test
{
namespace
{

juce::ValueTree fileChild(const juce::String& name, const juce::String& data, const juce::String& path)
{
    juce::ValueTree file("FILE");
    file.setProperty("path", path, nullptr);
    file.setProperty("name", name, nullptr);
    file.setProperty("data", data, nullptr);
    return file;
}

juce::ValueTree rigNaming(const juce::String& key, const juce::String& path)
{
    juce::ValueTree rig("VIRN_RIG"), files("FILES");
    rig.setProperty("name", "Received", nullptr);
    files.setProperty(key, path, nullptr);
    rig.appendChild(files, nullptr);
    return rig;
}

int filesIn(const juce::File& folder) { return folder.getNumberOfChildFiles(juce::File::findFiles, "*"); }

// What the other computer's import does with the file an export wrote.
juce::ValueTree readBack(const juce::File& file, juce::String& why)
{
    const auto xml = readBoundedXmlFile(file, why);
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

} // namespace

// Each file up to the cap travels, but together they must leave a rig file the receiving player
// reads: one that carried two large IRs was written and reported as exported, and refused on
// every computer as no rig file.
TEST(RigEmbedHostile, ARigCarriesNoMoreThanItsFileCanBeReadBackWith)
{
    TempUserFolder folder;
    const juce::int64 mib = 1 << 20;
    const struct
    {
        const char* what;
        std::vector<juce::int64> sizes;
        int packed;
    } rows[] = {
        { "one file of exactly the cap", { 64 * mib }, 1 },
        { "one byte more", { 64 * mib + 1 }, 0 },
        { "two of 40 MiB: the second does not fit", { 40 * mib, 40 * mib }, 1 },
        { "40 and 20 MiB", { 40 * mib, 20 * mib }, 2 },
        { "40 MiB, 40 MiB, then a small IR that fits", { 40 * mib, 40 * mib, 4096 }, 2 },
    };
    for (const auto& row : rows)
    {
        juce::ValueTree rig("VIRN_RIG"), files("FILES");
        rig.setProperty("name", "Big", nullptr);
        std::vector<juce::MemoryBlock> contents;
        for (size_t i = 0; i < row.sizes.size(); ++i)
        {
            juce::MemoryBlock bytes(size_t(row.sizes[i]), true);
            bytes[0] = char(i + 1);
            const auto name = "mine/ir" + juce::String(int(i)) + ".wav";
            files.setProperty("ir" + juce::String(int(i)), folder.write(name, bytes).getFullPathName(), nullptr);
            contents.push_back(std::move(bytes));
        }
        rig.appendChild(files, nullptr);
        auto packed = RigStore::embedFiles(rig, {});
        ASSERT_EQ(packed.getChildWithName("EMBED").getNumChildren(), row.packed) << row.what;

        const auto file = folder.dir.getChildFile("out/Big.virnrig");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(replaceFileWithText(file, packed.createXml()->toString())) << row.what;
        packed = {};
        juce::String why;
        auto received = readBack(file, why);
        ASSERT_TRUE(received.isValid()) << row.what << ": the file " << why;
        const auto target = folder.dir.getChildFile("Files/Big");
        EXPECT_EQ(RigStore::extractEmbedded(received, target), row.packed) << row.what;
        const auto refs = received.getChildWithName("FILES");
        for (size_t i = 0; i < contents.size(); ++i)
        {
            const juce::File named(refs["ir" + juce::String(int(i))].toString());
            if (!named.isAChildOf(target))
                continue;
            juce::MemoryBlock back;
            EXPECT_TRUE(named.loadFileAsData(back) && back == contents[i]) << row.what << ", file " << int(i);
        }
        target.deleteRecursively();
    }
}

// A received rig of a megabyte of tiny "FILE" children wrote every one of them into the player's
// folder, or searched a thousand numbered names for each: minutes on the message thread. A rig
// names a few files; the first children are unpacked and the rest are not looked at.
TEST(RigEmbedHostile, ThousandsOfCarriedFilesUnpackNoMoreThanARigCanName)
{
    TempUserFolder folder;
    const struct
    {
        const char* what;
        int children;
        bool sameName;
    } rows[] = {
        { "all of other names", 2000, false },
        { "all of one name, each different", 300, true },
    };
    for (const auto& row : rows)
    {
        auto rig = rigNaming("ir0", "c:/sender/first.wav");
        juce::ValueTree embed("EMBED");
        for (int i = 0; i < row.children; ++i)
        {
            juce::MemoryBlock bytes(4);
            bytes[0] = char(i);
            bytes[1] = char(i >> 8);
            const auto name = row.sameName ? juce::String("cab.wav") : "f" + juce::String(i) + ".wav";
            embed.appendChild(fileChild(name, bytes.toBase64Encoding(),
                                        i == 0 ? juce::String("c:/sender/first.wav") : "c:/sender/" + juce::String(i)),
                              nullptr);
        }
        rig.appendChild(embed, nullptr);
        const auto target = folder.dir.getChildFile("Files").getChildFile(row.sameName ? "same" : "many");
        const int count = RigStore::extractEmbedded(rig, target);
        EXPECT_EQ(count, RigStore::kMaxEmbeddedFiles) << row.what;
        EXPECT_EQ(filesIn(target), RigStore::kMaxEmbeddedFiles) << row.what;
        EXPECT_FALSE(rig.getChildWithName("EMBED").isValid()) << row.what;
        EXPECT_TRUE(juce::File(rig.getChildWithName("FILES")["ir0"].toString()).isAChildOf(target))
            << row.what << ": the rig's own file comes first and is unpacked";
    }
}

// A carried file whose text was damaged on the way (a character changed, lost or added) is not
// unpacked: the framework's decoder gave a file of the declared size, wrong from the damage on,
// and an IR of noise played in place of the cab. The rig keeps the sender's path and the load
// reports the file as missing.
TEST(RigEmbedHostile, DamagedDataIsDroppedInsteadOfUnpackedWrong)
{
    TempUserFolder folder;
    const auto original = noiseBytes(3000, 11);
    const auto good = original.toBase64Encoding();
    const int middle = good.indexOfChar('.') + 2000;
    const struct
    {
        const char* what;
        juce::String data;
        bool unpacked;
    } rows[] = {
        { "as written", good, true },
        { "a character outside the alphabet", good.substring(0, middle) + "!" + good.substring(middle + 1), false },
        { "a character of the decoder's range outside the alphabet",
          good.substring(0, middle) + "," + good.substring(middle + 1), false },
        { "a blank in the middle", good.substring(0, middle) + " " + good.substring(middle), false },
        { "a character lost", good.substring(0, middle) + good.substring(middle + 1), false },
        { "a character added", good + "A", false },
        { "a size of 2^63", "9223372036854775808.AAAA", false },
        { "a size of -2^63", "-9223372036854775808.AAAA", false },
        { "a size past 32 bits that wraps to a small one", "4294967300.AAAAAA", false },
    };
    for (const auto& row : rows)
    {
        auto rig = rigNaming("ir0", "c:/sender/cab.wav");
        juce::ValueTree embed("EMBED");
        embed.appendChild(fileChild("cab.wav", row.data, "c:/sender/cab.wav"), nullptr);
        rig.appendChild(embed, nullptr);
        const auto target = folder.dir.getChildFile("Files/Rig");
        EXPECT_EQ(RigStore::extractEmbedded(rig, target), row.unpacked ? 1 : 0) << row.what;
        const auto named = rig.getChildWithName("FILES")["ir0"].toString();
        if (row.unpacked)
        {
            juce::MemoryBlock back;
            EXPECT_TRUE(juce::File(named).loadFileAsData(back) && back == original) << row.what;
        }
        else
        {
            EXPECT_EQ(named, "c:/sender/cab.wav") << row.what;
            EXPECT_EQ(filesIn(target), 0) << row.what;
        }
        target.deleteRecursively();
    }
}

// A carried file that says nowhere which reference it replaces (no "path", or an empty one) is
// no answer to the rig's empty references: the pedal slots and the room that had no file got
// the carried capture, and the rig played four pedal captures it never had.
TEST(RigEmbedHostile, ACarriedFileWithoutAPathFillsNoEmptyReference)
{
    TempUserFolder folder;
    for (const auto* path : { "", "(missing)" })
    {
        juce::ValueTree rig("VIRN_RIG"), files("FILES");
        files.setProperty("ampCapture", "c:/sender/amp.nam", nullptr);
        for (int i = 0; i < 4; ++i)
            files.setProperty("pedalCapture" + juce::String(i), "", nullptr);
        files.setProperty("spaceIr", "", nullptr);
        rig.appendChild(files, nullptr);
        juce::ValueTree embed("EMBED");
        auto carried = fileChild("amp.nam", noiseBytes(40, 5).toBase64Encoding(), path);
        if (juce::String(path) == "(missing)")
            carried.removeProperty("path", nullptr);
        embed.appendChild(carried, nullptr);
        rig.appendChild(embed, nullptr);
        RigStore::extractEmbedded(rig, folder.dir.getChildFile("Files/Rig"));
        const auto after = rig.getChildWithName("FILES");
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(after["pedalCapture" + juce::String(i)].toString(), "") << path << ", pedal " << i;
        EXPECT_EQ(after["spaceIr"].toString(), "") << path;
        EXPECT_EQ(after["ampCapture"].toString(), "c:/sender/amp.nam") << path;
    }
}

// A sender whose IR lives on a network share carries it inside the share; the receiver's rig
// then names the unpacked copy. The network path itself is never kept: not for a file that was
// not carried, nor for one whose carried copy could not be unpacked.
TEST(RigEmbedHostile, AFileCarriedFromANetworkShareArrivesAndNoNetworkPathIsKept)
{
    TempUserFolder folder;
    const auto bytes = noiseBytes(500, 9);
    juce::ValueTree share("VIRN_SHARE"), rig("VIRN_RIG"), files("FILES"), embed("EMBED");
    files.setProperty("ir0", "\\\\nas\\irs\\cab.wav", nullptr);
    files.setProperty("ir1", "\\\\nas\\irs\\left-behind.wav", nullptr);
    files.setProperty("irB", "//nas/irs/damaged.wav", nullptr);
    rig.appendChild(files, nullptr);
    embed.appendChild(fileChild("cab.wav", bytes.toBase64Encoding(), "\\\\NAS\\irs\\cab.wav"), nullptr);
    embed.appendChild(fileChild("damaged.wav", "500.AAAA", "//nas/irs/damaged.wav"), nullptr);
    rig.appendChild(embed, nullptr);
    share.appendChild(rig, nullptr);

    auto received = share::rigFromShare(share, {});
    const auto target = folder.dir.getChildFile("Rigs/Files/Shared");
    EXPECT_EQ(RigStore::extractEmbedded(received, target), 1);
    RigStore::cutNetworkReferences(received);
    const auto out = received.getChildWithName("FILES");
    EXPECT_EQ(out["ir0"].toString(), target.getChildFile("cab.wav").getFullPathName());
    EXPECT_EQ(out["ir1"].toString(), "left-behind.wav");
    EXPECT_EQ(out["irB"].toString(), "damaged.wav");
}

} // namespace virn::test
