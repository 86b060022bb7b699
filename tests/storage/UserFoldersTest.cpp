// Where the program writes: the XDG folders and the carried content's folder, which must be
// this user's own. A file planted there by someone else (or left damaged) is never played.
#include "storage/UserFolders.h"
#include "engines/cab/CabIrService.h"
#include "storage/FactoryContentStore.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace virn
{
namespace
{

// Sets or unsets one variable for a test and puts it back afterwards.
struct ScopedVariable
{
    ScopedVariable(const char* n, const char* value) : name(n)
    {
        if (const char* old = std::getenv(name))
            previous = old, had = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    std::string previous;
    bool had = false;
};

mode_t modeOf(const juce::File& file)
{
    struct stat info
    {
    };
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}

TEST(UserFolders, XdgVariablesWinWhenAbsoluteAndTheHomeDefaultsServeOtherwise)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    struct Case
    {
        const char* variable;
        juce::File (*folder)();
        const char* below;
    };
    const Case cases[] = {
        { "XDG_CONFIG_HOME", xdgConfigHome, ".config" },
        { "XDG_DATA_HOME", xdgDataHome, ".local/share" },
        { "XDG_STATE_HOME", xdgStateHome, ".local/state" },
        { "XDG_CACHE_HOME", xdgCacheHome, ".cache" },
    };
    for (const auto& c : cases)
    {
        {
            ScopedVariable unset(c.variable, nullptr);
            EXPECT_EQ(c.folder(), home.getChildFile(c.below)) << c.variable;
        }
        {
            ScopedVariable relative(c.variable, "relative/folder");
            EXPECT_EQ(c.folder(), home.getChildFile(c.below)) << c.variable << ": a relative path is ignored";
        }
        {
            ScopedVariable absolute(c.variable, "/somewhere/else");
            EXPECT_EQ(c.folder(), juce::File("/somewhere/else")) << c.variable;
        }
    }
    ScopedVariable state("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(stateFolder(), home.getChildFile(".local/state/VIRN"));
}

// The carried content lies in this user's cache folder, closed to everyone else, never in the
// shared temporary folder; what it holds is the carried bytes, whatever was there before.
TEST(UserFolders, CarriedContentLiesInAPrivateCacheFolderAndHoldsExactlyTheCarriedBytes)
{
    const auto folder = builtinContentFolder();
    ASSERT_NE(folder, juce::File());
    EXPECT_TRUE(folder.isAChildOf(cacheFolder())) << folder.getFullPathName();
    EXPECT_FALSE(folder.isAChildOf(juce::File::getSpecialLocation(juce::File::tempDirectory)));
    EXPECT_EQ(modeOf(folder) & 0777, mode_t(0700));
    EXPECT_EQ(modeOf(cacheFolder()) & 0077, mode_t(0));
    if (embeddedFactoryContentRoot() != juce::File())
    {
        EXPECT_TRUE(embeddedFactoryContentRoot().isAChildOf(folder));
    }

    // A file of the expected size but other bytes (planted, or cut short and padded) is replaced;
    // one that holds the bytes is kept as it is.
    const auto cab = folder.getChildFile(defaultCabIrName(0));
    juce::MemoryBlock carried;
    ASSERT_TRUE(defaultCabIrFile(0).loadFileAsData(carried));
    ASSERT_GT(carried.getSize(), 44u);
    juce::MemoryBlock planted(carried.getSize(), true);
    ASSERT_TRUE(cab.replaceWithData(planted.getData(), planted.getSize()));
    EXPECT_EQ(defaultCabIrFile(0), cab);
    juce::MemoryBlock now;
    ASSERT_TRUE(cab.loadFileAsData(now));
    EXPECT_EQ(now, carried);
    ASSERT_TRUE(cab.setLastModificationTime(juce::Time(2001, 0, 1, 0, 0)));
    EXPECT_EQ(defaultCabIrFile(0), cab);
    EXPECT_EQ(cab.getLastModificationTime().getYear(), 2001) << "the right bytes are not written again";

    const auto target = folder.getChildFile("checked-test.bin");
    ASSERT_TRUE(target.replaceWithText("12345"));
    EXPECT_TRUE(writeCheckedFile(target, "abcde", 5));
    EXPECT_EQ(target.loadFileAsString(), "abcde");
    target.deleteFile();
}

// States and rigs from earlier builds name the default cab IRs in the shared temporary folder;
// those names lead to the program's own copies, anything else stays as it was.
TEST(UserFolders, StoredDefaultCabIrPathsLeadToTheProgramsOwnCopies)
{
    struct Case
    {
        const char* stored;
        int own; // -1: not a default cab IR
    };
    const Case cases[] = {
        { "/tmp/VIRN-builtin/VIRN 4x12 Left.wav", 0 },
        { "/var/tmp/x/VIRN-builtin/VIRN 4x12 Right GREENBACK.wav", 1 },
        { "C:\\Temp\\VIRN-builtin\\VIRN 4x12 Left.wav", 0 },
        { "/home/ann/IRs/VIRN 4x12 Left.wav", -1 },
        { "/tmp/VIRN-builtin/Other.wav", -1 },
        { "/tmp/VIRN-builtin/VIRN Bass 8x10 - Dynamic.wav", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ownDefaultCabIr(c.stored), c.own < 0 ? juce::File() : defaultCabIrFile(c.own)) << c.stored;
}

// A folder another user made first, a link in the folder's place, or one that others may write
// to: none is taken as the program's own.
TEST(UserFolders, OnlyAFolderOfThisUsersOwnIsPrivate)
{
    juce::TemporaryFile scratch { juce::String() };
    const auto base = scratch.getFile();
    ASSERT_TRUE(base.createDirectory());

    const auto made = base.getChildFile("made/deeper");
    EXPECT_TRUE(makePrivateFolder(made));
    EXPECT_EQ(modeOf(made) & 0777, mode_t(0700));

    const auto open = base.getChildFile("open");
    ASSERT_TRUE(open.createDirectory());
    chmod(open.getFullPathName().toRawUTF8(), 0777);
    EXPECT_FALSE(isPrivateFolder(open));
    EXPECT_TRUE(makePrivateFolder(open)) << "a folder of ours that others could write to is closed to them";
    EXPECT_EQ(modeOf(open) & 0077, mode_t(0));

    const auto link = base.getChildFile("link");
    ASSERT_EQ(symlink(made.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(isPrivateFolder(link));
    EXPECT_FALSE(makePrivateFolder(link));

    const auto file = base.getChildFile("file");
    ASSERT_TRUE(file.replaceWithText("x"));
    EXPECT_FALSE(makePrivateFolder(file));

    if (geteuid() == 0)
    {
        const auto theirs = base.getChildFile("theirs");
        ASSERT_TRUE(theirs.createDirectory());
        ASSERT_EQ(chown(theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        chmod(theirs.getFullPathName().toRawUTF8(), 0700);
        EXPECT_FALSE(makePrivateFolder(theirs)) << "made first by another user";
    }
    base.deleteRecursively();
}

// A file that moved to an XDG folder brings what the player had in it, once; the earlier file
// stays, and a file already at the new place is never overwritten.
TEST(UserFolders, AnEarlierFileIsCopiedOnceToItsNewPlace)
{
    juce::TemporaryFile scratch { juce::String() };
    const auto base = scratch.getFile();
    const auto earlier = base.getChildFile(".VIRN Rig Player/VIRN Rig Player.settings");
    const auto now = base.getChildFile(".config/VIRN/VIRN Rig Player.settings");
    ASSERT_TRUE(earlier.getParentDirectory().createDirectory());
    ASSERT_TRUE(earlier.replaceWithText("<PROPERTIES>audio set-up</PROPERTIES>"));
    EXPECT_EQ(adoptEarlierFile(now, earlier), now);
    EXPECT_EQ(now.loadFileAsString(), "<PROPERTIES>audio set-up</PROPERTIES>");
    EXPECT_TRUE(earlier.existsAsFile());
    ASSERT_TRUE(now.replaceWithText("newer"));
    adoptEarlierFile(now, earlier);
    EXPECT_EQ(now.loadFileAsString(), "newer");
    EXPECT_EQ(adoptEarlierFile(base.getChildFile("none/x"), base.getChildFile("missing")), base.getChildFile("none/x"));
    EXPECT_FALSE(base.getChildFile("none/x").exists());

    // A disk with room for part of it: no cut copy takes the new place, and a later start adopts
    // the whole file.
    ASSERT_TRUE(now.deleteFile());
    const auto big = "<PROPERTIES>" + juce::String::repeatedString("audio set-up ", 4000) + "</PROPERTIES>";
    ASSERT_TRUE(earlier.replaceWithText(big));
    {
        test::FileSizeLimit limit(16 * 1024);
        adoptEarlierFile(now, earlier);
    }
    EXPECT_FALSE(now.exists());
    EXPECT_EQ(now.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*"), 0);
    adoptEarlierFile(now, earlier);
    EXPECT_EQ(now.loadFileAsString(), big);

    // A pipe under the earlier name is no file to adopt; opening it would wait for a writer.
    ASSERT_TRUE(now.deleteFile());
    ASSERT_TRUE(test::swapInPipe(earlier));
    EXPECT_TRUE(test::returnsBesidePipe(earlier, [&] { adoptEarlierFile(now, earlier); }))
        << "the start waited on the pipe";
    EXPECT_FALSE(now.exists());
    base.deleteRecursively();
}

} // namespace
} // namespace virn
