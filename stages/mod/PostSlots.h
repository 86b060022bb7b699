#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/CrossoverFilterSet.h"
#include "params/ParamRef.h"
#include "stages/mod/BitCrusher.h"
#include "stages/mod/Flanger.h"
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
// 15 ms on/off crossfade and starts from rest when it is switched on from silence; a new order
// takes effect at the next sub-block without a fade.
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
};

} // namespace virn
