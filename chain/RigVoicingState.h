#pragma once

#include <atomic>
#include <cstdint>

namespace virn
{

// Rig-level settings the parameter push derives from the state tree for stages that read them
// once per block. Written on the message thread (or a measuring thread) with one atomic store
// each, read by the audio thread; the members are not published together as one group.
struct RigVoicingState
{
    std::atomic<std::uint16_t> postOrderPacked { 0xe4 }; // mg, mi, sg, sd
    std::atomic<bool> legacyRedshift { false };          // "wmV" below 2
    std::atomic<bool> rovavuradLegacyTrim { false };     // "anTrimV" below 2
    std::atomic<bool> rovavuradTrimV3 { true };          // "anTrimV" 3 or more
    std::atomic<float> quSubDrive { 0.0f };
    std::atomic<float> quSubTone { 0.0f };
    std::atomic<float> quSubGrowl { 0.0f };
    std::atomic<bool> quClassic { false };
    std::atomic<bool> quOc2 { false };
    std::atomic<bool> headroomGuard { false };
    std::atomic<int> hgVoice { 0 }; // 0..20
    std::atomic<float> pmTight { 0.0f };
};

} // namespace virn
