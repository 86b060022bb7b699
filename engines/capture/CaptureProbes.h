#pragma once

#include <vector>

namespace nam
{
class DSP;
}

namespace virn
{

inline constexpr int kMakeupPoints = 6;     // drives -18, -12, -6, 0, 6, 12 dB
inline constexpr int kSaturationPoints = 9; // drives -24, -18 ... 24 dB

// The synthetic chord of three plucked strings that both probes play: numSamples samples
// at the given rate.
std::vector<float> probeChord(int numSamples, double sampleRate);

// Off the audio thread, on a model no other thread can reach. Output level at six drives,
// turned into the gain that brings each back to the level at 0 dB drive. The model runs in
// the state it is handed; the caller resets it afterwards.
void measureGainMakeup(nam::DSP& model, double sampleRate, int maxBlock, float makeupDbOut[kMakeupPoints]);

// Off the audio thread. How much less gain the model has for a loud chord than for a very
// quiet one, at nine drives. Resets the model before every pass; the caller resets it again.
void measureSaturationDepth(nam::DSP& model, double sampleRate, int maxBlock, float saturationDbOut[kSaturationPoints]);

// Make-up gain at a drive, interpolated between the six probe points. Any thread.
float interpolateMakeupDb(const float makeupDb[kMakeupPoints], float driveDb) noexcept;

} // namespace virn
