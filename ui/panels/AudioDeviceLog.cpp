/*
 * Keeps a size-limited text log of audio device changes. append stamps a line, moves the full file
 * aside when the line would not fit, and writes; audioDeviceLogText builds the device part of such
 * a line.
 */
#include "ui/panels/AudioDeviceLog.h"

#include "storage/PresetFiles.h"
#include "storage/UserFolders.h"

namespace virn::ui
{

AudioDeviceLog::AudioDeviceLog(juce::File f, int64_t limit)
    : file(std::move(f)), maxBytes(juce::jmax<int64_t>(256, limit))
{
}

juce::File AudioDeviceLog::defaultFile() { return stateFolder().getChildFile("Logs").getChildFile("VIRN-audio.log"); }

juce::File AudioDeviceLog::rotatedFile() const
{
    return file.getSiblingFile(file.getFileNameWithoutExtension() + ".1" + file.getFileExtension());
}

bool AudioDeviceLog::append(const juce::String& line, juce::Time when)
{
    // The last argument picks the 12-hour clock.
    const auto text = when.toString(true, true, true, false) + line + "\r\n";
    const auto bytes = int64_t(text.getNumBytesAsUTF8());
    if (!file.getParentDirectory().createDirectory().wasOk())
        return false;
    // With a limit of 524288, a file of 524250 bytes and a line of 60 rotate first. A line longer
    // than the limit is still written whole.
    if (file.existsAsFile() && file.getSize() + bytes > maxBytes)
    {
        rotatedFile().deleteFile();
        // If the move fails the full file is deleted: its lines are lost, but the size limit
        // holds.
        if (!file.moveFileTo(rotatedFile()))
            file.deleteFile();
    }
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    // The stream buffers, so a failed write may show only after the flush; the status is therefore
    // read last.
    return out.writeText(text, false, false, nullptr) && (out.flush(), out.getStatus().wasOk());
}

juce::String audioDeviceLogText(const juce::String& deviceName, int buffer, double sampleRate, int inputLatency,
                                int outputLatency, int processorLatency)
{
    // Device names come from drivers and other programs (an audio server's client names may hold
    // line breaks): one change stays one line of the log.
    const auto name = plainPresetName(deviceName);
    return "  device '" + name + "' buffer " + juce::String(buffer) + " sr " + juce::String(sampleRate, 0) + " inLat "
           + juce::String(inputLatency) + " outLat " + juce::String(outputLatency) + " virn "
           + juce::String(processorLatency);
}

} // namespace virn::ui
