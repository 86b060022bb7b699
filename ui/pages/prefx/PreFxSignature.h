#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>

namespace virn::ui
{

// The page signature fold shared by every page: h := (h XOR v) x 1099511628211, wrapping, from
// signatureSeed (which is not the FNV offset basis).
inline constexpr uint64_t signatureSeed = 0x14650fb0739d0383ull;
inline constexpr uint64_t foldSignature(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

// A parameter value as it enters a signature: nint(v x 1000), halves away from zero; a value
// that is not finite or does not fit counts as 0.
int64_t quantiseParameter(float value);
// A live reading: nint of the product as a 32-bit integer, widened with its sign.
int64_t quantiseReading(float product);

// Everything the PRE FX board paints that no control repaints by itself. The page fills it from
// its processor; the tests fill it by hand. Message thread.
struct PreFxSignatureInputs
{
    std::function<float(const char*)> param; // raw value; 0 for an unknown ID
    float cepheidLamp = 0.0f, neutronGainReductionDb = 0.0f, crescentSweep = 0.0f, magnetarSweep = 0.0f;
    std::array<int, 13> pedalOrder {};
    std::array<int, 4> postOrder {};
    float lowerScroll = 0.0f;
    std::array<bool, 4> slotLoaded {}, slotLite {};
    std::array<juce::String, 4> slotName;
};

// The parameters folded into the signature, group by group (tests walk them).
extern const char* const preFxSwitchGroup[36];
extern const char* const preFxSelectorGroup[9];
extern const char* const preFxDavodoGroup[2];
// What the labels, the signal line and the lamps also follow: the DAVODO PRE / POST side, the
// KEYS and amp switches and the CEPHEID intensity that brightens its lamp.
extern const char* const preFxPaintGroup[4];

uint64_t preFxSignature(const PreFxSignatureInputs& in);

} // namespace virn::ui
