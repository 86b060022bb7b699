#pragma once

#include <cstdint>

namespace virn::dsp
{

// The sound of a short-wave dial being turned: the position is where the dial points, the speed
// how fast it turns. Between stations there is band-limited static; close to a station its
// carrier beats against the dial into a whistle whose pitch falls as the dial closes in; on a
// station a voice-like buzz speaks through two moving formants. Turning fast brings the whistles
// up. The voice fades in over a few milliseconds when the gate opens and dies away when it closes.
// Audio thread, except prepare.
class RadioVoiceSynth
{
public:
    static constexpr int numStations = 4;
    static constexpr float stations[numStations] { 0.17f, 0.41f, 0.66f, 0.88f };
    // The whistle's pitch per unit of detuning: a dial 0.01 away from a station whistles at 600 Hz.
    static constexpr float whistleHzPerUnit = 60000.0f;
    static constexpr float buzzHz = 118.0f;
    // About an instrument's level at the input, so the rig plays it as it would a guitar.
    static constexpr float outputPeak = 0.12f;

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // Adds the voice to every channel (it is mono) and returns its loudness after the block, 0
    // once it has died away with the gate closed. Returns at once, touching nothing, while silent.
    float render(bool gate, float position, float speed, float* const* channels, int numChannels, int n) noexcept;

    // Distance from `position` to the nearest station, in dial units.
    static float detuning(float position) noexcept;

private:
    float rate = 48000.0f;
    float envelope = 0.0f, attack = 0.0f, release = 0.0f;
    float dial = -1.0f, dialSmoothing = 0.0f;
    float speedSmoothed = 0.0f;
    double whistlePhase = 0.0, buzzPhase = 0.0, vibratoPhase = 0.0;
    std::uint32_t noiseState = 0x1234567u;
    float staticLow = 0.0f, staticHigh = 0.0f;
    // Two formant resonators (state-variable filters) for the station's voice.
    float f1Low = 0.0f, f1Band = 0.0f, f2Low = 0.0f, f2Band = 0.0f;
    float loudness = 0.0f, loudnessSmoothing = 0.0f;
};

} // namespace virn::dsp
