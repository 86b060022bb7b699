// GoogleTest entry for every test that touches JUCE: the framework (and its message
// manager) lives for the whole run, on the main thread, as in the program itself.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Each test process gets a home and a temporary folder of its own, so that settings, the
    // user data folder, "Recovered Files" and the "VIRN-builtin" files never touch the
    // developer's own, nor another test process running beside it under ctest -j (one test
    // deleting the default cab IR while another loaded it failed now and then).
    std::string home = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
    home += "/virn-test-home-XXXXXX";
    const bool ownHome = mkdtemp(home.data()) != nullptr;
    if (ownHome)
    {
        setenv("HOME", home.c_str(), 1);
        const std::string temp = home + "/tmp";
        if (juce::File(temp).createDirectory().wasOk())
            setenv("TMPDIR", temp.c_str(), 1);
    }

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (ownHome)
        juce::File(home).deleteRecursively();
    return result;
}
