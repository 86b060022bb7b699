#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace virn::ui
{

// What the editor uses of the standalone program's plug-in holder: its device manager and its
// settings. Both null in the plug-in, or while no standalone window exists. Message thread.
struct StandaloneHolderView
{
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::PropertySet* settings = nullptr;
};
StandaloneHolderView findStandaloneHolder();

// The editor runs in the standalone program: the processor is the standalone wrapper's. (The
// holder itself can be found only once its window is on the desktop, after the editor is built.)
bool isStandaloneEditorOf(const juce::AudioProcessor& processor);

} // namespace virn::ui
