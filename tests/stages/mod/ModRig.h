/*
 * Wires a renderer, a pedal board and the modulation stages to one set of test parameters, so a
 * test can push plain sample vectors through the FX loop or the post slots alone. The constructor
 * does all the binding and preparing. After it, loop() and post() cut the vectors into blocks that
 * point straight into the caller's memory. The stages live as long as the rig, so consecutive
 * post() calls continue one stream.
 */
#pragma once

#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "engines/capture/NamSlot.h"
#include "stages/mod/ModulationStages.h"
#include "stages/pedals/PedalBoard.h"

#include <memory>
#include <vector>

namespace virn::test
{

// The modulation family on a real renderer and board, driven block by block as the chain
// stage drives it.
struct ModRig
{
    static constexpr int block = 128;
    ChainTestParams params;
    ChainRenderer renderer { false };
    NamSlot slots[4];
    std::unique_ptr<PedalBoard> board;
    std::unique_ptr<ModulationStages> mods;
    juce::AudioBuffer<float> host { 2, 8192 };
    std::atomic<double> tempo { 120.0 }, ppq { 0.0 };
    std::atomic<bool> playing { false };
    double rate;

    explicit ModRig(double sampleRate = 48000.0, int maxBlock = block) : rate(sampleRate)
    {
        renderer.bindParameters(params.resolver());
        // The board has to exist before the modulation stages: their constructor and connect()
        // both take it by reference.
        board = std::make_unique<PedalBoard>(renderer, slots, params.resolver());
        mods = std::make_unique<ModulationStages>(renderer, *board, params.resolver(),
                                                  PostSlots::Transport { &tempo, &ppq, &playing });
        mods->connect(renderer, *board);
        renderer.setStage(ChainPlace::pedalBoard, board.get());
        for (auto& s : slots)
            s.prepare(rate, maxBlock);
        mods->preparePedals(rate, maxBlock);
        renderer.prepare(rate, maxBlock);
    }

    // The FX loop on one or two channels.
    void loop(std::vector<float>& mono, std::vector<float>* second = nullptr, int n = block)
    {
        for (size_t at = 0; at < mono.size(); at += size_t(n))
        {
            ChainBlock b { renderer, host };
            // The last block takes what is left: 300 samples at n = 128 run as 128, 128 and 44.
            b.numSamples = int(std::min<size_t>(size_t(n), mono.size() - at));
            b.mono = mono.data() + at;
            b.second = second != nullptr ? second->data() + at : nullptr;
            b.stereo = second != nullptr;
            mods->fxLoop.process(b);
        }
    }

    // The post slots on one or two work channels.
    void post(std::vector<float>& left, std::vector<float>* right = nullptr, int n = block)
    {
        for (size_t at = 0; at < left.size(); at += size_t(n))
        {
            ChainBlock b { renderer, host };
            b.numSamples = int(std::min<size_t>(size_t(n), left.size() - at));
            b.work[0] = left.data() + at;
            // Read at left's offsets and lengths, so right must be at least as long as left.
            b.work[1] = right != nullptr ? right->data() + at : nullptr;
            b.numWork = right != nullptr ? 2 : 1;
            mods->postSlots.process(b);
        }
    }
};

} // namespace virn::test
