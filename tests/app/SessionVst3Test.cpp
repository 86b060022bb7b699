// The session state through a real VST3 host: a state saved by one plug-in instance with
// changed settings restores into a second instance, which then saves identical bytes.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3BundleLoader.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

using virn::test::loadVst3Bundle;

// The plug-in's own parameters, without the MIDI controller proxies the VST3 wrapper adds.
juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> list;
    for (auto* p : plugin.getParameters())
        if (!p->getName(64).startsWith("MIDI CC"))
            list.add(p);
    return list;
}

} // namespace

TEST(SessionVst3, StateOfOneInstanceRestoresIntoAnother)
{
    auto first = loadVst3Bundle(48000.0, 512);
    ASSERT_NE(first, nullptr) << "no plug-in in " << VIRN_VST3_BUNDLE;
    juce::MemoryBlock pristine;
    first->getStateInformation(pristine);

    // Move a few parameters the way a host's automation would.
    int moved = 0;
    const auto params = ownParameters(*first);
    ASSERT_GT(params.size(), 400);
    for (int i = 0; i < params.size() && moved < 5; i += std::max(1, params.size() / 5))
    {
        params[i]->setValueNotifyingHost(params[i]->getValue() > 0.5f ? 0.0f : 1.0f); // ends of every range are exact
        ++moved;
    }
    ASSERT_GT(moved, 0);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 8u);
    EXPECT_NE(saved, pristine) << "the changed settings are in the state";

    auto second = loadVst3Bundle(48000.0, 512);
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), int(saved.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation(again);
    EXPECT_EQ(again.getSize(), saved.getSize());
    EXPECT_EQ(again, saved);
    const auto restored = ownParameters(*second);
    ASSERT_EQ(restored.size(), params.size());
    for (int i = 0; i < params.size(); ++i)
        ASSERT_NEAR(restored[i]->getValue(), params[i]->getValue(), 1e-6f) << params[i]->getName(64);
}

// What a validating host does: random values on every parameter, the state taken, other random
// values, the state restored, and every parameter read back as it was when the state was taken.
// Switches keep the in-between numbers a host sends, so they are the ones a restore gets wrong.
// Several seeds, and twice in one instance.
TEST(SessionVst3, EveryParameterReadsBackAfterARestore)
{
    auto plugin = loadVst3Bundle(48000.0, 256);
    ASSERT_NE(plugin, nullptr) << "no plug-in in " << VIRN_VST3_BUNDLE;
    const auto parameters = ownParameters(*plugin);
    ASSERT_GE(parameters.size(), 420);
    for (const unsigned seed : { 1u, 2u, 3u, 4u })
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
            std::mt19937 rng(seed * 7919u + static_cast<unsigned>(round));
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            for (auto* p : parameters)
                p->setValue(unit(rng));
            juce::MemoryBlock state;
            plugin->getStateInformation(state);
            ASSERT_GT(state.getSize(), 0u);
            // The host keeps the number it sent for a choice, which the plug-in rounds to one of
            // its options; applying the state once brings the host's copy of every value to what
            // the plug-in holds.
            plugin->setStateInformation(state.getData(), int(state.getSize()));
            std::vector<float> expected;
            for (auto* p : parameters)
                expected.push_back(p->getValue());

            for (auto* p : parameters)
                p->setValue(unit(rng));
            plugin->setStateInformation(state.getData(), int(state.getSize()));

            int wrong = 0;
            for (int i = 0; i < parameters.size(); ++i)
            {
                const float got = parameters[i]->getValue();
                if (std::abs(got - expected[size_t(i)]) > 0.1f)
                {
                    ++wrong;
                    ADD_FAILURE() << parameters[i]->getName(64) << ": expected " << expected[size_t(i)] << ", got "
                                  << got;
                }
            }
            ASSERT_EQ(wrong, 0);
        }
}
