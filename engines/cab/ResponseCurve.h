#pragma once

#include <functional>
#include <vector>

namespace virn
{

// Curve filters for baking tones into cabinet IRs. Worker-thread code: allocates freely,
// never meant for the audio thread.

// Pink-weighted (1/f) mean power of x between 80 Hz and 5 kHz; 0 when no bin qualifies.
double pinkWeightedPower(const std::vector<double>& x, double sampleRate);

// Imposes curveDb (Hz -> dB) on ir through a 40 ms minimum-phase FIR and restores the
// IR's pink-weighted loudness. The IR keeps its length; an empty IR is left alone.
void applyResponseCurve(std::vector<double>& ir, double sampleRate, const std::function<double(double)>& curveDb);

} // namespace virn
