#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace virn
{

// What a host plays while it bypasses the plug-in: the input as it came in (a mono input on both
// outputs, as the rig plays it), delayed by the latency the plug-in reports, so that the host's
// latency compensation keeps a bypassed track where the played track sat. Passed straight
// through, a track at 44.1 or 96 kHz would jump ahead by the captures' resampling delay the
// moment it is bypassed, and a mono track would come out of the left side only.
//
// Threads: prepare on the message thread while no block runs (prepareToPlay); process and
// resume on the audio thread.
class BypassPath
{
public:
    // Sized for delays up to a tenth of a second, several times the longest the chain reports.
    void prepare(double sampleRate);

    // One bypassed block in place: the first numInputs channels are the input (the first two
    // are used); outputs 0 and 1 get it delayed by `latency` samples (limited to what the
    // delay holds), further channels are cleared. Never allocates.
    void process(juce::AudioBuffer<float>& buffer, int numInputs, int latency) noexcept;

    // A block was played, not bypassed: the next bypass starts from silence, so that no audio
    // of an earlier bypass comes back.
    void resume() noexcept { fresh = true; }

private:
    std::vector<float> delay[2];
    int mask = 0;
    int write = 0;
    bool fresh = true;
};

} // namespace virn
