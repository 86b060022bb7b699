#pragma once

#include <array>

namespace virn
{

// One speaker of the cabinet engine's speaker table. The row index is the speaker code
// that rigs, the cabinet parameters and the IR speaker lists store, so rows never move.
struct SpeakerInfo
{
    const char* name;  // display name, upper case, UTF-8
    const char* power; // power rating as shown, e.g. "25 W"
};

inline constexpr int numSpeakers = 15;

// Constant data, present before any code runs; safe to read from any thread.
const std::array<SpeakerInfo, numSpeakers>& speakerTable() noexcept;

// Frequency responses and electrical data of the same fifteen speakers, for the cabinet
// engine's re-voicing and load curves. Constant after first use; any thread.

inline constexpr int speakerResponsePoints = 100;

// Frequency of response point i: 40 * 300^(i/99) Hz (40 Hz .. 12 kHz, log-spaced).
double speakerResponseFrequency(int point) noexcept;

// The 100-point response of speaker code 0..14 in dB; nullptr for any other code.
const float* speakerResponseCurve(int code) noexcept;

// Response of a speaker code at a frequency: linear in dB over log frequency between the
// points, the end values held outside 40 Hz .. 12 kHz. A pair code (1000 + 32a + b) gives
// the mean of its two speakers; any other code outside 0..14 gives 0 dB.
double speakerResponseDb(int code, double frequency) noexcept;

// Thiele-Small style data of an 8 ohm speaker, for the cabinet load model.
struct SpeakerElectrical
{
    double resonanceHz; // fs
    double coilOhms;    // Re
    double mechanicalQ; // Qms
    double electricalQ; // Qes
    double inductanceH; // Le
};

// Data of speaker code clamped to 0..14.
const SpeakerElectrical& speakerElectrical(int code) noexcept;

// Speaker pair codes: 1000 + 32 a + b.
inline constexpr int speakerPairBase = 1000;
inline bool isSpeakerPair(int code) noexcept { return code >= speakerPairBase; }
inline int speakerPairFirst(int code) noexcept { return (code - speakerPairBase) / 32; }
inline int speakerPairSecond(int code) noexcept { return (code - speakerPairBase) % 32; }

inline constexpr int speakerUnknown = -1;
inline constexpr int speakerBassCab = -2;

} // namespace virn
