#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace virn
{

// The loudness-match gain of a rig in dB (rounded to 0.01, within -12..+12): the rig is applied
// to a headless processor of its own, the test phrase (the bass phrase for a bass rig) is
// rendered through it at 48 kHz in blocks of 128, and its BS.1770 loudness and peak decide the
// gain that brings it to the phrase's target (-13.37 LUFS guitar, -15.5 bass) with the played
// peak kept at or below -1.5 dBFS (a raised guitar rig at or below -6.7). The rig is measured
// at its own trim: the render plays 12 dB lower and both results are given back at the trim.
// loudness (LUFS) and peak (dBFS) read -88 when nothing was measurable, and the gain is then 0.
// Either out-pointer may be null. Any thread but the audio thread and, since a measurement
// renders 16 s of audio, never the message thread: it touches no running processor, no timer,
// no log of the player and no shared file. A failed allocation throws std::bad_alloc.
float measureRigLevel(const juce::ValueTree& rig, double* loudnessOut = nullptr, float* peakOut = nullptr);

// The same, telling a measurement that means something from one that does not: a rig that
// renders silence or anything not finite, or a render that failed, gives measured false and the
// reason, so that no caller stores its 0 dB over a gain that was measured.
struct RigLevel
{
    bool measured = false;
    float gainDb = 0.0f;
    double loudness = -88.0;
    float peak = -88.0f;
    juce::String failure;
};
// stopRequested, when given, is asked between the render's blocks: true ends the measurement
// early with measured false, so a caller that is going away never has to wait out a whole render.
// A pool job that measures while a message loop runs passes itself as job (see
// VirnProcessor::Headless); told to stop, it ends the measurement the same way.
RigLevel measureRigLevelChecked(const juce::ValueTree& rig, const std::function<bool()>& stopRequested = {},
                                juce::ThreadPoolJob* job = nullptr);

// The gain rule alone, from a measured loudness and peak (both -88 when nothing was measured).
float rigLevelGain(double loudness, float peak, bool bassPhrase);

} // namespace virn
