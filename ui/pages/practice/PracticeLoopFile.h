#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace virn::ui
{

// Loop files: stereo 24-bit PCM WAV at the looper's rate, in "VIRN Loops" of the music folder.
// Reading accepts whatever a basic-format reader reads at 8 to 384 kHz, at most the looper's 60 s
// of it (so at most 184 MB of samples at the highest rate); the file's structure is checked
// before a reader sees it. Any thread but the audio thread.
inline constexpr double loopLimitSeconds = 60.0;
inline constexpr int shortestLoop = 64; // samples

juce::File loopFolder();
// "Loop 2026-03-07 21.05.09.wav" in loopFolder() for that moment.
juce::File defaultLoopFile(juce::Time when);

// Writes the two channels at the rate into the target, whole: into a temporary file beside it,
// then moved over it, so a failed write (no writer, a full disk) keeps the file that was there.
// "" on success, else "Couldn't write " + the target's path.
juce::String writeLoopWav(const juce::AudioBuffer<float>& loop, double sampleRate, const juce::File& target);

struct LoadedLoop
{
    juce::AudioBuffer<float> audio; // two channels at the looper's rate
    bool cut = false;               // the file held more than the looper takes
    juce::String error;             // the sentence for the player when audio is empty
};
// Reads up to 60 s of the file into two channels, converted to the rate (windowed sinc) when it
// differs by 0.5 Hz or more; refuses files that give fewer than shortestLoop samples.
LoadedLoop readLoopFile(const juce::File& file, double rate, int capacity);

// Fades the first and last min(n / 4, 2 ms) samples of both channels linearly.
void fadeLoopEdges(juce::AudioBuffer<float>& loop, double rate);

} // namespace virn::ui
