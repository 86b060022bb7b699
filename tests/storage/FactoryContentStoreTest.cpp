// Factory content the program carries is found when no content is installed.
#include "storage/FactoryContentStore.h"
#include "storage/ContentFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

constexpr const char* bassIr = "VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav";

// Points the content folder at a fresh empty folder for one test, when the machine has no
// machine-wide install (which would win).
struct ContentDirFixture : ::testing::Test
{
    juce::TemporaryFile folder { juce::String() };
    juce::String previous = juce::SystemStats::getEnvironmentVariable("VIRN_CONTENT_DIR", {});

    void SetUp() override
    {
        ASSERT_TRUE(folder.getFile().createDirectory());
        setenv("VIRN_CONTENT_DIR", folder.getFile().getFullPathName().toRawUTF8(), 1);
        if (virn::getFactoryContentDir(virn::Library::Kind::irs).getParentDirectory() != folder.getFile())
            GTEST_SKIP() << "a machine-wide content folder is installed";
    }
    void TearDown() override
    {
        if (previous.isEmpty())
            unsetenv("VIRN_CONTENT_DIR");
        else
            setenv("VIRN_CONTENT_DIR", previous.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }
};

} // namespace

TEST_F(ContentDirFixture, CarriedIrIsFoundWithTheCommittedBytes)
{
    const auto file = virn::resolveFactoryContent(virn::Library::Kind::irs, bassIr);
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    EXPECT_TRUE(file.isAChildOf(virn::embeddedFactoryContentRoot()));
    juce::MemoryBlock carried, committed;
    ASSERT_TRUE(file.loadFileAsData(carried));
    ASSERT_TRUE(
        juce::File(VIRN_SOURCE_DIR).getChildFile("assets/content/irs").getChildFile(bassIr).loadFileAsData(committed));
    EXPECT_EQ(carried, committed);
}

TEST_F(ContentDirFixture, InstalledFilesWinAndUnknownNamesStayUnresolved)
{
    const auto installed = folder.getFile().getChildFile("irs").getChildFile(bassIr);
    ASSERT_TRUE(installed.getParentDirectory().createDirectory());
    ASSERT_TRUE(installed.replaceWithText("not really a wav"));
    EXPECT_EQ(virn::resolveFactoryContent(virn::Library::Kind::irs, bassIr), installed);

    const auto unknown = virn::resolveFactoryContent(virn::Library::Kind::irs, "No Such IR.wav");
    EXPECT_FALSE(unknown.existsAsFile());
    EXPECT_EQ(unknown.getParentDirectory(), folder.getFile().getChildFile("irs"));

    // A relative path that climbs out of the carried folder is not followed there.
    const auto outside = virn::embeddedFactoryContentRoot().getParentDirectory().getChildFile("outside-test.wav");
    ASSERT_TRUE(outside.replaceWithText("x"));
    EXPECT_NE(virn::resolveFactoryContent(virn::Library::Kind::irs, "../../outside-test.wav"), outside);
    outside.deleteFile();
}
