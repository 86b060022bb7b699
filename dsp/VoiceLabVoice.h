#pragma once

namespace virn::dsp
{

// One VOICELAB harmoniser voice.
// STILL A PASS-THROUGH STAND-IN until the effects are built; they replace this file.
class VoiceLabVoice
{
public:
    void prepare(double newSampleRate) { sampleRate = newSampleRate; }

    double sampleRate = 48000.0;
};

} // namespace virn::dsp
