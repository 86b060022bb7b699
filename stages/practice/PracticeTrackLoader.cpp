/*
 * Reads a track into memory, turns a read fault into a message for the user and returns the audio
 * at the target rate, moved over as it is or resampled. A null result comes with `error` set; a
 * track comes with it empty, as it is cleared first.
 */
#include "stages/practice/PracticeTrackLoader.h"

#include "dsp/analysis/AudioFileRead.h"

#include <cmath>
#include <new>

namespace virn
{

std::shared_ptr<dsp::PlayerTrack> PracticeTrackLoader::load(const juce::File& file, double hostRate,
                                                            juce::String& error)
{
    error.clear();
    if (!file.existsAsFile())
    {
        error = "Track not found: " + file.getFileName();
        return nullptr;
    }
    // A longer song plays its first quarter hour: the cut bounds the memory a song takes.
    auto read = readAudioFile(file, { maxSeconds, true, 2 });
    switch (read.fault)
    {
    case AudioFileFault::none:
        break;
    case AudioFileFault::layout:
        error = "Unreadable track: " + read.problem;
        return nullptr;
    case AudioFileFault::unsupported:
        error = "Unsupported track format: " + file.getFileName();
        return nullptr;
    case AudioFileFault::sampleRate:
        error = "Unsupported track sample rate";
        return nullptr;
    case AudioFileFault::empty:
        error = "The track is empty";
        return nullptr;
    case AudioFileFault::badSamples:
        error = "The track holds damaged samples (" + read.problem + ")";
        return nullptr;
    case AudioFileFault::memory:
        error = "Not enough memory for the track";
        return nullptr;
    // Takes a fault that has no case of its own, so only a good read gets past the switch.
    default:
        error = "The track could not be read";
        return nullptr;
    }
    // Covers the new track and the resampling, so running out of memory here ends in a message
    // too.
    try
    {
        // A host rate of 0 gives 8000.
        const double target = std::max(minimumRate, hostRate);
        const auto name = file.getFileNameWithoutExtension();
        // For a 48000 target, a file at 48000.3 is kept and one at 48000.5 is resampled.
        if (std::abs(read.sampleRate - target) < sameRateHz)
        {
            auto track = std::make_shared<dsp::PlayerTrack>();
            track->audio = std::move(read.audio);
            track->name = name;
            // Stores the target, not the file's own rate, which may differ by a fraction of a
            // hertz.
            track->sampleRate = target;
            return track;
        }
        auto track = dsp::resampleTrack(read.audio, read.sampleRate, target, name, maxSeconds, dsp::kTrackTail);
        if (track == nullptr)
            error = "The track could not be converted to the device rate";
        return track;
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory for the track";
        return nullptr;
    }
}

} // namespace virn
