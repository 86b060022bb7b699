#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"
#include "stages/pitch/DownTransposeEq.h"
#include "stages/pitch/TransposeShifter.h"

#include <atomic>
#include <vector>

namespace virn
{

// The global transpose of chain A: the pitch shifter right after the input gate, and the
// down-transpose dynamic EQ, whose analysis runs ahead of the shifter (at its own place, the
// `analysis` member) and whose gains the post-cab voicing applies to the cabinet output.
// While the shifter runs, its latency is part of the latency the processor reports.
//
// Threads: construction and prepare on the message thread (or the host's prepare thread);
// process on the audio thread; latencyInForce from any thread.
class TransposeStage : public ChainStage
{
public:
    explicit TransposeStage(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard

    // After prepare, before the first block: the latency that block will put in force (the
    // shifter starts at once for a transpose that is set).
    int latencyAtStart() const noexcept { return transpose.get() != 0.0f ? shifter.latency() : 0; }

    // Message thread, before prepare: the flag raised when the latency in force changed.
    void setLatencyChangedFlag(std::atomic<bool>* flag) noexcept { latencyChanged = flag; }

    // The guitar as the last normal-pass block left the shifter, while the shifter runs (null
    // while it is idle): what a guitar-following synth records to play the guitar back as heard.
    // Audio thread, after this stage's process in the same block.
    const float* heardGuitar() const noexcept { return heardValid ? heard.data() : nullptr; }

    // The dynamic EQ's analysis, at the place ahead of the shifter.
    class Analysis : public ChainStage
    {
    public:
        explicit Analysis(TransposeStage& owner) : stage(owner) {}
        void process(ChainBlock& block) override;
        void rest(ChainBlock& block) override { process(block); } // it holds what it heard

    private:
        TransposeStage& stage;
    };

    TransposeShifter shifter;
    DownTransposeEq downEq;
    Analysis analysis { *this };
    std::atomic<int> latencyInForce { 0 };

private:
    ParamRef transpose;
    std::atomic<bool>* latencyChanged = nullptr;
    std::vector<float> heard;
    bool heardValid = false;
};

} // namespace virn
