#pragma once

#include <cstdint>
#include <string>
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

// Off the audio thread. The saturation probe on copies of one network (built from the same
// data as the model it stands for), which play its passes side by side, a thread a copy; the
// result is the one measureSaturationDepth gives on the model. False, with nothing written,
// when a copy's reset does not bring it back to one and the same state whatever it played
// before (a network that carries its state through a reset): the passes then depend on their
// order and must run one after the other on the model itself.
bool measureSaturationDepthOnCopies(const std::vector<nam::DSP*>& copies, double sampleRate, int maxBlock,
                                    float saturationDbOut[kSaturationPoints]);

// Which network, at which rate, block and slim setting, a probe ran on: what it measured
// depends on nothing else. Both chains and every later processor of the process load the same
// built-in captures, and the probes are most of a load's time, so each result is remembered.
struct ProbeKey
{
    uint64_t network = 0; // 0: unknown, never remembered
    double rate = 0.0;
    int block = 0;
    bool lite = false;
};

// A hash of everything the network's output follows from: its architecture, its configuration
// (as text) and its weights. Never 0.
uint64_t networkFingerprint(const std::string& architecture, const std::string& config,
                            const std::vector<float>& weights);

// The probes above, run on the model at the key's rate and block, or the result remembered
// for an equal key. The model's state afterwards is the probe's only when it ran.
void measureGainMakeupOnce(const ProbeKey& key, nam::DSP& model, float makeupDbOut[kMakeupPoints]);
void measureSaturationDepthOnce(const ProbeKey& key, nam::DSP& model, float saturationDbOut[kSaturationPoints]);

// The probes a slot runs on a capture, each remembered as above: the gain probe on the model
// while the copies (the oversampled run's, when there are any) play the saturation probe's
// passes; where they cannot stand for the model, the saturation probe follows on the model.
void measureProbesOnce(const ProbeKey& key, nam::DSP& model, const std::vector<nam::DSP*>& copies, bool gainProbe,
                       bool saturationProbe, float makeupDbOut[kMakeupPoints],
                       float saturationDbOut[kSaturationPoints]);

// How many of the calls above ran their probe rather than taking a remembered result, in this
// process so far. Any thread.
int probesMeasuredSoFar() noexcept;

// Make-up gain at a drive, interpolated between the six probe points. Any thread.
float interpolateMakeupDb(const float makeupDb[kMakeupPoints], float driveDb) noexcept;

} // namespace virn
