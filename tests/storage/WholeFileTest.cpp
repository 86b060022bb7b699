// Every writer of the user's files when the disk will not take the whole of a new version: the
// earlier file stays as it was, the writer says it failed, and no temporary file is left.
#include "storage/WholeFile.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "storage/UserFolders.h"
#include "support/FileSizeLimit.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace virn::test
{
namespace
{

constexpr rlim_t limitBytes = 16 * 1024;

const juce::String big = juce::String::repeatedString("0123456789", 4000); // 40 kB, past the limit

juce::ValueTree preset(const juce::String& value)
{
    juce::ValueTree tree("VIRN_RIG");
    tree.setProperty("value", value, nullptr);
    return tree;
}

struct Writer
{
    const char* name;
    std::function<juce::File()> target;
    // Writes the given text into the target; true when the writer says it succeeded.
    std::function<bool(const juce::String&)> write;
};

TEST(WholeFile, AWriteCutShortByTheDiskKeepsTheEarlierFileAndSaysSo)
{
    TempUserFolder f;
    const std::vector<Writer> writers {
        { "rig save", [] { return rigsDir().getChildFile("Lead.virnrig"); },
          [](const juce::String& text) {
              return savePresetTree(rigsDir(), "Lead", ".virnrig", preset(text), true).isEmpty();
          } },
        { "user setting", [] { return userDataDir().getChildFile("ui-settings.json"); },
          [](const juce::String& text) { return writeUiSetting("note", text); } },
        { "checked file", [&f] { return f.dir.getChildFile("cache").getChildFile("ir.wav"); },
          [&f](const juce::String& text) {
              const auto target = f.dir.getChildFile("cache").getChildFile("ir.wav");
              target.getParentDirectory().createDirectory();
              return writeCheckedFile(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
          } },
        { "whole text", [&f] { return f.dir.getChildFile("share.txt"); },
          [&f](const juce::String& text) { return replaceFileWithText(f.dir.getChildFile("share.txt"), text); } },
    };
    for (const auto& w : writers)
    {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(w.write("old"));
        const auto file = w.target();
        const auto before = file.loadFileAsString();
        ASSERT_TRUE(before.contains("old"));
        const auto siblings = file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");
        bool said = true;
        {
            FileSizeLimit limit(limitBytes);
            said = w.write(big);
        }
        EXPECT_FALSE(said) << "a cut write is reported as a failure";
        EXPECT_EQ(file.loadFileAsString(), before) << "the earlier file stays whole";
        EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), siblings)
            << "no temporary file is left";
        // With room again the same write goes through.
        EXPECT_TRUE(w.write(big));
        EXPECT_TRUE(file.loadFileAsString().contains(big));
    }
}

TEST(WholeFile, NoBytesMakeAnEmptyFileAndAGoneFolderIsAFailure)
{
    TempUserFolder f;
    const auto file = f.dir.getChildFile("empty.bin");
    ASSERT_TRUE(replaceFileWhole(file, "x", 1));
    EXPECT_TRUE(replaceFileWhole(file, nullptr, 0));
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getSize(), 0);
    const auto gone = f.dir.getChildFile("gone");
    EXPECT_FALSE(replaceFileWhole(gone.getChildFile("a.bin"), "x", 1));
    EXPECT_FALSE(gone.exists());
}

} // namespace
} // namespace virn::test
