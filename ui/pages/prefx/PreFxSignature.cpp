/*
 * Reduces everything the board's picture depends on to one 64-bit number, which a caller can
 * compare with an earlier one. Parameters are read through a callback, rounded to whole steps and
 * folded group by group; meter readings, orders, scroll and slot details are then mixed in with
 * XOR. The rounding hides changes too small to matter to the result. The parts overlap in the
 * word, so it can be compared but not decoded.
 */
#include "ui/pages/prefx/PreFxSignature.h"

#include <cmath>
#include <limits>

namespace virn::ui
{

// The declared size must match the list: a short list would leave null ids at the end, and
// foldGroup would pass them to the callback.
const char* const preFxSwitchGroup[36] = {
    "fxLoop",  "bassOn",   "hzOn",     "ncOn", "puOn",       "quOn",      "orOn",    "cpOn",     "ecOn",
    "ecBlock", "ecStereo", "orVoice",  "miOn", "miMode",     "miSync",    "miDiv",   "miStereo", "sgOn",
    "sgFast",  "sdOn",     "sdAA",     "wmOn", "wmInterval", "wmHarmony", "wmMode",  "wmTrig",   "ncClassic",
    "fzOn",    "fzBass",   "fzStarve", "syOn", "syCircuit",  "pcap1On",   "pcap2On", "pcap3On",  "pcap4On",
};
const char* const preFxSelectorGroup[9] = { "mgOn",     "mgSync",   "mgRegenNeg", "mgMode", "mgShape",
                                            "cpChorus", "orShimOn", "cpDeep",     "ecScoop" };
const char* const preFxDavodoGroup[2] = { "auOn", "auVoice" };
const char* const preFxPaintGroup[4] = { "auPre", "keysOn", "ampOn", "cpIntensity" };

int64_t quantiseParameter(float value)
{
    const double scaled = std::round(double(value) * 1000.0); // std::round: halves away from zero
    if (!std::isfinite(scaled) || std::abs(scaled) > 9.0e18)
        return 0;
    return int64_t(scaled);
}

// The upper bound is written as 2^31 and excluded because a float cannot hold the largest int32_t
// exactly.
int64_t quantiseReading(float product)
{
    if (!std::isfinite(product))
        return 0;
    const float rounded = std::round(product);
    if (rounded < float(std::numeric_limits<int32_t>::min()) || rounded >= 2147483648.0f)
        return 0;
    return int64_t(int32_t(rounded));
}

namespace
{
template <size_t N> uint64_t foldGroup(const PreFxSignatureInputs& in, const char* const (&ids)[N])
{
    uint64_t h = signatureSeed;
    for (const char* id : ids)
        h = foldSignature(h, uint64_t(quantiseParameter(in.param ? in.param(id) : 0.0f)));
    return h;
}

// A base-101 polynomial hash that wraps at 64 bits: an empty name gives 0, and "AB" gives 101 * 65
// + 66 = 6631.
uint64_t nameHash(const juce::String& name)
{
    uint64_t h = 0;
    for (auto it = name.getCharPointer(); !it.isEmpty();)
        h = 101u * h + uint64_t(it.getAndAdvance());
    return h;
}
} // namespace

uint64_t preFxSignature(const PreFxSignatureInputs& in)
{
    // The groups get different multipliers because XOR would otherwise cancel two groups with
    // equal folds. They are odd, so multiplying loses no bits.
    const uint64_t hA = foldGroup(in, preFxSwitchGroup);
    const uint64_t hB = 31u * foldGroup(in, preFxSelectorGroup);
    const uint64_t hC = 131u * foldGroup(in, preFxDavodoGroup);
    const uint64_t hD = 257u * foldGroup(in, preFxPaintGroup);

    const auto l1 = uint64_t(quantiseReading(in.cepheidLamp * 60.0f));
    // Gain reduction counts in half-decibel steps and stops at 24 dB: 3.2 gives 6, and 24 or more
    // gives 48.
    const auto l2 = uint64_t(quantiseReading(2.0f * std::min(in.neutronGainReductionDb, 24.0f)));
    const auto l3 = uint64_t(quantiseReading(in.crescentSweep * 20.0f));
    const auto l4 = uint64_t(quantiseReading(in.magnetarSweep * 40.0f));

    uint64_t pedalWord = 0, loopWord = 0;
    // Packs four bits per position, so order matters: 2, 0, 5 gives 2 + 0 + 5 * 256 = 1282. The
    // post order below uses two bits per position.
    for (size_t k = 0; k < in.pedalOrder.size(); ++k)
        pedalWord += uint64_t(in.pedalOrder[k] & 15) << (4 * k);
    for (size_t k = 0; k < in.postOrder.size(); ++k)
        loopWord += uint64_t(in.postOrder[k] & 3) << (2 * k);
    const auto scroll = uint64_t(quantiseReading(in.lowerScroll));

    uint64_t result = hA ^ hB ^ hC ^ hD ^ (l1 << 52) ^ (l2 << 34) ^ (l3 << 28) ^ (7919u * pedalWord) ^ scroll
                      ^ (1327u * loopWord) ^ (l4 << 40);
    // Loaded flags land on bits 44 to 47 and lite flags on bits 20 to 23, one bit per slot.
    for (size_t i = 0; i < 4; ++i)
        result ^= (uint64_t(in.slotLoaded[i] ? 1 : 0) << (44 + i)) ^ nameHash(in.slotName[i])
                  ^ (uint64_t(in.slotLite[i] ? 1 : 0) << (20 + i));
    return result;
}

} // namespace virn::ui
