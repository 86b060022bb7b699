// Writes the SOLO VIOLIN sample bank in the "VVLN" format: 28 zones (two dynamic layers of
// fourteen root notes a minor third apart), each a left and a right run of 16-bit PCM at 48 kHz
// with a sustain loop. The tone is synthesised, the same bytes on every run: a band-limited
// sawtooth-like string source with a vibrato, through a fixed violin-body resonator bank.
//
// Seamless loops: every periodic part of the tone (the string's pitch, the vibrato and a slow
// bow swell) completes a whole number of cycles over each zone's loop, and the body filter has
// settled long before the loop starts, so the sample after the loop's end continues from the
// loop's start without a step. Each zone's length is chosen (inside the bank's length range) so
// that the whole number of string cycles lands within a few thousandths of a cent of the root.
//
// Layer 1 (the loud layer) is bowed harder: a higher level, a slower harmonic roll-off and a
// deeper vibrato than layer 0.
//
// Usage: violin_bank <out.bin>. Plain C++, no dependencies.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr int zoneCount = 28;
constexpr int rootsPerLayer = 14;
constexpr uint32_t loopStart = 35040;
constexpr uint32_t tailAfterLoop = 8;
constexpr uint32_t shortestZone = 89898;
constexpr uint32_t longestZone = 90457;
constexpr uint64_t samplesInAll = 5054140; // both runs of every zone
constexpr size_t dataOffset = 16 + 24 * zoneCount;

double rootHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
int rootOfZone(int z) { return 55 + 3 * (z % rootsPerLayer); }

// How far a loop of loopLength samples is from holding a whole number of cycles at f.
double cycleError(double f, uint32_t loopLength)
{
    const double cycles = f * loopLength / rate;
    return std::abs(cycles - std::round(cycles));
}

// Zone lengths summing to the bank's sample count, each nudged to a near-whole cycle count.
std::array<uint32_t, zoneCount> chooseLengths()
{
    std::array<uint32_t, zoneCount> lengths {};
    uint64_t remaining = samplesInAll / 2;
    for (int z = 0; z < zoneCount; ++z)
    {
        const auto target = uint32_t(remaining / uint64_t(zoneCount - z));
        if (z == zoneCount - 1)
        {
            lengths[(size_t)z] = uint32_t(remaining);
            break;
        }
        // Within half a period of the target some length always lands within 0.5 / period of a
        // whole cycle count; searching no further keeps the running total on course.
        const double f = rootHz(rootOfZone(z));
        const auto reach = uint32_t(std::ceil(0.5 * rate / f));
        uint32_t best = target;
        double bestError = 2.0;
        for (uint32_t len = std::max(shortestZone, target - reach); len <= std::min(longestZone, target + reach); ++len)
        {
            const double e = cycleError(f, len - tailAfterLoop - loopStart);
            const auto distance = [&](uint32_t l) { return l > target ? l - target : target - l; };
            if (e < bestError - 1e-12 || (std::abs(e - bestError) <= 1e-12 && distance(len) < distance(best)))
            {
                bestError = e;
                best = len;
            }
        }
        lengths[(size_t)z] = best;
        remaining -= best;
    }
    return lengths;
}

// A two-pole resonator (band-pass, peak gain 1) of the body.
struct Resonator
{
    double b0 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0, gain = 0;

    Resonator(double f, double q, double g)
    {
        const double w = 2.0 * pi * f / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
        gain = g;
    }

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = -a1 * y + z2 - b0 * x; // b2 = -b0, b1 = 0
        z2 = -a2 * y;
        return gain * y;
    }
};

// The body of a violin, roughly: the air and main wood modes, the bridge hill and a high mode.
// The right channel's body sits a little higher, which widens the pair without any delay.
std::vector<Resonator> body(double shift)
{
    const double modes[][3] = {
        { 275.0, 9.0, 0.9 },   { 460.0, 11.0, 1.0 },  { 540.0, 8.0, 0.6 },   { 1150.0, 4.0, 0.5 },
        { 2400.0, 2.5, 0.75 }, { 3200.0, 3.0, 0.45 }, { 5200.0, 2.0, 0.15 },
    };
    std::vector<Resonator> out;
    for (const auto& m : modes)
        out.emplace_back(m[0] * shift, m[1], m[2]);
    return out;
}

