// Files carried inside a session: embedding, and unpacking into "Recovered Files" with
// content-checked reuse and plain, safe file names.
#include "session/SessionFiles.h"
#include "SessionTestSupport.h"
#include "session/SessionCodec.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace virn;
using virn::test::ScratchFolder;

namespace
{

juce::ValueTree filesWith(const juce::String& key, const juce::File& source)
{
    juce::ValueTree files("VIRN_FILES");
    embedFileData(files, key, source.getFullPathName());
    return files;
}

} // namespace

TEST(SessionFiles, SafeNamesArePlainFileNames)
{
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        { "/Users/ann/Captures/Lead.nam", "Lead.nam" },
        { "C:\\Users\\ann\\Captures\\Lead.nam", "Lead.nam" },
        { "..", "Recovered file" },
        { "../../etc/passwd", "passwd" },
        { "..\\..\\evil.nam", "evil.nam" },
        { ".bashrc", "bashrc" },
        { "...hidden.nam", "hidden.nam" },
        { "CON", "Recovered file CON" },
        { "nul.nam", "Recovered file nul.nam" },
        { "LPT1.wav", "Recovered file LPT1.wav" },
        { "COMX.wav", "COMX.wav" },
        { "a<b>c:d\"e|f?g*h.nam", "abcdefgh.nam" },
        { "tab\there\n.nam", "tabhere.nam" },
        { "trailing.nam. . ", "trailing.nam" },
        { "dir/", "Recovered file" },
        { "", "Recovered file" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeRecoveredFileName(c.stored), juce::String(c.expected)) << c.stored;

    const auto longName = safeRecoveredFileName(juce::String::repeatedString("x", 500) + ".nam");
    EXPECT_LE(longName.length(), 120);
    EXPECT_TRUE(longName.endsWith(".nam"));
}

TEST(SessionFiles, EmbedsFilesUpToSixteenMebibytes)
{
    ScratchFolder scratch;
    auto write = [&](const char* name, size_t size) {
        auto f = scratch.folder.getChildFile(name);
        juce::MemoryBlock zeros(size, true);
        f.replaceWithData(zeros.getData(), zeros.getSize());
        return f;
    };
    const auto exact = write("exact.nam", session::maxEmbeddedFileBytes);
    const auto over = write("over.nam", session::maxEmbeddedFileBytes + 1);

    auto files = filesWith("ampCapture", exact);
    EXPECT_EQ(files.getProperty("ampCapture").toString(), exact.getFullPathName());
    ASSERT_TRUE(files.hasProperty("ampCapture_data"));
    juce::MemoryBlock packed, content;
    ASSERT_TRUE(
        session::decodeBlockText(files.getProperty("ampCapture_data"), packed, session::maxEmbeddedCompressedBytes));
    ASSERT_TRUE(session::inflateZlib(packed, content, session::maxEmbeddedFileBytes));
    EXPECT_EQ(content.getSize(), session::maxEmbeddedFileBytes);

    auto big = filesWith("ampCapture", over);
    EXPECT_EQ(big.getProperty("ampCapture").toString(), over.getFullPathName());
    EXPECT_FALSE(big.hasProperty("ampCapture_data"));

    juce::ValueTree misc("VIRN_FILES");
    embedFileData(misc, "folder", scratch.folder.getFullPathName());
    embedFileData(misc, "gone", scratch.folder.getChildFile("gone.nam").getFullPathName());
    embedFileData(misc, "empty", {});
    EXPECT_EQ(misc.getNumProperties(), 3) << "paths only: a folder, a missing file, an empty path";
    EXPECT_EQ(misc.getProperty("empty").toString(), "");
}

// A capture swapped for a named pipe or a device after it loaded is no file to carry: the save
// keeps its path and returns at once, where opening the pipe would hold the host's save until
// some writer came and a device would be read for its full length.
TEST(SessionFiles, APipeOrDeviceInPlaceOfALoadedFileIsNotEmbedded)
{
    ScratchFolder scratch;
    const auto pipe = scratch.folder.getChildFile("lead.nam");
    ASSERT_TRUE(pipe.replaceWithText("{}"));
    ASSERT_TRUE(virn::test::swapInPipe(pipe));
    const auto device = scratch.folder.getChildFile("zero.wav");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(device, true));
    for (const auto& file : { pipe, device })
    {
        SCOPED_TRACE(file.getFileName());
        juce::ValueTree files;
        EXPECT_TRUE(virn::test::returnsBesidePipe(pipe, [&] { files = filesWith("ampCapture", file); }))
            << "the save waited on the pipe";
        EXPECT_EQ(files.getProperty("ampCapture").toString(), file.getFullPathName());
        EXPECT_FALSE(files.hasProperty("ampCapture_data"));
    }
}

