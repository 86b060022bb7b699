/*
 * Looks up JUCE's standalone plug-in holder and hands out pointers to its device manager and
 * settings; a build without the standalone format leaves the lookup out and gets nulls.
 */
#include "ui/editor/StandaloneHolder.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace virn::ui
{

StandaloneHolderView findStandaloneHolder()
{
#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return { &holder->deviceManager, holder->settings.get() };
#endif
    return {};
}

bool isStandaloneEditorOf(const juce::AudioProcessor& processor)
{
    // Both must hold, so this is false even in the standalone program until the holder can be
    // found.
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
           && findStandaloneHolder().deviceManager != nullptr;
}

} // namespace virn::ui
