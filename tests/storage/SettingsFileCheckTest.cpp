// The standalone's settings file against what the framework's reader would hang, crash or take
// minutes on: refused with a reason before the framework sees it, and moved aside as it was.
#include "storage/SettingsFileCheck.h"
#include "SettingsFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace virn
{
namespace
{

using test::SettingsFolder;

// Feeds checkSettingsFile one file the framework wrote itself, which must pass, then a table of
// hostile ones, each to be refused quickly and for the expected reason. An empty string from the
// check means the file is accepted; other text is the reason for refusing it. After each refusal
// setAsideRefusedFile must clear the settings path, so the cases share one folder, where the kept
// files pile up under numbered names.
juce::MemoryBlock bytesOf(const char* text) { return juce::MemoryBlock(text, std::strlen(text)); }

// Values go in unescaped, so a caller passes finished XML and can place broken markup inside an
// otherwise valid file.
juce::String settingsText(const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

TEST_F(SettingsFolder, WhatTheFrameworkWritesIsRead)
{
    EXPECT_TRUE(checkSettingsFile(file).isEmpty()) << "no file yet";
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile written(file, options);
        written.setValue("shouldMuteInput", false);
        // Half a million characters (5 times 100000) in one value must pass, so a long value alone
        // is no ground for refusal.
        written.setValue("filterState", juce::String::repeatedString("AbC+.", 100000));
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("audioOutputDeviceName", juce::String::fromUTF8("Lautsprecher (Realtek\xc2\xae Audio)"));
        // The widest interfaces list a few hundred channels.
        setup.setAttribute("audioDeviceInChans", juce::String::repeatedString("1", 512));
        setup.setAttribute("audioDeviceOutChans", juce::String::repeatedString("1", 512));
        written.setValue("audioSetup", &setup);
        ASSERT_TRUE(written.save());
    }
    EXPECT_TRUE(checkSettingsFile(file).isEmpty()) << file.loadFileAsString().substring(0, 300);
    juce::PropertiesFile::Options options;
    juce::PropertiesFile read(file, options);
    EXPECT_EQ(read.getXmlValue("audioSetup")->getStringAttribute("audioOutputDeviceName"),
              juce::String::fromUTF8("Lautsprecher (Realtek\xc2\xae Audio)"));
}

TEST_F(SettingsFolder, HostileFilesAreRefusedWithAReasonAndKeptAside)
{
    juce::MemoryOutputStream binary;
    binary.write("PROP", 4);
    binary.writeInt(1000000);
    for (int k = 0; k < 100000; ++k)
        binary << "k" << juce::String(k) << juce::String() << "v";
    const struct
    {
        juce::String name;
        juce::MemoryBlock bytes;
        // A fragment of the message, so the wording around it may change without breaking the
        // test.
        juce::String reason;
    } cases[] = {
        { "instruction",
          [] {
              const auto t = settingsText("<?p?>y<VALUE name=\"a\" val=\"1\"/>");
              return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8());
          }(),
          "processing instruction" },
        { "deep",
          [] {
              // The 100000 elements are never closed, so the file is not well-formed either; the
              // expected reason comes out only if the depth is refused before the mismatched
              // closing tag is reported.
              const auto t = settingsText(juce::String::repeatedString("<a>", 100000));
              return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8());
          }(),
          "deeper than" },
        { "entities",
          [] {
              // The entity a stands for itself, so expanding it would never end. The expected
              // reason is the DOCTYPE, not the entity.
              const juce::String t = "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]><PROPERTIES><VALUE name=\"x\" "
                                     "val=\"&a;\"/></PROPERTIES>";
              return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8());
          }(),
          "DOCTYPE" },
        { "value",
          [] {
              // The outer file is well-formed and holds no instruction. One appears only when the
              // value is unescaped and parsed as XML itself, so the check has to look inside
              // values too.
              const auto t = settingsText("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;&lt;?p?&gt;y&lt;/"
                                          "DEVICESETUP&gt;\"/>");
              return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8());
          }(),
          "processing instruction" },
        // Written again on one line by the framework, each crashed it: an element after text that
        // holds an element, or attributes enough to wrap.
        { "mixed",
          bytesOf("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP>t<a><b/></a></DEVICESETUP></VALUE>"
                  "</PROPERTIES>"),
          "mixes text and elements" },
        { "mixed, wrapping",
          bytesOf("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP><c>t<a x=\"0123456789012345678901234567890123\" "
                  "y=\"0123456789012345678901234567890123\" z=\"1\"/></c></DEVICESETUP></VALUE></PROPERTIES>"),
          "mixes text and elements" },
        // Read by the framework at a cost that grows with the square of the list's length: a
        // megabyte of channels held the start for twenty seconds. Both forms it writes.
        { "channels",
          [] {
              const auto t = settingsText("<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\" "
                                          "audioDeviceInChans=\""
                                          + juce::String::repeatedString("1", 1000000) + "\"/></VALUE>");
              return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8());
          }(),
          "more than 4096 channels" },
        { "channels, as text",
          [] {
              // 5000 repeats of two digits make a list of 10000, over the limit whether all digits
              // or only the ones are counted. The list sits in escaped text here, in a child
              // element above.
              const auto t = settingsText("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP audioDeviceOutChans=&quot;"
                                          + juce::String::repeatedString("10", 5000) + "&quot;/&gt;\"/>");
              return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8());
          }(),
          "more than 4096 channels" },
        { "binary", binary.getMemoryBlock(), "binary" },
        { "other", bytesOf("<VIRN_RIG/>"), "not a settings file" },
        { "cut", bytesOf("<PROPERTIES><VALUE name=\"a\" val=\"1\"/>"), "not well-formed" },
        { "latin", bytesOf("<PROPERTIES><VALUE name=\"a\" val=\"caf\xe9\"/></PROPERTIES>"), "UTF-8" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        const auto started = std::chrono::steady_clock::now();
        const auto why = checkSettingsFile(file);
        // Only the check is timed, not the writing of the file. A slow check is reported here; one
        // that hangs would still hang the test.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.name;
        EXPECT_TRUE(why.contains(c.reason)) << c.name << ": " << why;

        const auto kept = setAsideRefusedFile(file);
        ASSERT_NE(kept, juce::File()) << c.name;
        EXPECT_FALSE(file.exists());
        juce::MemoryBlock keptBytes;
        ASSERT_TRUE(kept.loadFileAsData(keptBytes));
        // Compared as bytes, because the latin case is not valid UTF-8 and could change on its way
        // through a string.
        EXPECT_EQ(keptBytes, c.bytes) << c.name << ": kept as it was";
    }
    EXPECT_TRUE(folder.getChildFile("VIRN Rig Player.settings.refused").existsAsFile());
    // Twelve refusals in one folder carry the numbering this far; a table cut well below that
    // would fail here although nothing was overwritten.
    EXPECT_TRUE(folder.getChildFile("VIRN Rig Player.settings.refused-10").existsAsFile()) << "none overwritten";
}

} // namespace
} // namespace virn
