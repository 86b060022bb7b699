#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <span>

namespace virn
{

// The four post-cab effects whose order the processor keeps in "postOrder".
enum class PostEffect
{
    magnetar,     // token "mg"
    mira,         // token "mi"
    spinarGuitar, // token "sg"
    stardust,     // token "sd"
};

// The order token of each stage, and back; none for an unknown token.
const char* postEffectToken(PostEffect effect) noexcept;
std::optional<PostEffect> postEffectFromToken(const juce::String& token);

// Every parameter ID of one post effect, in layout order. The lists are explicit: the
// tokens double as ID prefixes, but "mi" also begins the microphone IDs (mic1Pos,
// micBlend ...), so no code may pick a module's parameters by prefix. Any thread.
std::span<const char* const> postEffectParameterIds(PostEffect effect) noexcept;

} // namespace virn
