// GoogleTest entry for every test that touches JUCE: the framework (and its message
// manager) lives for the whole run, on the main thread, as in the program itself.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Each test process gets a home and a temporary folder of its own, so that settings, the
    // user data folder, "Recovered Files", the logs and the "VIRN-builtin" files never touch the
    // developer's own, nor another test process running beside it under ctest -j (one test
    // deleting the default cab IR while another loaded it failed now and then).
    std::string home = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
    home += "/virn-test-home-XXXXXX";
    const bool ownHome = mkdtemp(home.data()) != nullptr;
    if (ownHome)
    {
        setenv("HOME", home.c_str(), 1);
        // The XDG folders follow the home, as on a machine that sets none of them.
        for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME" })
            unsetenv(variable);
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
