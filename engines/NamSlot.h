#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>

namespace virn
{

// One place in a chain where a neural capture plays.
// STILL A PASS-THROUGH STAND-IN: the capture engine (models, hand-over, probes, guards) is still
// to be built and replaces this file. Until then a slot holds no model, refuses every load with a
// clear message and leaves audio untouched.
class NamSlot
{
public:
    NamSlot() = default;
    ~NamSlot() = default;

    // message thread or a worker; error is empty on success
    void loadCapture(juce::String& error, const juce::File& file);
    // message thread
    void clear();
    // message thread: frees models the audio thread has retired
    void freeRetired() {}
    // message thread
    void setLite(bool shouldBeLite) { lite.store(shouldBeLite); }
    // the processor's preparation, never the audio thread
    void prepare(double newSampleRate, int maxBlockSize);
    // audio thread: runs the active model in place
    void process(float* samples, int numSamples, bool swapAllowed) {}
    // audio thread
    float makeupGainDb(float driveDb) const { return 0.0f; }

    int32_t generation = 0;
    std::atomic<bool> hasCapture { false };
    std::atomic<bool> swapPending { false };
    std::atomic<bool> modelLoaded { false };
    std::atomic<bool> activeFullRig { false };
    std::atomic<bool> inputLevelKnown { false };
    std::atomic<bool> lite { false };
    std::atomic<bool> liteApplyPending { false };
    int32_t installCount = 0;
    int32_t maxExtraInstances = 3;
    std::atomic<int32_t> modelOversampling { 4 };
    std::atomic<bool> modelOversamplingChanged { false };
    std::atomic<float> loudnessGain { 1.0f };
    std::atomic<float> inputLevelDbu { 0.0f };
    bool gainProbeEnabled = false;
    bool noiseGuardsEnabled = false;
    std::atomic<int32_t> latencySamples { 0 };
    std::atomic<bool> fullRig { false };
    std::atomic<bool> cabInName { false };
    std::atomic<bool> activeCabInName { false };
    double sampleRate = 48000.0;
    int32_t maxBlock = 512;

private:
    JUCE_DECLARE_NON_COPYABLE(NamSlot)
};

} // namespace virn
