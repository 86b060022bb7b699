#pragma once

namespace virn::ui
{

// How bright the board's pedal lamps are drawn, 0 dark .. 1 lit, from the pedal's switch and
// what the audio thread publishes. The photos show the lamps lit; the painter lays the unlit
// patch over them at 1 - brightness. Pure functions, any thread.

// NEUTRON dims with its gain reduction, never below 60 % while on.
float neutronLampBrightness(bool on, float gainReductionDb);

// CEPHEID follows its lamp light relative to its recent peak, which decays by 0.985 per painted
// frame; INTENSITY puts a floor under that reference. Off resets the peak.
float cepheidLampBrightness(bool on, float lamp, float intensity, float& peak);

// CRESCENT pulses with its sweep: the unlit patch's opacity (1 when off).
float crescentPatchOpacity(bool on, float sweep);

} // namespace virn::ui
