#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace virn
{

// One analysis of cab A's and cab B's microphone mixes: the lag that lines cab B up with
// cab A, the level that matches its 200-5000 Hz energy, band and cross terms, and the
// deepest comb notch of the aligned, level-matched sum.
struct CabMatchValues
{
    int32_t lag = 0;
    float levelGain = 1.0f;
    float bandEnergyA = 1.0f;
    float bandEnergyB = 1.0f;
    float bandCross = 0.0f;
    float correlation = 0.0f;
    float notchDb = 0.0f;
    float notchHz = 0.0f;
    bool valid = false;
    float lowEnergyA = 1.0f;
    float lowEnergyB = 1.0f;
    float lowCross = 0.0f;
    float weightedEnergyA = 1.0f;
    float weightedEnergyB = 1.0f;
    float weightedCross = 0.0f;
};

// The published record: every field its own atomic, written by the message thread (or
// the host's thread) and read once per block by the audio thread. A sequence counter
// around each publish lets a reader tell a whole record from one caught half written;
// `valid` is stored last.
struct CabMatch
{
    std::atomic<int32_t> lag { 0 };
    std::atomic<float> levelGain { 1.0f };
    std::atomic<float> bandEnergyA { 1.0f };
    std::atomic<float> bandEnergyB { 1.0f };
    std::atomic<float> bandCross { 0.0f };
    std::atomic<float> correlation { 0.0f };
    std::atomic<float> notchDb { 0.0f };
    std::atomic<float> notchHz { 0.0f };
    std::atomic<bool> valid { false };
    std::atomic<float> lowEnergyA { 1.0f };
    std::atomic<float> lowEnergyB { 1.0f };
    std::atomic<float> lowCross { 0.0f };
    std::atomic<float> weightedEnergyA { 1.0f };
    std::atomic<float> weightedEnergyB { 1.0f };
    std::atomic<float> weightedCross { 0.0f };

    // Any thread but the audio thread; overlapping publishers take turns.
    void publish(const CabMatchValues& v) noexcept;

    // Audio thread: copies a whole record into out and returns true; returns false and
    // leaves out alone while a publish is under way. Never waits.
    bool read(CabMatchValues& out) const noexcept;

    // Any thread but the audio thread: a whole record, waiting out a publish under way.
    CabMatchValues snapshot() const noexcept;

private:
    std::atomic<uint32_t> sequence { 0 }; // odd while a publish is under way
    juce::SpinLock publishing;
};

// Compares two mono cab mixes at the cab rate. Mixes shorter than 8 samples (after the
// quarter-second cap) or without energy in the 200-5000 Hz band give the default record.
// Any thread but the audio thread; allocates its working buffers.
CabMatchValues analyseCabMatch(const juce::AudioBuffer<float>& mixA, const juce::AudioBuffer<float>& mixB,
                               double sampleRate);

// The change hash: each input mixed in as (h ^ v) * FNV prime.
struct CabMatchHash
{
    uint64_t h = 0x5ca1ab1e0ddba11ull;
    void number(double x) noexcept;
    void flag(bool b) noexcept { mix(b ? 1u : 0u); }
    void path(const juce::String& p) noexcept;
    void mix(uint64_t v) noexcept { h = (h ^ v) * 1099511628211ull; }
};

} // namespace virn
