#pragma once

#include "dsp/convolution/SincResampler.h"
#include "engines/capture/CaptureProbes.h"
#include "engines/capture/OversamplerStage.h"
#include "model/dsp.h"
#include "model/model_file.h"

#include <atomic>
#include <memory>
#include <vector>

namespace virn
{

// One built capture ready to play in a NamSlot: the neural model, up to three extra copies for
// the polyphase oversampled run, and everything needed to run it at its own rate when the host
// runs at another. Owned by exactly one place at a time; built and destroyed off the audio
// thread, run on it.
class CaptureModel
{
public:
    CaptureModel() = default;
    ~CaptureModel();
    CaptureModel(const CaptureModel&) = delete;
    CaptureModel& operator=(const CaptureModel&) = delete;

    // Audio thread. One block through the model, direct or through the multi-instance
    // oversampler; numSamples never above the run block of the last preparation. Once the
    // models have run long enough on exact silence that their output holds one value and their
    // state no longer changes, further silence gives that value without running them, and the
    // first sound runs them again from the state the silence left: the same samples either way.
    void run(const float* in, float* out, int numSamples) noexcept;

    // Audio thread. The 5 Hz DC blocker with the post-swap mute, from src to dst (may alias).
    void dcBlock(const float* src, float* dst, int numSamples) noexcept;

    // Audio thread. Picks the oversampling factor for a request, clearing the stage histories
    // when it changes; allocates nothing.
    void applyOversampling(int requested) noexcept;

    // The delay of the path at a factor (0, 2 or 4), from latencyByFactor.
    int latencyFor(int factor) const noexcept { return latencyByFactor[factor == 4 ? 2 : (factor != 0 ? 1 : 0)]; }

    // Off the audio thread, after the models were prepared: how much silence settles them
    // (the slowest copy's bound, -1 when a copy has none), and the silence counted so far cleared.
    void measureSilenceSettling() noexcept;

    // Audio thread, on the model's own output: notes when it carried a non-finite sample.
    void noteOutput(const float* out, int numSamples) noexcept;

    // Off the audio thread, while nothing plays the model: a model whose state a non-finite sample
    // spoilt is built again from its file's data, with its oversampling copies, so that the next
    // preparation starts it from its trained initial state. A model that keeps no such data, or
    // cannot be built again (memory), stays as it is.
    void rebuildIfSpoilt();

    // The factor a request gives for this model: 0 without extra instances, 4 only with three.
    int oversamplingFor(int requested) const noexcept;

    // The run block the model was last prepared for (0 before any preparation).
    int runBlock() const noexcept { return preparedRunBlock; }

    // The most host samples one run takes: a longer host block plays in pieces of this size.
    // Every copy of the model holds a few hundred floats a frame of its run block, and hosts
    // announce blocks of up to 8192 while playing 128, which sized an instance at 580 MB. A model
    // plays the same however its input is cut, and the calls of a piece this long cost no more.
    static constexpr int largestPiece = 256;

    std::unique_ptr<nam::DSP> dsp;
    std::vector<std::unique_ptr<nam::DSP>> extraInstances;
    // The file's network, kept for models whose state has no bound (a recurrent one): a NaN
    // that reaches such a state stays in it through every reset, and only a new build clears it.
    nam::ModelFileData source;
    bool sourceKept = false;
    int sourceLoadFlags = 0;
    std::atomic<bool> spoilt { false }; // set on the audio thread while it plays the model
    OversamplerStage stage2x;
    OversamplerStage stage4x;
    std::vector<std::vector<float>> phaseIn;
    std::vector<std::vector<float>> phaseOut;
    bool oversamplingActive = false;
    int oversamplingFactor = 0;
    double modelRate = 48000.0;
    bool resampling = false;
    SincResampler resampleIn;
    SincResampler resampleOut;
    std::vector<float> resampledIn;
    std::vector<float> resampledOut;
    std::vector<float> fifo;
    int fifoRead = 0;
    int fifoWrite = 0;
    int fifoFill = 0;
    int latency = 0; // what the path adds around the model at the factor in force, host samples
    // The same for each factor (off, 2x, 4x), measured off the audio thread at preparation so
    // that a change of factor on it reports its own delay.
    int latencyByFactor[3] {};
    std::unique_ptr<float[]> output;
    int outputCapacity = 0;
    float dcCoeff = 0.99935f;
    float dcPrevIn = 0.0f;
    float dcPrevOut = 0.0f;
    int startMute = 0;
    bool fresh = true;
    float loudnessGain = 1.0f;
    float inputLevelDbu = 0.0f;
    float makeupDb[kMakeupPoints] {};
    float saturationDb[kSaturationPoints] {};
    bool hasSaturation = false;
    bool inputLevelKnown = false;
    bool fullRig = false;
    bool cabInName = false;
    bool rozireVoice = false; // the display name names the ROZIZA Rozire, which takes a darker treble

    // Silence resting (run): the models' own bound from measureSilenceSettling, the exact zeros
    // they have run on since the last sound or change, and the value their output settled to.
    int modelsSettleAfter = -1;
    long long silentFrames = 0;
    bool outputSettled = false;
    float settledOutput = 0.0f;
    long long framesRested = 0; // run frames given without running the models, since preparation

    // True from a fit to the slot's rate and block until the model next plays or changes its
    // size: a second fit to the same rate and piece then has nothing to do.
    bool untouchedSinceFit = false;
    bool fittedLite = false;
    int preparedRunBlock = 0;
    int preparedHostBlock = 0; // the host block the slot was prepared for
    int pieceHostBlock = 0;    // the host samples one run takes: the block, at most largestPiece
    double preparedHostRate = 0.0;
    double preparedRunRate = 0.0;
};

} // namespace virn
