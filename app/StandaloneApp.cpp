// The standalone program: the framework's standalone window and plug-in holder under an
// application object of our own, which keeps the settings file, opens rig and preset files named
// on the command line and hands them to a running instance.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/QuitSignals.h"
#include "app/RigFileHandover.h"
#include "storage/SettingsFile.h"
#include "storage/SettingsFileCheck.h"
#include "storage/UserFolders.h"
#include "ui/editor/CommandLineFiles.h"

#include <cstdio>

namespace virn
{

class StandaloneFilterApp final : public juce::JUCEApplication
{
public:
    StandaloneFilterApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "VIRN Rig Player";
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        // In the XDG config folder; earlier builds kept it in ~/.VIRN Rig Player, and the audio
        // set-up a player made there comes along once.
        options.folderName = configFolder().getFullPathName();
        adoptEarlierFile(options.getDefaultFile(), juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                                       .getChildFile(".VIRN Rig Player")
                                                       .getChildFile("VIRN Rig Player.settings"));
#endif
        keepSettingsFileOnlyIfReadable(options);
        settingsMayBeWritten = !options.doNotSave;
        settings = std::make_unique<SettingsFile>(options.getDefaultFile(), settingsMayBeWritten);
    }

    ~StandaloneFilterApp() override
    {
        pluginHolder = nullptr;
        mainWindow = nullptr;
    }

