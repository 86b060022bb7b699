#pragma once

#include <cstddef>
#include <iterator>
#include <limits>

namespace virn
{

// Every developer switch of the program: environment variables that change the sound for
// listening tests and experiments. Adding or looking up a switch means looking at this table;
// readers name an entry (SwitchId), never the variable's text.
//
// Reading rules, the same for every entry:
//  - on/off: exactly "1" is on and exactly "0" off; unset, empty or anything else keeps the default.
//  - number: the whole text (blanks around it allowed) must be a finite number inside the
//    entry's range; otherwise the default. A filter or a table is never designed from a value
//    that someone mistyped.
//
// Switches are read while preparing or once per program run, never on the audio thread.
// Variables that only configure the program (folders, logging, benchmark inputs) are not
// switches and are not listed here.

enum class SwitchKind
{
    onOff,
    number
};

enum class SwitchId
{
    whistle,
    whistleGuard,
    whistleBandwidthHz,
    whistleProminenceDb,
    whistleNotches,
    whistleLowHz,
    whistleHighHz,
    whistleCeilingDb,
    whistleGuardOnDb,
    whistleGuardOffDb,
    hissLimiter,
    hissOffDb,
    hissFullDb,
    hissMaxHz,
    hissMinHz,
    gainProbePeakDb,
    gainProbeDebug,
    saturationProbeDebug,
    captureOversampling,
    captureInputLowPassHz,
    modelNoAvx2,
    modelNoAvx512,
    count
};

struct DeveloperSwitch
{
    SwitchId id;
    const char* name;
    SwitchKind kind;
    double defaultValue; // on/off: 1 on, 0 off
    double low, high;    // accepted values, inclusive; on/off: 0 and 1
    bool aboveLow;       // the value must lie strictly above `low` (widths, frequencies)
    const char* meaning;
    const char* readIn = nullptr; // set for a switch read outside this table's readers
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// clang-format off
inline constexpr DeveloperSwitch kDeveloperSwitches[] = {
    // The capture engine's whistle tracker (engines/capture/WhistleTracker).
    { SwitchId::whistle, "VIRN_WHISTLE", SwitchKind::onOff, 1, 0, 1, false,
      "whistle tracker: narrow notches on steady whistles while the hiss limiter is engaged" },
    { SwitchId::whistleGuard, "VIRN_WT_GUARD", SwitchKind::onOff, 1, 0, 1, false,
      "a played note on a notch's frequency lifts that notch" },
    { SwitchId::whistleBandwidthHz, "VIRN_WT_BW", SwitchKind::number, 4, 0, kUnbounded, true,
      "width of each notch, Hz" },
    { SwitchId::whistleProminenceDb, "VIRN_WT_PROM", SwitchKind::number, 10, 0, kUnbounded, true,
      "how far a spectral peak must stand above its surroundings to count as a whistle, dB" },
    { SwitchId::whistleNotches, "VIRN_WT_N", SwitchKind::number, 32, 0, 32, false,
      "most notches at once (fractions are cut off; 0 finds none)" },
    { SwitchId::whistleLowHz, "VIRN_WT_LO", SwitchKind::number, 1400, 0, 96000, true,
      "bottom of the search band, Hz; not below VIRN_WT_HI, both keep their defaults" },
    { SwitchId::whistleHighHz, "VIRN_WT_HI", SwitchKind::number, 6000, 0, 96000, true,
      "top of the search band, Hz" },
    { SwitchId::whistleCeilingDb, "VIRN_WT_CEIL", SwitchKind::number, -50, -150, 0, false,
      "input level, dBFS: whistles are learnt below it, a note above it may lift a notch" },
    { SwitchId::whistleGuardOnDb, "VIRN_WT_GON", SwitchKind::number, 4, 0, 60, false,
      "a notch removing this much more than its whistle alone lifts, dB" },
    { SwitchId::whistleGuardOffDb, "VIRN_WT_GOFF", SwitchKind::number, 2, 0, 60, false,
      "and returns once it removes less than this much more, dB" },

    // The capture engine's hiss limiter (engines/capture/HissLimiter).
    { SwitchId::hissLimiter, "VIRN_HISSLIMIT", SwitchKind::onOff, 1, 0, 1, false,
      "hiss limiter: a low-pass on a capture's input that follows how hard the capture saturates" },
    { SwitchId::hissOffDb, "VIRN_HL_OFF", SwitchKind::number, 12, -20, 80, false,
      "saturation depth below which the limiter stays off, dB" },
    { SwitchId::hissFullDb, "VIRN_HL_FULL", SwitchKind::number, 30, -20, 80, false,
      "saturation depth at which the cutoff reaches VIRN_HL_MINHZ, dB" },
    { SwitchId::hissMaxHz, "VIRN_HL_MAXHZ", SwitchKind::number, 12000, 0, kUnbounded, true,
      "cutoff at VIRN_HL_OFF, Hz (never above 0.45 times the rate)" },
    { SwitchId::hissMinHz, "VIRN_HL_MINHZ", SwitchKind::number, 5500, 0, kUnbounded, true,
      "cutoff at VIRN_HL_FULL and deeper, Hz" },

    // Loading a capture (engines/capture/CaptureProbes, NamSlot).
    { SwitchId::gainProbePeakDb, "VIRN_COMP_PROBE_DB", SwitchKind::number, -6, -100, 0, false,
      "peak of the chord that measures a capture's gain make-up, dBFS (-100 plays silence)" },
    { SwitchId::gainProbeDebug, "VIRN_COMP_DEBUG", SwitchKind::onOff, 0, 0, 1, false,
      "prints each loaded capture's gain make-up to the error output" },
    { SwitchId::saturationProbeDebug, "VIRN_SAT_DEBUG", SwitchKind::onOff, 0, 0, 1, false,
      "prints each loaded capture's saturation depths to the error output" },
    { SwitchId::captureOversampling, "VIRN_NAM_OSX", SwitchKind::number, 4, 2, 4, false,
      "highest oversampling a capture is loaded for: 2 builds one extra model copy, above 2 three" },
    { SwitchId::captureInputLowPassHz, "VIRN_PRELP", SwitchKind::number, 0, 0, 96000, false,
      "low-pass on a capture's input, Hz; 0, or 0.45 times the rate and above, is off" },

    // The model library includes nothing outside model/, so it reads its switches itself, by its
    // own rule: on when set to anything that does not begin with "0".
    { SwitchId::modelNoAvx2, "VIRN_MODEL_NO_AVX2", SwitchKind::onOff, 0, 0, 1, false,
      "the model library takes its portable paths even where AVX2 and FMA are present",
      "model/cpu_features.cpp" },
    { SwitchId::modelNoAvx512, "VIRN_MODEL_NO_AVX512", SwitchKind::onOff, 0, 0, 1, false,
      "the model library takes its AVX2 paths even where AVX-512 is present",
      "model/cpu_features.cpp" },
};
// clang-format on

constexpr const DeveloperSwitch& developerSwitch(SwitchId id) { return kDeveloperSwitches[static_cast<size_t>(id)]; }

constexpr bool switchTableFollowsIds()
{
    for (size_t i = 0; i < std::size(kDeveloperSwitches); ++i)
        if (static_cast<size_t>(kDeveloperSwitches[i].id) != i)
            return false;
    return std::size(kDeveloperSwitches) == static_cast<size_t>(SwitchId::count);
}
static_assert(switchTableFollowsIds(), "one table entry per SwitchId, in the enum's order");

// The switch's value from the environment, by the rules above; an on/off switch reads as 1 or 0.
// Any thread but the audio thread.
double switchNumber(SwitchId id);
inline bool switchOn(SwitchId id) { return switchNumber(id) != 0.0; }

} // namespace virn
