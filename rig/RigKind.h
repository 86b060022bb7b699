#pragma once

namespace virn
{

// Where the loaded rig came from. Rig identity records and setlist lines store the number of a
// kind, so the numbers are part of saved files and never change.
enum class RigKind
{
    none = 0,
    factory = 1,
    user = 2,
    artist = 3
};

// The stored number of a kind.
constexpr int rigKindNumber(RigKind kind) { return static_cast<int>(kind); }

// The kind of a stored number; numbers out of range are read as the nearest kind.
constexpr RigKind rigKindFromNumber(int number)
{
    return number <= 0 ? RigKind::none : number >= 3 ? RigKind::artist : static_cast<RigKind>(number);
}

} // namespace virn
