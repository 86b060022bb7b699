#pragma once

#include <atomic>

namespace virn
{

// Rig-state values the chain reads once per block, published whole by the parameter push
// on the message thread (single atomic words). Chain B keeps the output-side values at 0.
struct ChainRigState
{
    std::atomic<bool> harmWarmth { true };
    std::atomic<float> rigTrimDb { 0.0f };
    std::atomic<bool> matchOn { false };
    std::atomic<float> matchDb { 0.0f };
    std::atomic<float> lrTrimDb { 0.0f };
    std::atomic<bool> legacyFx { false };    // rig "fxV" below 2
    std::atomic<float> inputTrimDb { 0.0f }; // interface input trim, clamped to +-18
    std::atomic<float> capTrimDb { 0.0f };
    std::atomic<int> pedU { 0 };
};

} // namespace virn
