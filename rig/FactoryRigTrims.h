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

// One row of the factory rigs' left/right balance ("lrTrim"), by the name of the rig whose sound
// a rig takes: dB that the output moves from left to right (+x plays the left x/2 dB lower and
// the right x/2 dB higher).
struct FactoryRigBalance
{
    const char* name;
    double db;
};

// The balance map, written by tools/virn-level-rigs with the trim map from each rig's own
// measurement of its two channels; a rig not in it plays untrimmed. Constant data; any thread.
std::span<const FactoryRigBalance> factoryRigBalanceMap();

} // namespace virn
