// The standalone program: the framework's plug-in holder and window, plus a clear word
// when the machine has no audio device, so that the program still starts and says why it is silent.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace virn
{

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "VIRN Rig Player";
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "VIRN Rig Player";
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return "VIRN Rig Player"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);
        window->setVisible(true);
        reportAudioDevice();
    }

    void shutdown() override
    {
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        quit();
    }

private:
    void reportAudioDevice()
    {
        auto* holder = window->pluginHolder.get();
        if (holder == nullptr || holder->deviceManager.getCurrentAudioDevice() == nullptr)
        {
            const juce::String text = "No audio device found: VIRN Rig Player is running without audio.";
            std::fprintf(stderr, "%s\n", text.toRawUTF8());
            window->setName(getApplicationName() + " - no audio device");
            return;
        }
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        std::fprintf(stderr, "Audio device: %s at %.0f Hz\n", device->getName().toRawUTF8(),
                     device->getCurrentSampleRate());
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace virn

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new virn::StandaloneApp(); }

#endif
