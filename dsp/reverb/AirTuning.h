#pragma once

namespace virn::dsp
{

// Voicing constants of an AIR plate shimmer section; the initial values are the plain AIR voice's.
struct AirTuning
{
    float preMs = 20.0f;
    float bw = 0.9995f;
    float inDiff1 = 0.75f;
    float inDiff2 = 0.625f;
    float decDiff1 = 0.7f;
    float decDiff2 = 0.5f;
    float damp = 0.25f;
    float exc = 16.0f; // modulation excursion, samples at 29761 Hz
    float modHz = 0.6f;
    float size = 1.0f;
    float shim = 0.9f;
    float shHp = 300.0f;
    float shLp = 10000.0f;
    float oct2 = 0.0f;
    float out = 1.0f;
    float width = 1.0f;
    float lim = 0.6f;
    float vibC = 18.0f;
    float vibHz = 0.23f;
    float hall = 0.35f;
    float bowMs = 0.0f;
    float body = 0.0f;
    float vib2Hz = 0.0f;
    float vib2C = 0.0f;
};

} // namespace virn::dsp
