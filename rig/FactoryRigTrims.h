#pragma once

#include <span>

namespace virn
{

// One row of the factory rigs' output trim map: the rig's name and its trim in dB, 2 dB above
// the rig trim it plays at (factoryRigTrimDb).
struct FactoryRigTrim
{
    const char* name;
    float db;
};

// The trim map, written by tools/virn-level-rigs from the rigs' own loudness measurement (see
// the README); rigs not in it fall back on their own outGain. Constant data; any thread.
std::span<const FactoryRigTrim> factoryRigTrimMap();

} // namespace virn
