#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "tests/dsp/synth/SynthTestSignals.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int granular = 3;          // grains of the recorded guitar over two oscillators
constexpr int glassFifths = 9;       // an octave, a twelfth and two octaves above the note
constexpr double firstPluck = 0.05;  // seconds
constexpr double secondPluck = 1.65; // seconds
constexpr double changeAfter = 0.3;  // the second transpose is set this long after the second pluck
constexpr double windowFrom = 0.7;   // the pitch is read over 2^15 samples from this long after a pluck
constexpr double length = 3.2;       // seconds played

constexpr int fftOrder = 15, fftSize = 1 << fftOrder;
constexpr double binHz = rate / double(fftSize);

// The magnitude spectrum of out[from, from + 2^15) under a Hann window (bins 0 .. 2^14).
std::vector<float> spectrum(const std::vector<float>& out, double from)
{
    juce::dsp::FFT fft(fftOrder);
    std::vector<float> data(size_t(2 * fftSize), 0.0f);
    const auto start = size_t(from * rate);
    for (int i = 0; i < fftSize; ++i)
        data[size_t(i)] =
            out[start + size_t(i)] * float(0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / double(fftSize)));
    fft.performFrequencyOnlyForwardTransform(data.data());
    data.resize(size_t(fftSize / 2 + 1));
    return data;
}

// The strongest bin within 30 cents of f.
float lineNear(const std::vector<float>& m, double f)
{
    float best = 0.0f;
    for (int k = int(f * std::pow(2.0, -0.025) / binHz); k <= int(f * std::pow(2.0, 0.025) / binHz) + 1; ++k)
        best = std::max(best, m[size_t(k)]);
    return best;
}

// The frequency of the lowest strong spectral line of out[from, from + 2^15): the lowest local
// maximum of the Hann-windowed spectrum above 60 Hz that reaches a quarter of the highest one,
// refined by a parabola through the log magnitudes of its bin and their neighbours.
double lowestLineHz(const std::vector<float>& out, double from)
{
    const auto data = spectrum(out, from);
    const int lo = int(60.0 / binHz), hi = int(3000.0 / binHz);
    float top = 0.0f;
    for (int k = lo; k <= hi; ++k)
        top = std::max(top, data[size_t(k)]);
    for (int k = lo; k <= hi; ++k)
    {
        const float m = data[size_t(k)];
        bool peak = m >= 0.25f * top;
        for (int j = k - 3; peak && j <= k + 3; ++j)
            peak = j == k || data[size_t(j)] <= m;
        if (!peak)
            continue;
        const double a = std::log(data[size_t(k - 1)] + 1e-12), b = std::log(m + 1e-12),
                     c = std::log(data[size_t(k + 1)] + 1e-12);
        const double d = a - 2.0 * b + c;
        return (double(k) + (d < 0.0 ? 0.5 * (a - c) / d : 0.0)) * binHz;
    }
    return 0.0;
}

// The note the synth sounds after a pluck, in Hz: its lowest line sits an octave above it.
double notePitchHz(const std::vector<float>& out, double pluck) { return 0.5 * lowestLineHz(out, pluck + windowFrom); }

double hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// The synth alone (full mix, after the cabinet), playing patch `voice`, following a plucked A3 then E4, with the global
// transpose at `first` from the start and at `second` from shortly after the second pluck on.
std::vector<float> playPhrase(int voice, float first, float second)
{
    auto p = test::makePrepared(rate, block);
    test::setPlain(*p, "auOn", 1.0f);
    test::setPlain(*p, "auPre", 0.0f);
    test::setPlain(*p, "auLevel", 100.0f);
    test::setPlain(*p, "auVoice", float(voice));
    test::setPlain(*p, "transpose", first);
    test::pumpMessages();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    test::PluckedString string;
    std::vector<float> out;
    const int blocks = int(length * rate) / block;
    out.reserve(size_t(blocks * block));
    bool changed = false;
    for (int b = 0; b < blocks; ++b)
    {
        if (!changed && double(b * block) / rate >= secondPluck + changeAfter)
        {
            test::setPlain(*p, "transpose", second);
            changed = true;
        }
        for (int i = 0; i < block; ++i)
        {
            const int t = b * block + i;
            if (t == int(firstPluck * rate))
                string.pluck(57);
            if (t == int(secondPluck * rate))
                string.pluck(64);
            const float x = string.frequency > 0.0 ? string.next() : 0.0f;
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p->processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}
} // namespace

// The guitar is heard transposed, so the synth that follows it must sound at the transposed
// notes too, and move with the guitar when the transpose changes under a held note. The patch's
// own intonation (its detune and drift leave it a few cents off the guitar at any transpose)
// is read from the untransposed phrase; every transposed note must sit within 4 cents of it.
TEST(DavodoTranspose, SynthSoundsAtTheTransposedGuitarsPitch)
{
    struct Case
    {
        float first, second;
    };
    const auto centsOff = [](const std::vector<float>& out, double pluck, double note) {
        const double measured = notePitchHz(out, pluck);
        return measured > 0.0 ? 1200.0 * std::log2(measured / hz(note)) : 1e9;
    };
    const auto untransposed = playPhrase(glassFifths, 0.0f, 0.0f);
    const double own[2] = { centsOff(untransposed, firstPluck, 57.0), centsOff(untransposed, secondPluck, 64.0) };
    for (const double c : own)
        ASSERT_LT(std::abs(c), 15.0) << "the synth's own intonation";
    const double intonation = 0.5 * (own[0] + own[1]);

    for (const Case c : { Case { -5.0f, -5.0f }, Case { 7.0f, 7.0f }, Case { -12.0f, -12.0f }, Case { 0.0f, -5.0f },
                          Case { 7.0f, 0.0f } })
    {
        const auto out = playPhrase(glassFifths, c.first, c.second);
        const struct
        {
            double pluck, note, transpose;
        } notes[] = { { firstPluck, 57.0, c.first }, { secondPluck, 64.0, c.second } };
        for (const auto& n : notes)
            EXPECT_NEAR(centsOff(out, n.pluck, n.note + n.transpose), intonation, 4.0)
                << "transpose " << c.first << " then " << c.second << ", fingered note " << n.note
                << ": the synth sounds at " << notePitchHz(out, n.pluck) << " Hz, the guitar at "
                << hz(n.note + n.transpose) << " Hz";
    }
}

// The grains replay the guitar they recorded; with the guitar heard transposed they must replay
// it transposed: the fingered note's first two harmonics, which no transposed line shares (nor
// the grains' octaves and fifths of it), stay far below the strongest line.
TEST(DavodoTranspose, GrainsReplayTheGuitarAsHeard)
{
    for (const float transpose : { -5.0f, 7.0f })
    {
        const auto out = playPhrase(granular, transpose, transpose);
        const auto m = spectrum(out, firstPluck + windowFrom);
        const float top = *std::max_element(m.begin() + int(60.0 / binHz), m.begin() + int(3000.0 / binHz));
        ASSERT_GT(top, 0.0f);
        const double fingered = std::max(lineNear(m, hz(57.0)), lineNear(m, 2.0 * hz(57.0)));
        EXPECT_LT(20.0 * std::log10(fingered / top + 1e-12), -20.0) << "transpose " << transpose;
    }
}
