#pragma once

#include "rig/PedalOrder.h"

#include <array>
#include <optional>

namespace virn::ui
{

// The orders a drag on the PRE FX board leads to. Pure functions, any thread.

// The seven built-in codes with `code` moved to insertion boundary `target` (0..7; a boundary
// after its old place counts one less, as the pedal leaves its place first).
std::array<int, 7> moveBuiltin(const std::array<int, 7>& order, int code, int target);

// The full pedal order with its built-in codes, in place, replaced by `builtins` in turn;
// REDSHIFT, SINGULARITY and the capture slots keep their positions.
PedalOrder withBuiltinOrder(const PedalOrder& order, const std::array<int, 7>& builtins);

// Where a lower-row item (7..10 a capture slot, 11 REDSHIFT, 12 SINGULARITY) goes when dropped
// on an upper-row boundary (0..7) or on its home area (homeTarget): REDSHIFT and SINGULARITY
// in front (REDSHIFT first), a capture behind the last built-in pedal, after the lower-numbered
// captures that follow it.
inline constexpr int homeTarget = -2;
PedalOrder dropLowerItem(const PedalOrder& order, int code, int target);

// The loop order with `code` moved to lower-row boundary 0..4, or nothing when it stays.
std::optional<PostOrder> moveLoopPedal(const PostOrder& order, int code, int boundary);

// REDSHIFT and SINGULARITY first, the built-in pedals, the capture slots.
PedalOrder factoryPedalOrder();

} // namespace virn::ui
