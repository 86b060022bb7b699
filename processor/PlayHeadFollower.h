#pragma once

#include <atomic>
#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// Watches the host transport once per block: publishes tempo, musical position and playing
// state, and decides when the chain must be reset because the host started or jumped, so that
// tails of the old position do not sound at the new one. A jump must persist for six blocks and
// 0.1 s of audio; a host that loops one short region stops being reset after three wraps.
// Audio thread only.
class PlayHeadFollower
{
public:
    struct Published
    {
        std::atomic<double>& tempoBpm;
        std::atomic<double>& hostPpq;
        std::atomic<bool>& hostPlaying;
    };

    // Returns true when the chain must be reset now (the caller does the reset itself).
    bool follow(const juce::AudioPlayHead::PositionInfo& position, int numSamples, double sampleRate, bool isChainB,
                Published published) noexcept;

    bool wasPlaying = false;
    int64_t expectedPosition = -1;
    int64_t jumpCandidate = -1;
    int64_t candidateSamples = 0;
    int candidateBlocks = 0;
    int resetCooldown = 0;
    int restartWindow = 0;
    int jumpCount = 0;
    bool jumpLatch = false;

private:
    void dropCandidate() noexcept
    {
        jumpCandidate = -1;
        candidateSamples = 0;
        candidateBlocks = 0;
    }
};

} // namespace virn
