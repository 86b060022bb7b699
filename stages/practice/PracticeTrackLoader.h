#pragma once

#include "dsp/sources/PracticePlayer.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace virn
{

// Decodes a practice track (WAV, AIFF, FLAC, Ogg Vorbis, MP3), its first 15 minutes of a longer
// one, and converts it to the host rate (at least 8 kHz; within half a hertz it is taken as it
// is), ready for PracticePlayer::setTrack. The file's structure is checked before the
// framework's readers see it; lengths are bounded by what the file holds before anything is
// allocated; damaged samples are refused; a failure leaves nothing behind and says why.
//
// Threads: any thread but the audio thread (the practice page's loader).
struct PracticeTrackLoader
{
    static constexpr double maxSeconds = 900.0; // a quarter of an hour
    static constexpr double minimumRate = 8000.0;
    static constexpr double sameRateHz = 0.5;

    static std::shared_ptr<dsp::PlayerTrack> load(const juce::File& file, double hostRate, juce::String& error);
};

} // namespace virn