// A save embeds what the file holds at that moment: one rewritten between two saves, at the
// same size and with its old time stamp put back, is embedded as it now is, and saving it
// unchanged gives the same text each time (also with more files saved in between than are kept
// encoded).
TEST(SessionFiles, EachSaveEmbedsTheFileAsItIsNow)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("lead.nam");
    const auto embedded = [&] {
        juce::MemoryBlock packed, content;
        const auto files = filesWith("ampCapture", file);
        EXPECT_TRUE(session::decodeBlockText(files.getProperty("ampCapture_data"), packed,
                                             session::maxEmbeddedCompressedBytes));
        EXPECT_TRUE(session::inflateZlib(packed, content, session::maxEmbeddedFileBytes));
        return std::make_pair(files.getProperty("ampCapture_data").toString(), content.toString());
    };
    file.replaceWithText(juce::String::repeatedString("{\"weights\":[0.125,", 400));
    const auto stamp = file.getLastModificationTime();
    const auto first = embedded();
    EXPECT_EQ(first.second, file.loadFileAsString());
    EXPECT_EQ(embedded().first, first.first);

    file.replaceWithText(juce::String::repeatedString("{\"weights\":[0.375,", 400));
    file.setLastModificationTime(stamp);
    const auto second = embedded();
    EXPECT_EQ(second.second, file.loadFileAsString());
    EXPECT_NE(second.first, first.first);

    for (int i = 0; i < 12; ++i)
    {
        const auto other = scratch.folder.getChildFile("other" + juce::String(i) + ".nam");
        other.replaceWithText(juce::String::repeatedString(juce::String(i) + ",", 300));
        filesWith("ampCapture", other);
    }
    EXPECT_EQ(embedded(), second);
}

TEST(SessionFiles, RecoversMissingFilesAndReusesThemByContent)
{
    ScratchFolder scratch;
    const auto recovered = scratch.folder.getChildFile("Recovered Files");
    const auto original = scratch.file("elsewhere/Lead.nam", "{\"lead\": 1}");
    auto files = filesWith("ampCapture", original);

    EXPECT_EQ(recoverEmbeddedFile(files, "ampCapture", recovered), original) << "the file on this computer wins";
    EXPECT_FALSE(recovered.exists());

    original.deleteFile();
    const auto first = recoverEmbeddedFile(files, "ampCapture", recovered);
    EXPECT_EQ(first, recovered.getChildFile("Lead.nam"));
    EXPECT_EQ(first.loadFileAsString(), "{\"lead\": 1}");

    // A second restore reuses the file, without writing it again.
    first.setLastModificationTime(juce::Time(2001, 0, 1, 0, 0));
    EXPECT_EQ(recoverEmbeddedFile(files, "ampCapture", recovered), first);
    EXPECT_EQ(first.getLastModificationTime().getYear(), 2001);

    // Another file of the same name and the same size keeps its own place, and neither
    // overwrites the other on later restores.
    const auto other = scratch.file("other/Lead.nam", "{\"lead\": 2}");
    auto otherFiles = filesWith("ampCapture", other);
    other.deleteFile();
    const auto second = recoverEmbeddedFile(otherFiles, "ampCapture", recovered);
    EXPECT_NE(second, first);
    EXPECT_EQ(second.getParentDirectory(), recovered);
    EXPECT_EQ(second.loadFileAsString(), "{\"lead\": 2}");
    EXPECT_EQ(first.loadFileAsString(), "{\"lead\": 1}");
    EXPECT_EQ(recoverEmbeddedFile(otherFiles, "ampCapture", recovered), second);
    EXPECT_EQ(recoverEmbeddedFile(files, "ampCapture", recovered), first);
    EXPECT_EQ(test::allFilesBelow(recovered).size(), 2);
}

// A full disk while a session is restored: no cut file is kept, and once there is room the
// same session gets its file back.
TEST(SessionFiles, ARestoreTheDiskCutsShortLeavesNothingAndWorksOnceThereIsRoom)
{
    ScratchFolder scratch;
    const auto recovered = scratch.folder.getChildFile("Recovered Files");
    const auto text = "{\"big\": \"" + juce::String::repeatedString("0123456789", 4000) + "\"}";
    const auto original = scratch.file("elsewhere/Lead.nam", text);
    auto files = filesWith("ampCapture", original);
    original.deleteFile();
    recovered.createDirectory();
    ASSERT_TRUE(recovered.getChildFile("Lead.nam").replaceWithText("{\"another\": 1}"));
    {
        test::FileSizeLimit limit(16 * 1024);
        EXPECT_EQ(recoverEmbeddedFile(files, "ampCapture", recovered), juce::File());
    }
    EXPECT_EQ(test::allFilesBelow(recovered).size(), 1) << "no cut file is left";
    const auto back = recoverEmbeddedFile(files, "ampCapture", recovered);
    ASSERT_NE(back, juce::File());
    EXPECT_EQ(back.loadFileAsString(), text);
}

