#pragma once

namespace virn::dsp
{

// The voicing of a section ensemble; the values below are a newly constructed ensemble's.
struct EnsembleSettings
{
    float voices = 6.0f;     // rounded to an even count, 2..16
    float driftCents = 6.0f; // peak deviation of the slow random drift
    float vibratoCents = 14.0f;
    float vibratoHz = 5.5f;
    float drive = 2.5f;    // envelope-normalised shaper
    float shapeMix = 0.7f; // shaped against plain signal
    float body = 1.0f;     // scale of the three body peak gains
    float lowPassHz = 6000.0f;
    float highPassHz = 500.0f;
    float swellSeconds = 0.25f; // at least 0.02
    float baseDelayMs = 6.0f;
    float delaySpreadMs = 18.0f;
    float bandCount = 0.0f; // every record holds 0: one band
    float bandLowHz = 400.0f;
    float bandHighHz = 2500.0f;
};

} // namespace virn::dsp
