// Walks of folders that others fill: links that lead back up, FIFOs and devices named like IRs,
// and folders of tens of thousands of files.
#include "storage/FolderWalk.h"
#include "storage/ContentFolders.h"
#include "storage/PresetFiles.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace virn::test
{
namespace
{

juce::String relativeNames(const juce::Array<juce::File>& files, const juce::File& base)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add(file.getRelativePathFrom(base));
    return names.joinIntoString("|");
}

TEST(FolderWalk, ListsEachRegularFileOnceAndFollowsNoLinkToAFolder)
{
    TempUserFolder folder;
    const auto root = folder.dir.getChildFile("irs");
    folder.write("irs/a.wav", noiseBytes(10));
    folder.write("irs/sub/b.wav", noiseBytes(10));
    folder.write("elsewhere/c.wav", noiseBytes(10));
    const auto path = [&](const char* relative) { return root.getChildFile(relative).getFullPathName(); };
    ASSERT_EQ(symlink("..", path("sub/up").toRawUTF8()), 0) << "a link to the parent folder";
    ASSERT_EQ(symlink(root.getFullPathName().toRawUTF8(), path("sub/root").toRawUTF8()), 0);
    ASSERT_EQ(symlink(folder.dir.getChildFile("elsewhere").getFullPathName().toRawUTF8(), path("away").toRawUTF8()), 0);
    ASSERT_EQ(symlink(path("a.wav").toRawUTF8(), path("sub/linked.wav").toRawUTF8()), 0)
        << "a link to a file is that file";
    ASSERT_EQ(symlink(path("missing.wav").toRawUTF8(), path("dangling.wav").toRawUTF8()), 0);
    ASSERT_EQ(mkfifo(path("x.wav").toRawUTF8(), 0600), 0) << "opening it would block until someone writes";

    EXPECT_EQ(relativeNames(listIrFilesIn(root), root), "a.wav|sub/b.wav|sub/linked.wav");

    int visited = 0;
    walkBelow(root, FolderWalkLimits { 64, 100000, 60000.0 }, [&](const juce::File&) { return ++visited > 100; });
    EXPECT_EQ(visited, 3) << "deep limits do not turn the links into a loop";

    // The factory folder's list is no different.
    const auto previous = juce::SystemStats::getEnvironmentVariable("VIRN_CONTENT_DIR", {});
    setenv("VIRN_CONTENT_DIR", folder.dir.getFullPathName().toRawUTF8(), 1);
    if (getFactoryContentDir(Library::Kind::irs) == root)
    {
        EXPECT_EQ(relativeNames(listFactoryContent(Library::Kind::irs), root), "a.wav");
    }
    if (previous.isEmpty())
        unsetenv("VIRN_CONTENT_DIR");
    else
        setenv("VIRN_CONTENT_DIR", previous.toRawUTF8(), 1);

    FolderEntryId id;
    EXPECT_EQ(folderEntryKind(root.getChildFile("x.wav"), id), FolderEntryKind::skipped);
    EXPECT_EQ(folderEntryKind(root.getChildFile("away"), id), FolderEntryKind::skipped);
    EXPECT_EQ(folderEntryKind(root.getChildFile("sub"), id), FolderEntryKind::folder);
    EXPECT_EQ(folderEntryKind(root.getChildFile("sub/linked.wav"), id), FolderEntryKind::regularFile);
    EXPECT_EQ(folderEntryKind(juce::File("/dev/null"), id), FolderEntryKind::skipped);
}

// A name whose bytes are not UTF-8 as the standard has it, such as the overlong "A" (C1 81) a
// zip from elsewhere may carry. The framework's own listing copies such a name past the buffer
// it measured for it; no file of the program could open it by that name, so the walks pass it by.
TEST(FolderWalk, PassesOverNamesThatAreNotUtf8)
{
    TempUserFolder folder;
    const auto root = folder.dir.getChildFile("irs");
    folder.write("irs/a.wav", noiseBytes(10));
    folder.writeText("irs/b.virnrig", "<VIRN_RIG name=\"b\"/>");
    folder.write(juce::String("irs/") + juce::String::fromUTF8("caf\xc3\xa9.wav"), noiseBytes(10));
    std::string odd = root.getFullPathName().toStdString() + "/";
    for (int i = 0; i < 24; ++i)
        odd += "\xc1\x81";
    // Made and removed by name, as the framework's own removal of the folder lists them too.
    struct OddNames
    {
        std::string stem;
        ~OddNames()
        {
            std::remove((stem + ".wav").c_str());
            std::remove((stem + ".virnrig").c_str());
            rmdir(stem.c_str());
        }
    } made { odd };
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    for (const auto* suffix : { ".wav", ".virnrig" })
        if (auto* f = std::fopen((odd + suffix).c_str(), "wb"))
            std::fclose(f);

    EXPECT_EQ(relativeNames(listIrFilesIn(root), root), "a.wav|" + juce::String::fromUTF8("caf\xc3\xa9.wav"))
        << "a name in UTF-8 is listed";
    int visited = 0;
    walkBelow(root, {}, [&](const juce::File&) { return ++visited > 100; });
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(listPresetNames(root, ".virnrig").joinIntoString("|"), "b");
}

// The cut to the first 2,000 keeps the first in natural order, whatever order the folder holds
// them in; equal keys keep their order.
TEST(FolderWalk, AFolderOfMoreIrsThanTheListHoldsKeepsTheFirstInNaturalOrder)
{
    juce::Array<juce::File> files;
    const juce::File base("/irs");
    for (int i = maxUserIrFiles + 500; i >= 1; --i)
        files.add(base.getChildFile("set " + juce::String(i % 3) + "/IR " + juce::String(i) + ".wav"));
    files.add(base.getChildFile("Set 0/IR 3.wav"));
    auto expected = files;
    sortFilesByRelativePath(expected, base);
    ASSERT_EQ(expected.size(), maxUserIrFiles + 501);
    EXPECT_EQ(expected[0].getRelativePathFrom(base), "set 0/IR 3.wav");
    EXPECT_EQ(expected[1].getRelativePathFrom(base), "Set 0/IR 3.wav");
    EXPECT_EQ(expected[2].getRelativePathFrom(base), "set 0/IR 6.wav");

    auto kept = files;
    sortFilesByRelativePath(kept, base, maxUserIrFiles);
    ASSERT_EQ(kept.size(), maxUserIrFiles);
    for (int i = 0; i < maxUserIrFiles; ++i)
        ASSERT_EQ(kept[i], expected[i]) << i;
}

} // namespace
} // namespace virn::test
