#pragma once

#include <atomic>
#include <cstdint>

namespace virn
{

// What a chain publishes about itself for the editor's meters, the guard timer and
// diagnostics. Every field is a single atomic word that stands alone, so readers use relaxed
// loads and never see a torn value; no reader ever waits for a writer.

// The chain's blocks. Written by the audio thread only (the CPU figures on chain A only);
// read by any thread.
struct BlockStats
{
    std::atomic<float> cpuLoad { 0.0f };        // smoothed block time / real time (1: all of it)
    std::atomic<float> cpuLoadMax { 0.0f };     // the highest load of the last eight blocks
    std::atomic<int> maxBlockLastSecond { 0 };  // the largest host block of about the last second
    std::atomic<int> lastBlockSize { 0 };       // the host block rendered last
    std::atomic<int64_t> processedBlocks { 0 }; // blocks rendered since construction
    std::atomic<int> sanitisedSamples { 0 };    // input samples replaced as runaway or non-finite
    std::atomic<float> inputPeak { 0.0f };      // each block: max(0.9 x the last value, the block's peak)
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> gateGain { 1.0f }; // the input gate's gain after the block (1: open, or off)
};

// The host's transport as the play head reports it (chain B sees chain A's play head).
// Written by the audio thread; the tempo also by a rig load on the message thread. Read by any
// thread.
struct HostTransport
{
    std::atomic<double> tempoBpm { 120.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<bool> playing { false };
    std::atomic<int> resets { 0 }; // chain resets for a start or a jump of the transport
};

// The chain's preparations. Written by the thread that prepares (the host's, or the message
// thread for a safety reset); read by any thread.
struct PreparationStats
{
    std::atomic<int> prepares { 0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> maxBlockSize { 0 }; // as the host announced it
    std::atomic<int> safetyResets { 0 }; // re-preparations after non-finite audio
};

// The board's live lamps and sweeps as the PRE FX page paints them, copied from what the stages
// publish (each a single atomic word there). A reading that no stage publishes yet stays 0.
struct BoardReadings
{
    float cepheidLamp = 0.0f;            // CEPHEID lamp light, 0..1
    float neutronGainReductionDb = 0.0f; // NEUTRON gain reduction, dB
    float crescentSweep = 0.0f;          // CRESCENT sweep, 0..1
    float magnetarSweep = 0.0f;          // MAGNETAR sweep, 0..1
    bool redshiftEngaged = false;        // REDSHIFT held (MOMENTARY) or latched (LATCH)
};

} // namespace virn
