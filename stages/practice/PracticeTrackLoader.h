#pragma once

#include "dsp/sources/PracticePlayer.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace virn
{

// Decodes a practice track (wav, aif, aiff, flac, and what else the basic formats read) and
// resamples it to the host rate, ready for PracticePlayer::setTrack. The file's structure is
// checked before the framework's readers see it; counts are checked before anything is
// allocated; a failure leaves nothing behind and says why.
//
// Threads: any thread but the audio thread (the practice page's loader).
struct PracticeTrackLoader
{
    static constexpr double maxSeconds = 1800.0; // half an hour

    static std::shared_ptr<dsp::PlayerTrack> load(const juce::File& file, double hostRate, juce::String& error);
};

} // namespace virn
