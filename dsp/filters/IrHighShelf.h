#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn::dsp
{

// The mic-position shelf of the cab: channel 0 of an impulse response through a high shelf at
// 2200 Hz (at most 0.49 of the rate) of 1.5 - 10 * position dB, position limited to 0..1
// (+1.5 dB at the centre, -8.5 dB at the edge), shelf slope 0.8, matched to the analogue
// shelf where the rate allows. Filtered in double precision from a zero state. Any thread but
// the audio thread; pure apart from the buffer.
void shelveIrHighs(juce::AudioBuffer<float>& ir, double sampleRate, float position);

} // namespace virn::dsp
