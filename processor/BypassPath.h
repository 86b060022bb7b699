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
// A switch either way crossfades over 15 ms between the rig and the delayed input: a hard cut
// from an amp's output to the dry guitar, at another level and phase, clicks. While the bypass
// holds after its fade the chain rests, once it has played silence, unheard, for as long as its
// captures and cabinets remember: what they held of a chord ringing at the switch would
// otherwise burst out when the rig comes back.
//
// Threads: prepare on the message thread while no block runs (prepareToPlay); the rest on the
// audio thread, around each block of chain A.
class BypassPath
{
public:
    // Delays up to a tenth of a second, several times the longest the chain reports; a switch
    // crossfades within blocks up to the announced size (a longer block switches at once).
    void prepare(double sampleRate, int maxBlock);

    // Before the chain would play the block, with the block's input in `buffer` (its first
    // numInputs channels, the first two used) and whether the host bypasses it. True when the
    // chain is to play it: always but while a bypass holds after its fade. Never allocates.
    bool begin(const juce::AudioBuffer<float>& buffer, int numInputs, int latency, bool bypassed) noexcept;

    // True from begin() to finish() when the chain comes back from a bypass that let it rest:
    // what it still holds (echoes, a reverb's tail) is from before the bypass.
    bool chainReturns() const noexcept { return returning; }

    // True from begin() to finish() in the first blocks of a bypass's rest, which the chain is to
    // play on silence, unheard, so that it comes back from a quiet state. holdInput() takes the
    // block's input aside and silences the buffer for the chain; giveInputBack() puts the input
    // back before finish(). Never allocate.
    bool chainSettles() const noexcept { return settling; }
    void holdInput(juce::AudioBuffer<float>& buffer) noexcept;
    void giveInputBack(juce::AudioBuffer<float>& buffer) noexcept;

    // After the chain played the block (or in its place when begin() said it rests, the input
    // then still in `buffer`): outputs 0 and 1 get the chain, the delayed input or the crossfade
    // between them; in a bypass further channels are cleared. Never allocates.
    void finish(juce::AudioBuffer<float>& buffer) noexcept;

private:
    float input(const juce::AudioBuffer<float>& buffer, int channel, int i) const noexcept;
    void playDelayedInput(juce::AudioBuffer<float>& buffer) noexcept;

    std::vector<float> delay[2];
    std::vector<float> dry[2]; // the delayed input of a crossfading block, or a settling block's input
    int mask = 0;
    int write = 0;
    int lag = 0;
    int inputs = 0;
    int blockLength = 0;
    float step = 1.0f;
    float wet = 1.0f; // 1: the chain; 0: the delayed input
    float target = 1.0f;
    bool started = false; // the first block after a preparation takes its side at once
    bool fading = false;
    bool returning = false;
    bool settling = false;
    int settleLength = 0; // samples of silence the chain plays at the start of a rest
    int rested = 0;       // samples of the rest so far, up to settleLength
};

} // namespace virn
