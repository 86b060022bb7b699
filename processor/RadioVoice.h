#pragma once

#include <atomic>

namespace virn
{

// The generated radio voice that the AMP page's radio zone plays: the zone (message thread)
// opens the gate and sets where on the dial the voice sits and how fast it moves; the audio
// thread renders from them and reports how loud the voice still is. Single atomic words.
struct RadioVoice
{
    std::atomic<bool> gate { false };
    std::atomic<float> position { 0.0f }; // 0..1
    std::atomic<float> speed { 0.0f };    // 0..20, position change per second
    std::atomic<float> level { 0.0f };    // written by the audio thread; 0 once died away
};

} // namespace virn
