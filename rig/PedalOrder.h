#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace virn
{

// Play orders of the pedal board (13 stages) and of the FX-loop/post stages (4), and their
// text form in the state properties "pedalOrder" and "postOrder": the stage tokens joined
// with "," and nothing else. Rig files, undo snapshots and session states carry these texts,
// so tokens and codes are a stored format. Every reader parses and every writer formats, so a
// stored order is always a permutation written with the canonical tokens.
//
// Pedal codes: 0 hz, 1 nc, 2 pu, 3 qu, 4 ec, 5 or, 6 cp, 7..10 pc0..pc3 (capture pedal slots
// 1..4, pcap1On belongs to pc0), 11 rs, 12 fz. Post codes: 0 mg, 1 mi, 2 sg, 3 sd.
//
// Pure functions without state, any thread (the parsers allocate while splitting).

inline constexpr int numPedalStages = 13;
inline constexpr int numPostStages = 4;

using PedalOrder = std::array<std::int32_t, numPedalStages>;
using PostOrder = std::array<std::int32_t, numPostStages>;

// REDSHIFT and the fuzz first, then codes 0..10; also what an empty or absent text gives.
PedalOrder defaultPedalOrder() noexcept;
PostOrder defaultPostOrder() noexcept;

// Never fails. Tokens are trimmed and compared case-sensitively; unknown, empty and repeated
// tokens are skipped. A pedal order that lacks "rs" or "fz" (one saved before those stages
// existed) gets them in front; any other missing stage goes to the end in code order. Only the
// first 64 tokens are read, in one pass.
PedalOrder parsePedalOrder(const juce::String& text);
PostOrder parsePostOrder(const juce::String& text);

// A code outside the table writes an empty token.
juce::String formatPedalOrder(const PedalOrder& order);
juce::String formatPostOrder(const PostOrder& order);

// The words the audio thread reads: entry i in bits 4i..4i+3 (pedal) or 2i..2i+1 (post).
std::uint64_t packPedalOrder(const PedalOrder& order) noexcept;
std::uint16_t packPostOrder(const PostOrder& order) noexcept;

} // namespace virn
