/*
 * Keeps the editor in step with the processor and the audio device by polling from one timer. Each
 * tick shows pending notices, looks after the device's buffer size and latency, polls the pages,
 * and then compares the meters, the status strip and the tuner with what was last shown.
 * Remembered values such as shownReadings, shownStatusStrip and lastDeviceSignature let a tick
 * without changes skip most repaints, so they must be updated only after the comparison that uses
 * them. The device work does something only where a standalone holder with a device manager is
 * found.
 */
#include "processor/VirnProcessor.h"
#include "storage/SettingsFile.h"
#include "ui/editor/DualMixer.h"
#include "ui/editor/DualViewText.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/StandaloneHolder.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/TunerPanel.h"

namespace virn
{

namespace
{
// Only a SettingsFile is written to disk here; a null pointer or another kind of PropertySet fails
// the cast and is left alone.
void saveSettings(juce::PropertySet* settings)
{
    if (auto* file = dynamic_cast<SettingsFile*>(settings))
        file->saveIfNeeded();
}
} // namespace

// The one-time small-buffer default of a first standalone start: 128 samples where the device
// offers them, else 256; never again for that settings file. It runs at the first tick that finds
// the holder, whose window joins the desktop only after the editor is built.
void VirnEditor::applyStandaloneBufferDefault()
{
    const auto holder = ui::findStandaloneHolder();
    // bufferDefaultChecked stays false on this way out, so the next tick tries again.
    if (holder.deviceManager == nullptr)
        return;
    bufferDefaultChecked = true;
    if (holder.settings == nullptr || holder.settings->getBoolValue("bufferDefaulted", false))
        return;
    auto& manager = *holder.deviceManager;
    auto setup = manager.getAudioDeviceSetup();
    // 128 also stands when no device is open yet; 256 is chosen only when a current device lists
    // its sizes without 128.
    int target = 128;
    if (auto* device = manager.getCurrentAudioDevice())
        if (!device->getAvailableBufferSizes().contains(128))
            target = 256;
    if (setup.bufferSize != target)
    {
        setup.bufferSize = target;
        manager.setAudioDeviceSetup(setup, true);
    }
    // Stored even when the size already matched, so a size the player picks later is not changed
    // by this default at the next start.
    holder.settings->setValue("bufferDefaulted", true);
    saveSettings(holder.settings);
}

// Runs at each tick in two parts: a one-time attempt at a small buffer for a device not met
// before, then the latency figures, whose label and log entry change only when the figures do.
void VirnEditor::watchAudioDevice()
{
    const auto holder = ui::findStandaloneHolder();
    if (latencyLabel == nullptr || holder.deviceManager == nullptr)
        return;
    auto& manager = *holder.deviceManager;
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    if (auto* settings = holder.settings)
    {
        // One flag for each pair of driver type and device name, so the same hardware under
        // another driver type gets its own attempt.
        const auto key = "buf128:" + device->getTypeName() + ":" + device->getName();
        if (!settings->getBoolValue(key, false) && device->isOpen())
        {
            // Set before the attempt: a device that refuses both sizes is not reopened again at
            // each tick.
            settings->setValue(key, true);
            const auto offered = device->getAvailableBufferSizes();
            for (const int candidate : { 128, 256 })
            {
                if (!offered.contains(candidate))
                    continue;
                // Already at the preferred size, so the device is not restarted. With 512 running
                // and both sizes offered, 128 is tried first and 256 only if 128 did not take.
                if (device->getCurrentBufferSizeSamples() == candidate)
                    break;
                auto setup = manager.getAudioDeviceSetup();
                setup.bufferSize = candidate;
                const auto error = manager.setAudioDeviceSetup(setup, true);
                // Changing the setup can close the device and create another, so the old pointer
                // must not be used after the call; null means that nothing came back.
                device = manager.getCurrentAudioDevice();
                if (error.isEmpty() && device != nullptr && device->getCurrentBufferSizeSamples() == candidate)
                    break;
                if (device == nullptr)
                    break;
            }
            saveSettings(settings);
            if (device == nullptr)
                return;
        }
    }

    const int b = device->getCurrentBufferSizeSamples();
    const int in = device->getInputLatencyInSamples();
    const int out = device->getOutputLatencyInSamples();
    const double rate = device->getCurrentSampleRate();
    const int own = processorRef.getLatencySamples();
    deviceBufferSize = b;
    // Input, output and VIRN's own latency together: 200 + 232 + 48 samples at 48000 Hz are 10 ms.
    // A rate of zero gives 0 instead of a division by zero.
    roundTripMs = rate > 0.0 ? (in + out + own) * 1000.0 / rate : 0.0;

    // All the figures the label and its tooltip show, so a change in any of them refreshes both
    // and adds one line to the log.
    const auto signature = device->getName() + juce::String(b) + "/" + juce::String(in) + "/" + juce::String(out) + "/"
                           + juce::String(own) + "/" + juce::String(rate, 0);
    if (signature == lastDeviceSignature)
        return;
    lastDeviceSignature = signature;
    audioLog.append(ui::audioDeviceLogText(device->getName(), b, rate, in, out, own));
    const int total = own + in + out;
    latencyLabel->setText("RTL " + juce::String(rate > 0.0 ? total * 1000.0 / rate : 0.0, 1) + " ms",
                          juce::dontSendNotification);
    latencyLabel->setTooltip("Round trip " + juce::String(total) + " smp @ " + juce::String(rate, 0) + " Hz: input "
                             + juce::String(in) + " + output " + juce::String(out)
                             + " (device + safety offset + stream latency + " + juce::String(b)
                             + "-smp buffers) + VIRN " + juce::String(own) + "  [" + device->getName() + "]");
}

// Repaints the part of the bottom strip left of x = 1086 when its text changed, and tells whether
// it did. The load and latency to the right of that are handled by timerCallback.
bool VirnEditor::refreshStatusStrip()
{
    const auto& state = processorRef.parameters.state;
    // The line breaks keep the fields apart, so text moving from one field to the next still
    // counts as a change.
    const auto strip = statusStripRightText() + "\n" + state.getProperty("rigKind").toString() + "\n"
                       + state.getProperty("rigName").toString() + "\n" + state.getProperty("rigArtist").toString()
                       + "\n" + state.getProperty("rigArtistUrl").toString();
    if (strip == shownStatusStrip)
        return false;
    shownStatusStrip = strip;
    // The strip is the lowest 16 units of the canvas: with a logicalHeight of 840 it runs from 824
    // to 840. A root shorter than 824 makes the height negative, and nothing is repainted.
    const int top = logicalHeight < 17 ? 0 : logicalHeight - 16;
    const int bottom = juce::jmin(root->getHeight(), logicalHeight);
    if (bottom - top > 0 && root->getWidth() > 0)
        root->repaint(0, top, juce::jmin(root->getWidth(), 1086), bottom - top);
    return true;
}

// The order matters in places: the dual layout is settled before the second rig's pages are
// polled, and shownReadings is stored only after both groups of meter comparisons.
void VirnEditor::timerCallback()
{
    if (const auto notice = processorRef.takePendingStatusNotice(); notice.isNotEmpty())
        showStatus(notice);

    if (standalone && !bufferDefaultChecked)
        applyStandaloneBufferDefault();
    watchAudioDevice();

    // The page on show follows the processor at the timer's rate; the hidden ones now and then
    // (a page is brought up to date when it is shown, too).
    ++timerTicks;
    for (auto* page : pages)
        if (page->isVisible() || timerTicks % hiddenPagePollTicks == 0)
            page->pollState();

    // The buttons have no attachments, so their lit state is set from the parameters here, without
    // a notification that would count as a click.
    if (fullButton != nullptr)
    {
        const bool lite = rawParam("capQuality", 1.0f) > 0.5f, stereo = rawParam("stereo", 1.0f) > 0.5f;
        fullButton->setToggleState(!lite, juce::dontSendNotification);
        liteButton->setToggleState(lite, juce::dontSendNotification);
        monoButton->setToggleState(!stereo, juce::dontSendNotification);
        stereoButton->setToggleState(stereo, juce::dontSendNotification);
    }
    refreshTopBarStatus();
    pollCalibrationPrompt();
    runDueStartupTasks();

    const bool wanted = rawParam("dualOn") > 0.5f;
    if (wanted != dualShown)
    {
        if (wanted)
            dualView = ui::DualView::sideBySide;
        layoutPages();
    }

    auto* chainB = processorRef.getChainB();
    if (dualShown && chainB != nullptr)
    {
        // A missing parameter counts as model 0, and the clamp to 0..4 keeps the index in range
        // for both rigs.
        auto model = [](const VirnProcessor& p) {
            auto* v = p.parameters.getRawParameterValue("ampModel");
            return juce::jlimit(0, 4, v != nullptr ? int(v->load()) : 0);
        };
        const std::array<int, 2> shown { model(processorRef), model(*chainB) };
        if (shown != shownAmpModels)
        {
            shownAmpModels = shown;
            if (dualMixer != nullptr)
            {
                dualMixer->ampNameA = ui::dualAmpName(float(shown[0]));
                dualMixer->ampNameB = ui::dualAmpName(float(shown[1]));
                dualMixer->repaint();
            }
            if (dualFrame != nullptr)
                dualFrame->repaint();
        }
    }
    if (dualShown)
        for (auto* page : pagesB)
            if (page->isVisible())
                page->pollState();
    if (dualMixer != nullptr && dualMixer->isVisible())
        dualMixer->pollState();

    const double now = juce::Time::getMillisecondCounterHiRes();
    const auto& stats = processorRef.editorModel().chain().blockStats();
    const auto blocks = stats.processedBlocks.load();
    // The block counter stands for a running audio callback: if it has not moved for more than 500
    // ms, noAudio turns the meters off.
    if (blocks != lastBlockCount)
    {
        lastBlockCount = blocks;
        lastBlockChangeMs = now;
    }
    noAudio = now - lastBlockChangeMs > 500.0;

    // The header's CPU and level meters and the strip's load and latency are what changes here
    // on its own; each is repainted when what it shows has changed (finer than a device pixel),
    // and the rest of the header only when one of its parts asks.
    const MeterReadings readings {
        noAudio ? -1 : juce::roundToInt(juce::jlimit(0.0f, 1.0f, stats.cpuLoad.load()) * 1000),
        noAudio ? 0 : ui::litLedCount(stats.inputPeak.load()), noAudio ? 0 : ui::litLedCount(stats.outputPeak.load()),
        processorRef.getLatencySamples(),
        rawParam("gateOn") > 0.5f ? juce::roundToInt(juce::jlimit(0.0f, 1.0f, stats.gateGain.load()) * 1000) : -1
    };
    // Load and gate are compared in thousandths, so 0.4237 counts as 424. The value -1 lies
    // outside that range and keeps "no audio" and "gate off" apart from a true zero.
    if (root->getWidth() > 0 && root->getHeight() > 0)
    {
        if (readings.gate != shownReadings.gate)
            root->repaint(200, 14, 10, 44);
        if (readings.load != shownReadings.load)
            root->repaint(446, 16, 58, 44);
        if (readings.inputPeak != shownReadings.inputPeak || readings.outputPeak != shownReadings.outputPeak)
            root->repaint(1204, 3, 54, 51);
    }

    refreshStatusStrip();
    if (root->getWidth() >= 1086 && (readings.load != shownReadings.load || readings.latency != shownReadings.latency))
    {
        const int top = logicalHeight < 17 ? 0 : logicalHeight - 16;
        const int bottom = juce::jmin(root->getHeight(), logicalHeight);
        if (bottom - top > 0 && root->getWidth() != 1086)
            root->repaint(1086, top, juce::jmin(root->getWidth(), 1280) - 1086, bottom - top);
    }
    // Must come after the strip's test above, which still needs the previous load and latency.
    shownReadings = readings;

    if (tunerPanel != nullptr && tunerPanel->isVisible() != (rawParam("tunerOn") > 0.5f))
    {
        tunerPanel->setVisible(!tunerPanel->isVisible());
        if (tunerPanel->isVisible())
            tunerPanel->toFront(false);
    }

    if (statusUntilMs > 0.0)
    {
        // The status message's band, the 80 units above the strip, is repainted at each tick while
        // a message is up. JUCE paints later, so the tick that resets statusUntilMs still gets its
        // last repaint.
        const int top = logicalHeight < 97 ? 0 : logicalHeight - 96;
        const int bottom = juce::jmin(root->getHeight(), logicalHeight - 16);
        if (bottom - top > 0 && root->getWidth() != 0)
            root->repaint(0, top, juce::jmin(root->getWidth(), 1280), bottom - top);
        if (now > statusUntilMs)
            statusUntilMs = 0.0;
    }
}

} // namespace virn
