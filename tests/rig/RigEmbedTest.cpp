// Carrying captures and IRs inside a rig and unpacking them on the other side.
#include "rig/RigEmbed.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

namespace virn::test
{
namespace
{

// Builds a VIRN_RIG tree with one FILES child holding each pair as a property, the value stored
// exactly as given. It adds no EMBED child, so a test of unpacking either packs the tree first or
// appends its own.
juce::ValueTree rigWithFiles(const std::vector<std::pair<juce::String, juce::String>>& refs)
{
    juce::ValueTree rig("VIRN_RIG"), files("FILES");
    for (const auto& [key, value] : refs)
        files.setProperty(key, value, nullptr);
    rig.appendChild(files, nullptr);
    return rig;
}

// Makes one FILE entry of an EMBED list. path is matched against the rig's references and name
// decides what the file is called on disk, so a test can vary them separately. The data text is
// the byte count, a dot and then six bits a character; an empty block becomes "0.".
juce::ValueTree embedOf(const juce::String& name, const juce::MemoryBlock& data, const juce::String& path)
{
    juce::ValueTree file("FILE");
    file.setProperty("path", path, nullptr);
    file.setProperty("name", name, nullptr);
    file.setProperty("data", data.toBase64Encoding(), nullptr);
    return file;
}

// A disk that takes only part of an unpacked capture: no cut file is left for the rig to load.
TEST(RigEmbed, AFileTheDiskCutsShortIsNotUnpacked)
{
    TempUserFolder folder;
    // 40000 bytes is well over the 16384 allowed below, so the write has to fail part way through.
    const auto capture = folder.write("mine/amp.nam", noiseBytes(40000, 3));
    auto packed = RigStore::embedFiles(rigWithFiles({ { "ampCapture", capture.getFullPathName() } }), {});
    const auto target = folder.dir.getChildFile("Rigs/Files/Lead");
    // Starts at -1 so that the 0 expected below can only come from the call itself.
    int unpacked = -1;
    {
        // The limit starts after packing and ends with this block, so it covers only the
        // unpacking.
        FileSizeLimit limit(16 * 1024);
        unpacked = RigStore::extractEmbedded(packed, target);
    }
    EXPECT_EQ(unpacked, 0);
    // Directories and files of every name are counted, so a leftover temporary file fails this as
    // surely as a cut capture would.
    EXPECT_EQ(target.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
    // A file that could not be unpacked leaves its reference at the sender's path instead of
    // pointing at something that was never finished.
    EXPECT_EQ(packed.getChildWithName("FILES").getProperty("ampCapture").toString(), capture.getFullPathName());
}

TEST(RigEmbed, PacksOnlyAbsolutePathsOfExistingFilesOnceEachAndUnpacksThemBack)
{
    TempUserFolder folder;
    const auto ir = folder.write("mine/cab.wav", noiseBytes(300));
    const auto capture = folder.write("mine/amp.nam", noiseBytes(200, 7));
    // Of these six references only ir0 and ampCapture qualify. The last one, capFolder, is
    // absolute and exists but is a directory, so it is not packed either.
    auto rig = rigWithFiles({ { "ir0", ir.getFullPathName() },
                              { "ampCapture", capture.getFullPathName() },
                              { "ir1", "cab.wav" },           // relative: never opened
                              { "irB", "/no/such/file.wav" }, // missing
                              { "spaceIr", "/dev/zero" },     // not a plain file
                              { "capFolder", folder.dir.getFullPathName() } });
    juce::ValueTree chainB("CHAIN_B");
    // Chain B holds a whole VIRN_RIG of its own, one level down, so packing and unpacking both
    // have to descend into it to find its FILES.
    chainB.appendChild(rigWithFiles({ { "ir0", ir.getFullPathName() } }), nullptr);
    rig.appendChild(chainB, nullptr);
    // A ValueTree is a handle to shared data, so a plain assignment would change along with rig
    // and the comparison below could never fail.
    const auto before = rig.createCopy();

    auto packed = RigStore::embedFiles(rig, {});
    EXPECT_TRUE(rig.isEquivalentTo(before)) << "the caller's tree is untouched";
    const auto embed = packed.getChildWithName("EMBED");
    // Seven references across the two chains come down to two entries. This is an ASSERT because
    // the counts and files checked below build on it.
    ASSERT_EQ(embed.getNumChildren(), 2) << "chain A and B name the IR; it is packed once";
    EXPECT_EQ(packed.getChild(packed.getNumChildren() - 1), embed) << "EMBED comes last";
    // With a predicate that answers true for every file nothing is packed, and then no EMBED child
    // is added at all, not even an empty one.
    EXPECT_FALSE(RigStore::embedFiles(rig, [](const juce::File&) { return true; }).getChildWithName("EMBED").isValid());

    const auto target = folder.dir.getChildFile("Rigs/Files/Lead");
    EXPECT_EQ(RigStore::extractEmbedded(packed, target), 2);
    // Unpacking takes the carried data out of the tree, so the rig goes on with only its
    // redirected paths.
    EXPECT_FALSE(packed.getChildWithName("EMBED").isValid());
    const auto files = packed.getChildWithName("FILES");
    EXPECT_EQ(files.getProperty("ir0").toString(), target.getChildFile("cab.wav").getFullPathName());
    EXPECT_EQ(packed.getChildWithName("CHAIN_B").getChild(0).getChildWithName("FILES").getProperty("ir0").toString(),
              target.getChildFile("cab.wav").getFullPathName())
        << "both chains are redirected";
    juce::MemoryBlock back;
    ASSERT_TRUE(target.getChildFile("amp.nam").loadFileAsData(back));
    EXPECT_EQ(back, noiseBytes(200, 7));
}

TEST(RigEmbed, UnpackingReusesIdenticalFilesAndNumbersDifferentOnes)
{
    TempUserFolder folder;
    const auto target = folder.dir.getChildFile("Files/Rig");
    // Every call unpacks into the same target, so the calls below depend on their order: each one
    // meets the files the earlier ones left behind.
    auto unpack = [&](const juce::MemoryBlock& data, const juce::String& oldPath) {
        // Only the reference is put in upper case; the entry below keeps the path as given, so a
        // case-sensitive match would leave ir0 unchanged.
        auto rig = rigWithFiles({ { "ir0", oldPath.toUpperCase() } });
        juce::ValueTree embed("EMBED");
        embed.appendChild(embedOf("cab.wav", data, oldPath), nullptr);
        rig.appendChild(embed, nullptr);
        // The count is 1 even when an identical file is already there, so a reused file counts as
        // unpacked.
        EXPECT_EQ(RigStore::extractEmbedded(rig, target), 1);
        return rig.getChildWithName("FILES").getProperty("ir0").toString();
    };
    EXPECT_EQ(unpack(noiseBytes(10, 1), "c:/a/cab.wav"), target.getChildFile("cab.wav").getFullPathName())
        << "references match their old path ignoring letter case";
    EXPECT_EQ(unpack(noiseBytes(10, 1), "c:/b/cab.wav"), target.getChildFile("cab.wav").getFullPathName()) << "reused";
    // The same name with other bytes takes the first free number, starting from 2. The next call
    // finds both "cab.wav" and "cab (2).wav" taken by different data and moves on to 3.
    EXPECT_EQ(unpack(noiseBytes(10, 2), "c:/c/cab.wav"), target.getChildFile("cab (2).wav").getFullPathName());
    EXPECT_EQ(unpack(noiseBytes(10, 3), "c:/d/cab.wav"), target.getChildFile("cab (3).wav").getFullPathName());
    EXPECT_EQ(unpack({}, "c:/e/cab.wav"), target.getChildFile("cab (4).wav").getFullPathName());
    EXPECT_TRUE(target.getChildFile("cab (4).wav").existsAsFile()) << "an empty IR is written as an empty file";
}

// A pipe under the name of a file to unpack is no copy to reuse: comparing it with an empty
// carried file would open it and wait for a writer, and the rig would then name the pipe.
TEST(RigEmbed, APipeUnderTheNameOfACarriedFileIsNotReused)
{
    TempUserFolder folder;
    const auto target = folder.dir.getChildFile("Files/Rig");
    // The folder has to exist before the pipe can be put into it; elsewhere extractEmbedded
    // creates the target itself.
    ASSERT_TRUE(target.createDirectory());
    const auto pipe = target.getChildFile("cab.wav");
    ASSERT_TRUE(swapInPipe(pipe));
    auto rig = rigWithFiles({ { "ir0", "c:/a/cab.wav" } });
    juce::ValueTree embed("EMBED");
    embed.appendChild(embedOf("cab.wav", {}, "c:/a/cab.wav"), nullptr);
    rig.appendChild(embed, nullptr);
    int unpacked = -1;
    // The call runs inside a helper that can report a wait on the pipe, so a blocked open shows up
    // as a failed check and not as a hung test run.
    EXPECT_TRUE(returnsBesidePipe(pipe, [&] { unpacked = RigStore::extractEmbedded(rig, target); }))
        << "the unpacking waited on the pipe";
    EXPECT_EQ(unpacked, 1);
    const juce::File named(rig.getChildWithName("FILES").getProperty("ir0").toString());
    // The pipe still occupies "cab.wav", so the carried file is numbered as if a different file
    // stood there.
    EXPECT_EQ(named.getFullPathName(), target.getChildFile("cab (2).wav").getFullPathName());
    EXPECT_TRUE(named.existsAsFile());
    EXPECT_EQ(named.getSize(), 0);
}

// A sender's file named in a script of several bytes a character, as long as their file system
// took it: it unpacks, beside a different file of that name too, with room for the temporary
// file it is written through.
TEST(RigEmbed, LongNamesInOtherScriptsUnpack)
{
    TempUserFolder folder;
    const auto target = folder.dir.getChildFile("Files/Rig");
    const struct
    {
        const char* what;
        juce::String stem;
    } names[] = {
        { "Japanese, 253 bytes", juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 83) },
        { "emoji, 252 bytes", juce::String::repeatedString(juce::String::fromUTF8("\xf0\x9f\x8e\xb8"), 62) },
    };
    for (const auto& name : names)
        for (int copy = 1; copy <= 2; ++copy)
        {
            const auto context = juce::String(name.what) + ", copy " + juce::String(copy);
            const auto oldPath = "/home/sender/" + name.stem + ".nam";
            auto rig = rigWithFiles({ { "ampCapture", oldPath } });
            juce::ValueTree embed("EMBED");
            // The copy number seeds the bytes, so the second round brings different data under the
            // same name and cannot reuse the first file.
            embed.appendChild(embedOf(name.stem + ".nam", noiseBytes(64, copy), oldPath), nullptr);
            rig.appendChild(embed, nullptr);
            EXPECT_EQ(RigStore::extractEmbedded(rig, target), 1) << context;
            const juce::File unpacked(rig.getChildWithName("FILES").getProperty("ampCapture").toString());
            // This also fails if the reference was never redirected, since the old path lies under
            // /home/sender.
            EXPECT_TRUE(unpacked.isAChildOf(target)) << context << ": " << unpacked.getFullPathName();
            // Only the first 20 characters are compared, because the rest of the stem may be cut
            // to make room for a number or a temporary suffix.
            EXPECT_TRUE(unpacked.getFileName().startsWith(name.stem.substring(0, 20))) << context;
            EXPECT_TRUE(unpacked.hasFileExtension("nam")) << context;
            juce::MemoryBlock bytes;
            EXPECT_TRUE(unpacked.loadFileAsData(bytes) && bytes == noiseBytes(64, copy)) << context;
        }
}

TEST(RigEmbed, ReceivedNamesAndSizesNeverLeaveTheFolderNorDecideAnAllocation)
{
    TempUserFolder folder;
    const auto target = folder.dir.getChildFile("Files/Rig");
    const auto data = noiseBytes(16);
    // Separators, colons and wildcards are dropped and the remaining parts joined, so
    // "/etc/cron.d/x.wav" becomes "etccron.dx.wav". A name without a stem or without an audio or
    // capture extension gives "". Windows device names get an underscore, judged on the part
    // before the first dot, trailing space ignored: "Aux.ir.wav" is changed, "COM10.wav" is not.
    const struct
    {
        juce::String name;
        juce::String written; // "" when nothing may be written
    } rows[] = {
        { "../../escape.wav", "escape.wav" },
        { "..", "" },
        { "/etc/cron.d/x.wav", "etccron.dx.wav" },
        { "C:\\Windows\\x.nam", "CWindowsx.nam" },
        { ".bashrc", "" },
        { "run.sh", "" },
        { "cab.WAV", "cab.WAV" },
        { "?*:", "" },
        { "***.flac", "" },
        { "CON.wav", "_CON.wav" },
        { "nul.nam", "_nul.nam" },
        { "Aux.ir.wav", "_Aux.ir.wav" },
        { "com1.flac", "_com1.flac" },
        { "LPT9 .wav", "_LPT9 .wav" },
        { "COM10.wav", "COM10.wav" },
        { "Console.wav", "Console.wav" },
        { "CONE.nam", "CONE.nam" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(RigStore::safeEmbeddedName(row.name), row.written) << row.name;

    juce::MemoryBlock out;
    // The number before the dot is the declared size, and the text has to be long enough for it: 4
    // bytes are 32 bits, which take 6 characters, so "4.AAAAAA" passes and "4.AA" does not. Zero
    // bytes with no characters is valid.
    const struct
    {
        juce::String text;
        bool ok;
    } sizes[] = {
        { "4.AAAAAA", true },
        { "99999999999.AAAA", false }, // declared far past what the text holds
        { "67108865.AAAA", false },    // past the cap
        { "-4.AAAA", false },
        { "4.AA", false }, // fewer characters than four bytes need
        { "4AAAAAA", false },
        { "", false },
        { "0.", true },
    };
    for (const auto& row : sizes)
        EXPECT_EQ(RigStore::decodeEmbeddedData(row.text, RigStore::kMaxEmbeddedFileBytes, out), row.ok) << row.text;

    // The reference "x" matches no carried path, so the count checked below is of files unpacked
    // and not of references redirected.
    auto rig = rigWithFiles({ { "ir0", "x" } });
    juce::ValueTree embed("EMBED");
    // A name that starts with "~" is a home-relative path to the framework, or one rooted nowhere
    // whose parent test never ended (a stack overflow) when it was longer than the folder's path.
    const juce::String tildeNames[] = { "~" + juce::String::repeatedString("x", 150) + ".wav", "~evil.nam" };
    for (const auto& name : { juce::String("../../escape.wav"), juce::String("/tmp/abs.wav"), juce::String("evil.sh"),
                              juce::String(".."), juce::String("ok.wav"), tildeNames[0], tildeNames[1] })
        embed.appendChild(embedOf(name, data, name), nullptr);
    // This entry declares two billion bytes but carries four characters, and has no path property.
    // It must be skipped without stopping the entries around it.
    juce::ValueTree bomb("FILE");
    bomb.setProperty("name", "big.wav", nullptr);
    bomb.setProperty("data", "2000000000.AAAA", nullptr);
    embed.appendChild(bomb, nullptr);
    rig.appendChild(embed, nullptr);
    // Three of the eight entries are written: the escape, abs and ok files. The script, "..", both
    // "~" names and the oversized entry are refused.
    EXPECT_EQ(RigStore::extractEmbedded(rig, target), 3);
    // The search covers the whole temporary folder recursively, so a file that climbed out of
    // target to a parent inside it is caught.
    for (const auto& file : folder.dir.findChildFiles(juce::File::findFiles, true, "*"))
        EXPECT_TRUE(file.isAChildOf(target)) << file.getFullPathName();
    EXPECT_FALSE(target.getChildFile("big.wav").exists());
    // A name taken as a relative path would land in the working directory, outside the folder
    // searched above.
    for (const auto& name : tildeNames)
        EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile(name).exists()) << name;
}

} // namespace
} // namespace virn::test
