// The standalone's settings file: read and written in the form earlier builds wrote through the
// framework, and never left cut short by a full disk.
#include "storage/SettingsFile.h"
#include "SettingsFolder.h"
#include "storage/SettingsFileCheck.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

using SettingsFileFolder = test::SettingsFolder;

// Checks that SettingsFile and the framework's PropertiesFile can take turns on the same path:
// what one writes the other reads, down to equal bytes. It then makes one save fail for want of
// room and opens another file with writing refused, and expects the earlier content to survive
// both. Changes stay in memory until a save, and closing the object writes what is unsaved, so the
// inner blocks decide when the file on disk is looked at.
juce::XmlElement deviceSetup(const juce::String& name)
{
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "JACK");
    setup.setAttribute("audioOutputDeviceName", name);
    setup.setAttribute("audioDeviceBufferSize", 128);
    return setup;
}

// Holds a two-byte character and the five characters XML escapes, so equal bytes below also need
// equal escaping.
const juce::String realtek = juce::String::fromUTF8("Lautsprecher (Realtek\xc2\xae Audio) <\"&'>");

TEST_F(SettingsFileFolder, FilesOfTheFrameworksFormReadAndWriteTheSame)
{
    const auto setup = deviceSetup(realtek);
    const auto state = juce::String::repeatedString("AbC+/=", 20000);
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile earlier(file, options);
        earlier.setValue("audioSetup", &setup);
        earlier.setValue("shouldMuteInput", false);
        earlier.setValue("filterState", state);
        earlier.setValue("bufferDefaulted", true);
        ASSERT_TRUE(earlier.save());
    }
    juce::MemoryBlock earlierBytes;
    ASSERT_TRUE(file.loadFileAsData(earlierBytes));

    {
        SettingsFile settings(file, true);
        EXPECT_FALSE(settings.needsToBeSaved()) << "reading is no change";
        ASSERT_NE(settings.getXmlValue("audioSetup"), nullptr);
        // The false makes the order of the attributes count as well.
        EXPECT_TRUE(settings.getXmlValue("audioSetup")->isEquivalentTo(&setup, false));
        // The fallback is the opposite of the stored value, so a lost key would show.
        EXPECT_FALSE(settings.getBoolValue("shouldMuteInput", true));
        EXPECT_EQ(settings.getValue("filterState"), state);
        // A value changed and changed back is written again: the same bytes.
        settings.setValue("bufferDefaulted", false);
        settings.setValue("bufferDefaulted", true);
        EXPECT_TRUE(settings.needsToBeSaved());
        ASSERT_TRUE(settings.save());
        EXPECT_FALSE(settings.needsToBeSaved());
    }
    juce::MemoryBlock ourBytes;
    ASSERT_TRUE(file.loadFileAsData(ourBytes));
    EXPECT_EQ(ourBytes, earlierBytes) << file.loadFileAsString().substring(0, 400);
    EXPECT_TRUE(checkSettingsFile(file).isEmpty());

    // A change nobody saved is written when the settings close, as the framework's file does.
    {
        SettingsFile settings(file, true);
        settings.setValue("shouldMuteInput", true);
    }
    juce::PropertiesFile::Options options;
    juce::PropertiesFile later(file, options);
    EXPECT_TRUE(later.getBoolValue("shouldMuteInput", false));
    EXPECT_EQ(later.getValue("filterState"), state);
    EXPECT_EQ(filesInFolder(), 1) << "no temporary file is left";
}

TEST_F(SettingsFileFolder, ADiskThatTakesAllButTheLastBytesKeepsTheEarlierSetUp)
{
    SettingsFile settings(file, true);
    const auto jack = deviceSetup("JACK system");
    settings.setValue("audioSetup", &jack);
    settings.setValue("filterState", juce::String::repeatedString("a", 40000));
    ASSERT_TRUE(settings.save());
    const auto before = file.loadFileAsString();
    const auto bytes = static_cast<rlim_t>(file.getSize());

    // The same length again, so only the last few bytes find no room.
    const auto usb = deviceSetup("USB Audio CODEC");
    // This name is four characters longer than the first, so the new file needs 4 bytes more than
    // the old one; a limit 20 below the old size leaves the last 24 without room.
    settings.setValue("audioSetup", &usb);
    settings.setValue("filterState", juce::String::repeatedString("b", 40000));
    bool saved = true;
    {
        // The limit has to end with this block, or the retry below would fail too.
        test::FileSizeLimit limit(bytes - 20);
        saved = settings.save();
    }
    EXPECT_FALSE(saved) << "a cut write is a failed save";
    EXPECT_EQ(file.loadFileAsString(), before) << "the earlier set-up stays whole";
    EXPECT_TRUE(checkSettingsFile(file).isEmpty());
    EXPECT_EQ(filesInFolder(), 1) << "no temporary file is left";
    EXPECT_TRUE(settings.needsToBeSaved()) << "what failed is written at the next save";

    ASSERT_TRUE(settings.saveIfNeeded());
    juce::PropertiesFile::Options options;
    // Read from disk through the framework, so the retry is proved by the file and not by what
    // settings still holds in memory.
    juce::PropertiesFile read(file, options);
    ASSERT_NE(read.getXmlValue("audioSetup"), nullptr);
    EXPECT_EQ(read.getXmlValue("audioSetup")->getStringAttribute("audioOutputDeviceName"), "USB Audio CODEC");
}

TEST_F(SettingsFileFolder, ASettingsFileKeptAsideIsNeverWritten)
{
    ASSERT_TRUE(file.replaceWithText("kept as it was"));
    {
        // The false forbids writing: a value can still be set, but save reports failure. The block
        // ends before the file is read, so a write on closing would be caught too.
        SettingsFile settings(file, false);
        settings.setValue("shouldMuteInput", false);
        EXPECT_FALSE(settings.save());
    }
    EXPECT_EQ(file.loadFileAsString(), "kept as it was");
}

} // namespace
} // namespace virn
