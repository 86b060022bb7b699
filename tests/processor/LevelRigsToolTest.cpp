// The rig levelling tool as a script calls it: a call it cannot carry out stops before the
// minutes of measuring, with a failure, and writes nothing.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{

TEST(LevelRigsTool, RefusesAnUnknownOptionOrAMissingValueBeforeMeasuring)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-level-rigs");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-level-rigs is not built at " << tool.getFullPathName();
    const auto dir = juce::File::createTempFile("virn-level-rigs");
    ASSERT_TRUE(dir.createDirectory());
    const auto target = dir.getChildFile("trims.cpp").getFullPathName();
    const juce::StringArray calls[] = {
        { "--wrte", target },                 // a mistyped option: the map would go nowhere
        { "--write" },                        // the file's name forgotten
        { "--jobs", "4", "--write-balance" }, // the same at the end of the line
        { target },                           // a file without its option
    };
    for (const auto& call : calls)
    {
        juce::StringArray command { tool.getFullPathName() };
        command.addArray(call);
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(command, juce::ChildProcess::wantStdErr));
        // Far longer than refusing takes, far shorter than measuring every rig.
        if (!child.waitForProcessToFinish(20000))
        {
            child.kill();
            ADD_FAILURE() << "still measuring after: " << call.joinIntoString(" ");
            continue;
        }
        const auto said = child.readAllProcessOutput();
        EXPECT_EQ(child.getExitCode(), 2u) << call.joinIntoString(" ");
        EXPECT_TRUE(said.contains("usage:")) << said;
    }
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    dir.deleteRecursively();
}

} // namespace
