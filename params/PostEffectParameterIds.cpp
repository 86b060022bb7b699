/*
 * Maps each post effect to its order token and to a hand-written list of its parameter IDs. The
 * token lookup searches by calling the forward mapping, so the two directions cannot disagree. A
 * new effect needs a case in both switches and an entry in the search list.
 */
#include "params/PostEffectParameterIds.h"

#include <array>

namespace virn
{

namespace
{
// The array sizes are written out: one ID too many fails to compile, one too few leaves a null
// pointer at the end.
constexpr std::array<const char*, 11> magnetarIds { "mgOn",  "mgRate",  "mgDepth", "mgManual", "mgRegen", "mgRegenNeg",
                                                    "mgMix", "mgWidth", "mgMode",  "mgShape",  "mgSync" };
constexpr std::array<const char*, 8> miraIds { "miOn",    "miMode", "miRate", "miDepth",
                                               "miShape", "miSync", "miDiv",  "miStereo" };
constexpr std::array<const char*, 6> spinarGuitarIds { "sgOn", "sgFast", "sgDrive", "sgBal", "sgWidth", "sgMix" };
constexpr std::array<const char*, 5> stardustIds { "sdOn", "sdBits", "sdRate", "sdAA", "sdMix" };
} // namespace

const char* postEffectToken(PostEffect effect) noexcept
{
    switch (effect)
    {
    case PostEffect::magnetar:
        return "mg";
    case PostEffect::mira:
        return "mi";
    case PostEffect::spinarGuitar:
        return "sg";
    case PostEffect::stardust:
        return "sd";
    }
    return "";
}

std::optional<PostEffect> postEffectFromToken(const juce::String& token)
{
    // The comparison is exact and case-sensitive, and an empty token matches none of the four.
    for (const auto effect : { PostEffect::magnetar, PostEffect::mira, PostEffect::spinarGuitar, PostEffect::stardust })
        if (token == postEffectToken(effect))
            return effect;
    return std::nullopt;
}

// The span views a constant array with static lifetime, so a caller may keep it.
std::span<const char* const> postEffectParameterIds(PostEffect effect) noexcept
{
    switch (effect)
    {
    case PostEffect::magnetar:
        return magnetarIds;
    case PostEffect::mira:
        return miraIds;
    case PostEffect::spinarGuitar:
        return spinarGuitarIds;
    case PostEffect::stardust:
        return stardustIds;
    }
    return {};
}

} // namespace virn
