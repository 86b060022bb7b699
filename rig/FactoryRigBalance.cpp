// Written by tools/virn-level-rigs from each rig's own measurement of its two channels; run it
// again rather than editing (see the README). A rig is here when, with no balance trim, its
// left channel reads more than 1.0 LU louder or quieter than its right on its phrase (BS.1770,
// each channel alone); the trim evens them. The line above a row: the left less the right
// untrimmed, then at the trim on the rig's phrase and on the second phrase, and the rigs that
// take this rig's sound and so its trim. The rigs not here read within that untrimmed.
#include "rig/FactoryRigTrims.h"

#include <array>

namespace virn
{
namespace
{
constexpr std::array<FactoryRigBalance, 1> balances { {
    // +1.50 untrimmed, +0.00 at the trim, riff -0.16
    { "BASS - SVT DRIVE", 1.50 },
} };
} // namespace

std::span<const FactoryRigBalance> factoryRigBalanceMap() { return balances; }

} // namespace virn
