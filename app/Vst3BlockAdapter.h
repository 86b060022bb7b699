#pragma once

// The plug-in's own face of the VST3 audio-processor interface, in front of the framework's.
//
// JUCE 7.0.5's VST3 wrapper checks every block's bus channel counts against the layout it
// agreed with the host; a count that differs (Ardour agrees to a mono input and then passes
// the two channels its bus info announced at load) makes it hand the processor a blank buffer
// and clear the outputs. This layer sits where the wrapper lets a plug-in answer the
// IAudioProcessor query: every call goes on to the framework's processor unchanged, except
// that a block whose main buses carry another channel count than the agreed one is handed on
// with the agreed count (the host's first channels used, extra ones ignored, missing ones
// read as silence and written to a scratch channel), and extra host output channels are
// cleared. A block longer than the host set up (the framework's scratch channels have the set-up
// length) is handed on in consecutive pieces of that length, its events and transport with them.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace virn
{

class Vst3BlockAdapter
{
public:
    explicit Vst3BlockAdapter(juce::AudioProcessor& owner);
    ~Vst3BlockAdapter();

    Vst3BlockAdapter(const Vst3BlockAdapter&) = delete;
    Vst3BlockAdapter& operator=(const Vst3BlockAdapter&) = delete;

    // The wrapper's query hook (VST3ClientExtensions::queryIAudioProcessor), message thread:
    // answers the IAudioProcessor IID with this layer once the framework's processor is
    // reachable (it is the processor's play head), and nothing else.
    int32_t query(const char* iid, void** obj);

    // The most channels of one bus that the layer re-maps; a bus with more is passed on as it is.
    static constexpr int maxChannels = 8;

private:
    class Face;
    juce::AudioProcessor& processor;
    std::unique_ptr<Face> face;
};

} // namespace virn
