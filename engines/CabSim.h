#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// One cabinet with two microphones.
// STILL A PASS-THROUGH STAND-IN: convolution, IR files, mic tones and the tone thread are still
// to be built by the cabinet engine, which replaces this file.
class CabSim
{
public:
    CabSim() = default;
    ~CabSim() = default;

    // chain preparation: re-prepares the convolution engines; loaded IRs stay loaded
    void prepare(double newSampleRate, int maxBlock)
    {
        const juce::SpinLock::ScopedLockType lock(nameLock);
        sampleRate = newSampleRate;
        preparedBlock = maxBlock;
    }

    void clearIr(int mic)
    {
        if (mic < 0 || mic > 1)
            return;
        const juce::SpinLock::ScopedLockType lock(nameLock);
        hasUserIr[mic] = false;
        userIrPath[mic].clear();
    }

    bool hasUserIr[2] { false, false };
    juce::String userIrPath[2];
    juce::SpinLock nameLock;
    int micVoice[2] { -1, -1 };
    double sampleRate = 48000.0;
    int preparedBlock = 512;

private:
    JUCE_DECLARE_NON_COPYABLE(CabSim)
};

} // namespace virn
