#pragma once

#include "dsp/reverb/AirTuning.h"
#include "dsp/reverb/FdnTuning.h"

namespace virn::dsp
{

// The process-wide tuning records of the reverb sections. Each run-time record is built once,
// on its first request (thread-safe; later requests wait for a build in progress), with the
// developer overrides VIRN_ETHER, VIRN_ORCH and VIRN_AIR read at that moment; afterwards it is
// immutable and read without locks from any thread. Sections request them in their prepare
// (prepareAll), so the audio thread never builds one or touches the environment.
namespace ReverbTunings
{
inline constexpr FdnTuning defaultFdn {};

const FdnTuning& ether();
const FdnTuning& orch();
const AirTuning& air();
const AirTuning& bowedAir();

// Preparing thread: builds all four run-time records.
void prepareAll();

// The records before any override, and the override step itself, for tests and tools.
FdnTuning etherBeforeOverrides() noexcept;
void applyEtherOverrides(const char* text, FdnTuning& record) noexcept;
void applyOrchOverrides(const char* text, FdnTuning& record) noexcept;
void applyAirOverrides(const char* text, AirTuning& record) noexcept;
void orchFromEther(FdnTuning& record) noexcept;
AirTuning bowedFromAir(const AirTuning& air) noexcept;
} // namespace ReverbTunings

} // namespace virn::dsp