    const juce::String getApplicationName() override { return "VIRN Rig Player"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    // The framework's own hand-over would lose the file on Linux; RigFileHandover does it.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        const auto onCommandLine = [this](const juce::String& line) { anotherInstanceStarted(line); };
        bool listening = false;
        if (ui::commandLineNamesRigOrPreset(commandLine))
        {
            // Several files opened from the desktop at once start as many programs at once, and
            // the one that listens first may still be starting: the others keep handing over
            // until it takes their command line, or it has gone and one of them listens instead.
            const auto until = juce::Time::getMillisecondCounterHiRes() + handOverWithinMs;
            // A command line longer than a hand-over takes is never taken: no waiting for that.
            const bool fits = commandLine.getNumBytesAsUTF8() <= size_t(RigFileHandover::maxMessageBytes);
            for (;;)
            {
                if (RigFileHandover::sendToRunningInstance(handover.socket, commandLine))
                {
                    std::printf("VIRN Rig Player: handed %s to the running instance\n", commandLine.toRawUTF8());
                    std::fflush(stdout);
                    quit();
                    return;
                }
                listening = handover.listen(onCommandLine);
                if (listening || !fits || !handover.anotherListens()
                    || juce::Time::getMillisecondCounterHiRes() > until)
                    break;
                juce::Thread::sleep(20);
            }
        }
        // Every first instance listens, also one started without a file, so that a later start
        // with a rig file hands it over instead of opening a second player.
        if (!listening)
            handover.listen(onCommandLine);
        openFiles(commandLine);
        // From here on a SIGTERM or SIGINT quits as the window's close does: state saved, exit 0.
        quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });

        // No device set up yet: the first run of this user.
        const bool firstRun = !settings->containsKey("audioSetup");
        mainWindow = createWindow();
        if (mainWindow != nullptr)
        {
            mainWindow->setVisible(true);
            reportAudioDevice(mainWindow->getPluginHolder());
            if (firstRun)
                leadToAudioSetUp(*mainWindow->getPluginHolder());
        }
        else
        {
            pluginHolder = createPluginHolder();
            reportAudioDevice(pluginHolder.get());
        }
    }

    void shutdown() override
    {
        // The window's close button quits without asking first.
        handover.stop();
        quitSignals = nullptr;
        pluginHolder = nullptr;
        mainWindow = nullptr;
        // A folder that cannot be written (a file in its place, a full or read-only disk) would
        // bring the next start up as a first run again, with nothing to say why.
        if (!settings->saveIfNeeded() && settingsMayBeWritten)
        {
            std::fprintf(stderr,
                         "VIRN Rig Player: the settings could not be written to %s; the next start will not "
                         "know this start's audio set-up, input mute and window position.\n",
                         settings->getFile().getFullPathName().toRawUTF8());
            std::fflush(stderr);
        }
    }

    void anotherInstanceStarted(const juce::String& commandLine) override { openFiles(commandLine); }

    void systemRequestedQuit() override
    {
        // A rig file a later start hands over from here on would reach an editor about to close:
        // that start opens it itself instead.
        handover.stop();
        if (pluginHolder != nullptr)
            pluginHolder->savePluginState();
        if (mainWindow != nullptr && mainWindow->getPluginHolder() != nullptr)
            mainWindow->getPluginHolder()->savePluginState();
        auto* modal = juce::ModalComponentManager::getInstance();
        if (modal->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    // A settings file the framework could not read safely (someone else's, or damaged) is moved
    // aside, kept as it was, and the program starts with its default settings; where it can not
    // be moved, the program starts with its defaults and saves none over it.
    static void keepSettingsFileOnlyIfReadable(juce::PropertiesFile::Options& options)
    {
        const auto file = options.getDefaultFile();
        const auto why = checkSettingsFile(file);
        if (why.isEmpty())
            return;
        if (const auto kept = setAsideRefusedFile(file); kept != juce::File())
        {
            std::fprintf(stderr,
                         "VIRN Rig Player: the settings file %s %s; it is kept as %s, and the program starts with "
                         "its default settings.\n",
                         file.getFullPathName().toRawUTF8(), why.toRawUTF8(), kept.getFullPathName().toRawUTF8());
        }
        else
        {
            std::fprintf(stderr,
                         "VIRN Rig Player: the settings file %s %s and could not be moved aside; the program "
                         "starts with its default settings and saves none.\n",
                         file.getFullPathName().toRawUTF8(), why.toRawUTF8());
            options.filenameSuffix = ".settings-unread";
            options.doNotSave = true;
        }
        std::fflush(stderr);
    }

    // Every start begins from the processor's default rig: the holder would restore the last
    // run's "filterState" while it builds, so the key is held back until it has.
    template <typename Make> auto withoutStoredState(Make&& make)
    {
        const auto stored = settings->getValue("filterState");
        const bool had = settings->containsKey("filterState");
        settings->removeValue("filterState");
        auto made = make();
        if (had && !settings->containsKey("filterState"))
            settings->setValue("filterState", stored);
        return made;
    }

    std::unique_ptr<juce::StandaloneFilterWindow> createWindow()
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return nullptr;
        return withoutStoredState([this] {
            return std::make_unique<juce::StandaloneFilterWindow>(
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                settings.get(), false, juce::String(), nullptr,
                juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
        });
    }

    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
    {
        return withoutStoredState([this] {
            return std::make_unique<juce::StandalonePluginHolder>(
                settings.get(), false, juce::String(), nullptr,
                juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
        });
    }

    void openFiles(const juce::String& commandLine)
    {
        for (const auto& path : ui::findCommandLineFiles(commandLine))
            std::printf("VIRN Rig Player: opening %s\n", path.toRawUTF8());
        for (const auto& path : ui::findMissingCommandLineFiles(commandLine))
            std::printf("VIRN Rig Player: not found: %s\n", path.toRawUTF8());
        std::fflush(stdout);
        ui::virnStandaloneOpenFiles(commandLine);
    }

    // The first run opens the framework's audio settings over the editor: the device, its
    // input channels and the input mute in one place. The input stays muted, as the framework
    // keeps it against feedback, until the player unmutes it there or on the bar.
    static void leadToAudioSetUp(juce::StandalonePluginHolder& holder)
    {
        std::printf("VIRN Rig Player: first run, opening the audio settings (device, input, input mute)\n");
        std::fflush(stdout);
        holder.showAudioSettingsDialog();
    }

    // A clear word when the machine has no audio device, so that a silent start says why.
    static void reportAudioDevice(juce::StandalonePluginHolder* holder)
    {
        auto* device = holder != nullptr ? holder->deviceManager.getCurrentAudioDevice() : nullptr;
        if (device == nullptr)
        {
            std::fprintf(stderr, "No audio device found: VIRN Rig Player is running without audio.\n");
            return;
        }
        std::fprintf(stderr, "Audio device: %s (%s) at %.0f Hz, %d samples, latency %d samples\n",
                     device->getName().toRawUTF8(), device->getTypeName().toRawUTF8(), device->getCurrentSampleRate(),
                     device->getCurrentBufferSizeSamples(), holder->processor->getLatencySamples());
    }

    // How long a start with a rig or preset file keeps trying an instance that listens but does
    // not take the command line (its message thread is busy or hangs); then it plays itself.
    static constexpr double handOverWithinMs = 10000.0;

    // Outlives the window and the holder, which keep a pointer to it.
    std::unique_ptr<SettingsFile> settings;
    // False when an unreadable settings file could not be moved aside: that start saves none.
    bool settingsMayBeWritten = true;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    RigFileHandover handover;
    std::unique_ptr<QuitSignals> quitSignals;
};

} // namespace virn

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new virn::StandaloneFilterApp(); }

#endif
