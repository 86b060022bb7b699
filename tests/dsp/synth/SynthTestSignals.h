#pragma once

#include <cmath>
#include <cstdint>

namespace virn::test
{

// A plucked-string test tone: harmonics falling as 1/h, each decaying faster the higher it is,
// started by a short noise burst as a pick does. The noise comes from a fixed xorshift seed, so
// every run hears the same notes.
struct PluckedString
{
    static constexpr int maxHarmonics = 40;
    double rate = 48000.0;
    double frequency = 0.0;
    double phase[maxHarmonics] {};
    float amplitude[maxHarmonics] {};
    float decay[maxHarmonics] {};
    float burst = 0.0f, burstDecay = 0.0f;
    uint32_t seed = 0x12345678u;

    float noise()
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return float(int32_t(seed)) * (1.0f / 2147483648.0f);
    }

    void pluck(double midi, float level = 0.4f)
    {
        frequency = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
        for (int h = 0; h < maxHarmonics; ++h)
        {
            const double fh = frequency * (h + 1);
            amplitude[h] = fh < 0.45 * rate ? level / float(h + 1) : 0.0f;
            // 1.5 s for the fundamental; the high partials die within tens of ms, as on a string.
            decay[h] = float(std::exp(-(1.0 + 0.4 * h + 0.3 * h * h) / (1.5 * rate)));
            phase[h] = 0.0;
        }
        burst = 0.3f * level / 0.4f;
        burstDecay = float(std::exp(-1.0 / (0.002 * rate)));
    }

    // A hammer-on or slide: the string sounds a new pitch without a new attack.
    void slide(double midi)
    {
        frequency = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
        for (int h = 0; h < maxHarmonics; ++h)
            if (frequency * (h + 1) >= 0.45 * rate)
                amplitude[h] = 0.0f;
    }

    float next()
    {
        double sum = 0.0;
        for (int h = 0; h < maxHarmonics; ++h)
        {
            if (amplitude[h] == 0.0f)
                continue;
            sum += amplitude[h] * std::sin(phase[h]);
            phase[h] += 2.0 * 3.14159265358979323846 * frequency * (h + 1) / rate;
            if (phase[h] > 6.283185307179586)
                phase[h] -= 6.283185307179586;
            amplitude[h] *= decay[h];
        }
        const float n = burst * noise();
        burst *= burstDecay;
        return float(sum) + n;
    }
};

} // namespace virn::test
