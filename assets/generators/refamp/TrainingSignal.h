#pragma once

#include <cstdint>
#include <vector>

namespace virn::refamp
{

// Generated instrument-like signals at 48 kHz for capturing the reference amps: the same
// samples for the same seed on every machine (a generator of our own, no library randomness).

// The training signal: rounds of sine sweeps at several levels, noise bursts from quiet to hot,
// plucked-string phrases, strummed chords and palm mutes (for a bass: bass lines, fingered and
// picked, and octave jumps), with short gaps of silence. `seconds` is its length.
std::vector<float> trainingSignal(double seconds, std::uint32_t seed, bool bass);

// A phrase of plucked notes and chords for checking a capture: made of the same kind of material
// but from its own seed, so no stretch of it is in any training signal.
std::vector<float> checkPhrase(double seconds, std::uint32_t seed, bool bass);

// Playing as players play it: soft to hard picking, palm mutes, chords ringing out, slides,
// bends with vibrato and long decays (for a bass: fingerstyle, slap and pops, picked and muted
// notes), hard picks peaking near -6 dBFS and ghost notes 30 dB and more below them. Training
// and checking draw on it from seeds of their own.
std::vector<float> playingPhrase(double seconds, std::uint32_t seed, bool bass);

} // namespace virn::refamp
