#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace virn::ui
{

// The standalone program's audio-device log: one line per change of the device, its buffer,
// latencies or rate. Bounded: once the next line would take the file past maxBytes, the file
// becomes "<name>.1.log" (replacing the older one) and a new file begins. An unwritable file
// loses the line silently. Message thread.
class AudioDeviceLog
{
public:
    static constexpr int64_t defaultMaxBytes = 512 * 1024;

    explicit AudioDeviceLog(juce::File file, int64_t maxBytes = defaultMaxBytes);

    // "VIRN/Logs/VIRN-audio.log" in the user's application data folder.
    static juce::File defaultFile();

    // Appends the line with its time stamp and a CR LF; false when it could not be written.
    bool append(const juce::String& line, juce::Time when = juce::Time::getCurrentTime());

    juce::File rotatedFile() const;
    const juce::File file;
    const int64_t maxBytes;
};

// The device part of a log line: "  device '<name>' buffer B sr R inLat I outLat O virn P".
juce::String audioDeviceLogText(const juce::String& deviceName, int buffer, double sampleRate, int inputLatency,
                                int outputLatency, int processorLatency);

} // namespace virn::ui