// One zone's stereo pair, normalised so its peak is `peak` of full scale.
void renderZone(int layer, int root, uint32_t length, std::vector<int16_t>& left, std::vector<int16_t>& right)
{
    const uint32_t loopLength = length - tailAfterLoop - loopStart;
    const double f = std::round(rootHz(root) * loopLength / rate) * rate / loopLength;
    auto whole = [&](double hz) { return std::max(1.0, std::round(hz * loopLength / rate)) * rate / loopLength; };
    const double vibratoHz = whole(layer == 0 ? 5.4 : 5.9);
    const double vibratoDepth = layer == 0 ? 0.0030 : 0.0042; // relative frequency swing (5 and 7 cents)
    const double swellHz = whole(1.3);
    const double rollOff = layer == 0 ? 1.55 : 1.05; // harmonic amplitude 1 / h^rollOff
    const double attack = (layer == 0 ? 0.09 : 0.05) * rate;
    const double vibratoOnset = 0.20 * rate, vibratoFull = 0.55 * rate; // settled before the loop
    const double peak = layer == 0 ? 0.28 : 0.85;

    const int harmonics = std::min(80, int(0.45 * rate / (f * (1.0 + vibratoDepth))));
    std::vector<double> amplitude((size_t)harmonics + 1);
    for (int h = 1; h <= harmonics; ++h)
        amplitude[(size_t)h] = 1.0 / std::pow(double(h), rollOff);

    auto bodyL = body(1.0), bodyR = body(1.035);
    std::vector<double> outL(length), outR(length);
    double phase = 0.0;
    for (uint32_t n = 0; n < length; ++n)
    {
        const double t = double(n);
        const double depth = vibratoDepth * std::clamp((t - vibratoOnset) / (vibratoFull - vibratoOnset), 0.0, 1.0);
        const double inst = f * (1.0 + depth * std::sin(2.0 * pi * vibratoHz * t / rate));
        // The harmonics by the Chebyshev recurrence sin((h + 1) x) = 2 cos x sin(h x) - sin((h - 1) x).
        const double x = 2.0 * pi * phase;
        const double c2 = 2.0 * std::cos(x);
        double sPrev = 0.0, s = std::sin(x), source = 0.0;
        for (int h = 1; h <= harmonics; ++h)
        {
            source += amplitude[(size_t)h] * s;
            const double next = c2 * s - sPrev;
            sPrev = s;
            s = next;
        }
        const double rise = t < attack ? 0.5 - 0.5 * std::cos(pi * t / attack) : 1.0;
        const double swell = 1.0 + 0.05 * std::sin(2.0 * pi * swellHz * t / rate);
        const double dry = source * rise * swell;
        double l = 0.25 * dry, r = 0.25 * dry;
        for (auto& m : bodyL)
            l += m.process(dry);
        for (auto& m : bodyR)
            r += m.process(dry);
        outL[n] = l;
        outR[n] = r;
        phase += inst / rate;
        phase -= std::floor(phase);
    }

    double top = 1e-12;
    for (uint32_t n = 0; n < length; ++n)
        top = std::max({ top, std::abs(outL[n]), std::abs(outR[n]) });
    const double scale = peak * 32767.0 / top;
    for (uint32_t n = 0; n < length; ++n)
    {
        left.push_back(int16_t(std::lrint(outL[n] * scale)));
        right.push_back(int16_t(std::lrint(outR[n] * scale)));
    }
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out[at + (size_t)b] = uint8_t(v >> (8 * b));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: violin_bank <out.bin>\n");
        return 2;
    }
    const auto lengths = chooseLengths();
    std::vector<uint8_t> image(dataOffset + samplesInAll * 2);
    putU32(image, 0, 0x4E4C5656u); // "VVLN"
    putU32(image, 4, 1);
    putU32(image, 8, zoneCount);
    putU32(image, 12, 48000);

    uint32_t start = 0;
    std::vector<int16_t> left, right;
    for (int z = 0; z < zoneCount; ++z)
    {
        const uint32_t length = lengths[(size_t)z];
        if (length < shortestZone || length > longestZone)
        {
            std::fprintf(stderr, "violin_bank: zone %d length %u outside the bank's range\n", z, length);
            return 1;
        }
        const int layer = z / rootsPerLayer, root = rootOfZone(z);
        const size_t rec = 16 + 24 * (size_t)z;
        image[rec] = uint8_t(layer);
        image[rec + 1] = uint8_t(root);
        putU32(image, rec + 4, start);
        putU32(image, rec + 8, start + length);
        putU32(image, rec + 12, loopStart);
        putU32(image, rec + 16, length - tailAfterLoop);
        putU32(image, rec + 20, length);

        left.clear();
        right.clear();
        renderZone(layer, root, length, left, right);
        size_t at = dataOffset + size_t(start) * 2;
        for (const auto* run : { &left, &right })
            for (const int16_t v : *run)
            {
                image[at++] = uint8_t(uint16_t(v) & 0xFF);
                image[at++] = uint8_t(uint16_t(v) >> 8);
            }
        start += 2 * length;
    }
    if (start != samplesInAll)
    {
        std::fprintf(stderr, "violin_bank: %u samples written, expected %llu\n", start,
                     (unsigned long long)samplesInAll);
        return 1;
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !written)
    {
        std::fprintf(stderr, "violin_bank: could not write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