// Instances restore their states at once (a host's own threads, or hosts in separate
// processes): sessions that carry different files of one name each get back their own file,
// and sessions that carry the same file share one.
TEST(SessionFiles, RestoresAtOnceEachGetTheirOwnFile)
{
    ScratchFolder scratch;
    constexpr int contents = 4, restoresEach = 2, rounds = 25;
    std::vector<juce::ValueTree> sessions;
    std::vector<juce::MemoryBlock> bytes;
    for (int c = 0; c < contents; ++c)
    {
        juce::MemoryBlock block(size_t(256) << 10);
        juce::Random random(c + 1);
        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = char(random.nextInt(256));
        const auto source = scratch.folder.getChildFile("studio" + juce::String(c) + "/Cab.wav");
        source.getParentDirectory().createDirectory();
        ASSERT_TRUE(source.replaceWithData(block.getData(), block.getSize()));
        sessions.push_back(filesWith("ir0", source));
        source.deleteFile();
        bytes.push_back(std::move(block));
    }
    for (int round = 0; round < rounds; ++round)
    {
        const auto recovered = scratch.folder.getChildFile("Recovered " + juce::String(round));
        std::vector<juce::File> results(size_t(contents * restoresEach));
        std::atomic<int> ready { 0 };
        std::vector<std::thread> restores;
        for (size_t r = 0; r < results.size(); ++r)
            restores.emplace_back([&, r] {
                ++ready;
                while (ready.load() < int(results.size()))
                    std::this_thread::yield();
                results[r] = recoverEmbeddedFile(sessions[r % contents], "ir0", recovered);
            });
        for (auto& t : restores)
            t.join();
        for (size_t r = 0; r < results.size(); ++r)
        {
            juce::MemoryBlock got;
            ASSERT_TRUE(results[r].loadFileAsData(got)) << "round " << round << ", restore " << r;
            ASSERT_TRUE(got == bytes[r % contents]) << "round " << round << ", restore " << r << " got another file";
        }
        EXPECT_LE(test::allFilesBelow(recovered).size(), contents + 1) << "round " << round;
    }
}

TEST(SessionFiles, DamagedOrAbsentDataGivesNoFile)
{
    ScratchFolder scratch;
    const auto recovered = scratch.folder.getChildFile("Recovered Files");
    juce::ValueTree files("VIRN_FILES");
    // Keys of files the restore recovers, so that only the damage can refuse them.
    files.setProperty("ampCapture", "/nowhere/a.nam", nullptr);
    files.setProperty("pedalCapture0", "/nowhere/b.nam", nullptr);
    files.setProperty("pedalCapture0_data", "12.ABCDEFGHIJKLMNOP", nullptr);
    files.setProperty("pedalCapture1", "", nullptr);
    files.setProperty("pedalCapture1_data", juce::MemoryBlock("x", 1).toBase64Encoding(), nullptr);
    const auto zero = session::deflateZlib("", 0);
    files.setProperty("pedalCapture2", "/nowhere/z.nam", nullptr);
    files.setProperty("pedalCapture2_data", zero.toBase64Encoding(), nullptr);
    for (auto* key : { "ampCapture", "pedalCapture0", "pedalCapture1", "pedalCapture2", "pedalCapture3" })
        EXPECT_EQ(recoverEmbeddedFile(files, key, recovered), juce::File()) << key;
    EXPECT_TRUE(test::allFilesBelow(recovered).isEmpty());
}

// A host state someone sent may carry any file under any name; only what its key can load is
// written, so "Recovered Files" never holds a script or a launcher from a stranger.
TEST(SessionFiles, OnlyFilesTheirKeyCanLoadAreRecovered)
{
    ScratchFolder scratch;
    const auto recovered = scratch.folder.getChildFile("Recovered Files");
    struct Case
    {
        const char* key;
        const char* name;
        bool written;
    };
    const Case cases[] = {
        { "ampCapture", "run.sh", false },
        { "ampCapture", "evil.desktop", false },
        { "ampCapture", "Lead.NAM", true },
        { "ampCapture", "cab.wav", false },
        { "pedalCapture3", "Fuzz.nam", true },
        { "pedalCapture3", "Fuzz.nam.sh", false },
        { "ir0", "Cab.wav", true },
        { "ir1", "Cab.flac", true },
        { "irB", "cab.aiff", true },
        { "irB2", "cab.aif", true },
        { "userIr0", "mine.wav", true },
        { "spaceIr", "hall.flac", true },
        { "spaceIr", "hall.nam", false },
        { "ir0", "evil.desktop", false },
        { "ir0", "noextension", false },
        { "notes", "readme.wav", false },
    };
    for (const auto& c : cases)
    {
        const auto source = scratch.file(juce::String("from/") + c.key + "/" + c.name, "carried bytes");
        auto files = filesWith(c.key, source);
        source.deleteFile();
        const auto file = recoverEmbeddedFile(files, c.key, recovered);
        EXPECT_EQ(file != juce::File(), c.written) << c.key << " " << c.name;
        if (c.written)
        {
            EXPECT_EQ(file.loadFileAsString(), "carried bytes") << c.name;
        }
    }
    for (const auto& file : test::allFilesBelow(recovered))
        EXPECT_TRUE(juce::File(file).hasFileExtension("nam;wav;flac;aif;aiff")) << file;
    EXPECT_EQ(test::allFilesBelow(recovered).size(), 8);
}
