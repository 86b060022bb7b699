#pragma once

#include <array>
#include <vector>

namespace virn
{

// One parameter setting of a factory list. In a rig's own list the value is plain (dB, ms, Hz,
// 0..10 knob, choice index, 0/1); in a base list it is normalised 0..1.
struct FactoryParam
{
    const char* id;
    float value;
};

using FactoryParamList = std::vector<FactoryParam>;

// One built-in rig. Texts are static and never copied; a row owns only its own list. Content
// file names are relative to the factory capture or IR content; nullptr means none.
struct FactoryRig
{
    const char* name;                       // unique, compared exactly; rig identity, setlists and trims use it
    const char* description;                // one line for the editor
    FactoryParamList params;                // applied in order, so a later entry of an ID wins
    int timeLabPreset = -1;                 // ZADA ZAZ row, -1 none
    int spaceLabPreset = -1;                // DARUV EDO row, -1 none
    const char* captureFile = nullptr;      // amp capture; none plays the built-in ampModel
    const char* pedalCaptureFile = nullptr; // capture for pedal-capture slot 1
    bool useDefaultStereoCab = false;
    std::array<const char*, 2> irFiles { nullptr, nullptr }; // cab A mic 1, mic 2
    const FactoryParamList* baseParams = nullptr;            // complete normalised snapshot, shared
};

// The factory rig table: 87 rows in a fixed order (a factory rig index is a position in it),
// built once on first use under thread-safe static initialisation and read-only afterwards.
// If building throws, the next call builds again.
const std::vector<FactoryRig>& factoryRigs();

// The neutral rig applied underneath every rig without a base list; not a table row.
const FactoryRig& baseRig();

// The base list the CHUGS family shares: every rig parameter, normalised.
const FactoryParamList& chugsBaseParams();

} // namespace virn
