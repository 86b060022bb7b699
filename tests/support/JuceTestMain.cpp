// GoogleTest entry for every test that touches JUCE: the framework (and its message
// manager) lives for the whole run, on the main thread, as in the program itself.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
