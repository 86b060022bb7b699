#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/CrossoverFilterSet.h"
#include "params/ParamRef.h"
#include "stages/mod/BitCrusher.h"
#include "stages/mod/Flanger.h"
#include "stages/mod/OrderDip.h"
#include "stages/mod/RotorEngine.h"
#include "stages/mod/Tremolo.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace virn
{

class ChainRenderer;

// The four post slots on the renderer's work channels, in the rig's post order: MAGNETAR
// flanger, MIRA tremolo, SPINAR rotary (guitar) and STARDUST bit crusher. Each slot has its own
// 15 ms on/off crossfade and starts from rest when it is switched on from silence. A new order
// that keeps the sounding slots' sequence is taken at once; one that changes it is taken at a
// short silence of the slots' own output (see orderDip).
//
// Threads: construction and prepare on the message thread; process and resetChain on the audio
// thread. requestedPostOrder is written by the parameter push (any thread) and read once per
// sub-block; the transport values are the processor's, read once per sub-block.
class PostSlots : public ChainStage
{
public:
    struct Transport
    {
        const std::atomic<double>* tempoBpm = nullptr;
        const std::atomic<double>* ppq = nullptr;
        const std::atomic<bool>* playing = nullptr;
    };

    PostSlots(ChainRenderer& renderer, const ParamResolver& resolver, Transport transport);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override { flanger.reset(); }

    // Slot p (0..3) in bits 2p and 2p+1: 0 flanger, 1 tremolo, 2 rotary, 3 bit crusher.
    static constexpr std::uint16_t defaultOrder = 0xE4;
    std::atomic<std::uint16_t> requestedPostOrder { defaultOrder };

    // Fade-table entries of the slots, by code.
    static int fadeIndexFor(int code) noexcept;

    dsp::Flanger flanger;
    dsp::Tremolo tremolo;
    dsp::RotorEngine rotor;
    dsp::BitCrusher crusher;

private:
    bool slotOn(int code) const noexcept;
    std::uint32_t soundingSequence(std::uint16_t order) const noexcept;
    void runPart(ChainBlock& block, int offset, int length, bool dipping) noexcept;
    void runSlot(ChainBlock& block, int code) noexcept;
    void resetSlot(int code) noexcept;
    void runEffect(ChainBlock& block, int code) noexcept;
    void runFlanger(ChainBlock& block) noexcept;
    void runTremolo(ChainBlock& block) noexcept;
    void runRotary(ChainBlock& block) noexcept;

    struct Params
    {
        ParamRef mgOn, mgRate, mgSync, mgDepth, mgManual, mgRegen, mgRegenNeg, mgMix, mgWidth, mgMode, mgShape;
        ParamRef miOn, miMode, miRate, miDepth, miShape, miSync, miDiv, miStereo;
        ParamRef sgOn, sgFast, sgDrive, sgBal, sgWidth, sgMix;
        ParamRef sdOn, sdBits, sdRate, sdAA, sdMix;
    } p;
    ChainRenderer& renderer;
    Transport transport;
    dsp::CrossoverFilterSet flangerCrossover;
    double rate = 48000.0;
    float rotaryWidth = -1.0f, rotaryMix = -1.0f;
    double rotaryRate = 48000.0;
    static constexpr int rotaryChunk = 256;
    std::vector<float> dry[2], bypass[2], rotaryDry[2], rotaryRight;
    // Two sounding slots that swap places would step at once: each one's input and what its
    // lines and filters still hold belong to different signals. The slots' output dips to
    // silence for the swap instead: 10 ms down in the old order, the new one taken at the sample
    // the dip reaches silence, held silent while the step the swap made at the slots' inputs
    // passes the flanger's and the rotor's lines, then 10 ms up.
    std::uint16_t playedOrder = defaultOrder;
    bool playedOrderValid = false;
    dsp::OrderDip orderDip;
};

} // namespace virn
