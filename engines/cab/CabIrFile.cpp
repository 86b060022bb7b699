#include "engines/cab/CabIrFile.h"

#include "dsp/analysis/AudioFileRead.h"
#include "dsp/filters/Biquad.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace virn
{

namespace
{

int orderOf(int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}

// |X_k|^2 for k = 0 .. size/2 of the IR zero-padded to `size` points.
std::vector<double> powerSpectrum(const juce::AudioBuffer<float>& ir, int size)
{
    juce::dsp::FFT fft(orderOf(size));
    std::vector<float> data((size_t)(2 * size), 0.0f);
    const float* src = ir.getReadPointer(0);
    for (int i = 0; i < std::min(ir.getNumSamples(), size); ++i)
        data[(size_t)i] = src[i];
    fft.performRealOnlyForwardTransform(data.data(), true);
    std::vector<double> p((size_t)(size / 2 + 1));
    for (int k = 0; k <= size / 2; ++k)
    {
        const double re = data[(size_t)(2 * k)], im = data[(size_t)(2 * k + 1)];
        p[(size_t)k] = re * re + im * im;
    }
    return p;
}

int powerOfTwoAtLeast(int n)
{
    int m = 1;
    while (m < n)
        m <<= 1;
    return m;
}

double meanOver(const std::vector<double>& p, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, (int)p.size() - 1);
    double sum = 0.0;
    int count = 0;
    for (int k = from; k <= to; ++k, ++count)
        sum += p[(size_t)k];
    return sum / (count < 2 ? 1 : count);
}

} // namespace

float conditionIr(juce::AudioBuffer<float>& ir, double fs)
{
    const int n = ir.getNumSamples();
    if (n < 1 || ir.getNumChannels() < 1)
        return 1.0f;

    const float* src = ir.getReadPointer(0);
    int peak = 0;
    for (int i = 1; i < n; ++i)
        if (std::abs(src[i]) > std::abs(src[peak]))
            peak = i;
    // The silence before the IR goes, up to four samples before its peak, but not the IR's rise:
    // a filtered IR climbs to its peak over several samples (twice as many at 96 kHz), and
    // cutting into the climb lifted the top octaves by 3-18 dB. Four samples of the silence stay
    // before the rise, where a resampled IR's first ripples land. A quarter of a millisecond before
    // the peak is the most that is kept, so an IR with a long lead-in (linear phase, a pre-echo)
    // still plays without delay.
    const float audible = 1e-4f * std::abs(src[peak]);
    int onset = 0;
    while (onset < peak && std::abs(src[onset]) < audible)
        ++onset;
    const int longestLead = std::max(4, static_cast<int>(std::ceil(0.25e-3 * fs)));
    const int start = std::max({ peak - longestLead, std::min(peak - 4, onset - 4), 0 });
    const int cap = static_cast<int>(0.3 * fs);
    const int len = std::min(cap, n - start);

    juce::AudioBuffer<float> trimmed(1, std::max(len, 8));
    trimmed.clear();
    trimmed.copyFrom(0, 0, ir, 0, start, len);
    if (n - start > cap)
    {
        const int fade = std::min(static_cast<int>(0.015 * fs), len / 4);
        float* d = trimmed.getWritePointer(0);
        for (int j = 0; j < fade; ++j)
            d[len - 1 - j] *= static_cast<float>(j) / fade;
    }
    ir = std::move(trimmed);
    const int length = ir.getNumSamples();

    // Low-end analysis: how far the strongest bass band stands out of the midrange.
    const int analysisSize = powerOfTwoAtLeast(std::max(16384, 2 * length));
    const auto spectrum = powerSpectrum(ir, analysisSize);
    const double binHz = fs / analysisSize;
    const double mid = std::log10(meanOver(spectrum, (int)(400.0 / binHz), (int)(3000.0 / binHz)) + 1e-30);
    double highest = -1e9, centre = 100.0;
    for (double h = 60.0; h <= 180.0; h *= 1.06)
    {
        const double level =
            10.0 * std::log10(meanOver(spectrum, (int)(h / 1.12 / binHz), (int)(h * 1.12 / binHz)) + 1e-30);
        if (level > highest)
        {
            highest = level;
            centre = h;
        }
    }
    const double excess = highest - 10.0 * mid - 6.0;

    dsp::Biquad highPass;
    const double hpF = std::min(60.0, 0.49 * fs);
    if (!(fs / 24.0 <= 60.0
          && dsp::designMatchedBiquad(highPass, fs, dsp::MatchedKind::highPass, { 1.0, 0.0, 0.0 }, hpF, 0.707)))
        dsp::designBilinearHighPass(highPass, fs, hpF, 0.707);
    const bool tame = excess > 0.5;
    dsp::Biquad hump;
    if (tame)
        dsp::designPeakingBiquad(hump, fs, centre, 0.9, -std::min(excess, 12.0));
    float* d = ir.getWritePointer(0);
    for (int i = 0; i < length; ++i)
    {
        double v = static_cast<float>(highPass.process(d[i]));
        if (tame)
            v = hump.process(v);
        d[i] = static_cast<float>(v);
    }

    // Pink-weighted power between 80 Hz and 5 kHz, brought to unity by the gain.
    const int m = powerOfTwoAtLeast(std::max(8192, 2 * length));
    const auto filtered = powerSpectrum(ir, m);
    double t = 0.0, p = 0.0;
    for (int k = 1; k < m / 2; ++k)
    {
        const double f = k * fs / m;
        if (f < 80.0 || f > 5000.0)
            continue;
        t += 1.0 / f;
        p += filtered[(size_t)k] / f;
    }
    if (p > 1e-20)
        return static_cast<float>(juce::jlimit(0.01, 100.0, std::sqrt(t / p)));
    return 1.0f;
}

bool readCabIrFile(const juce::File& file, juce::AudioBuffer<float>& ir, IrInfo& info, juce::String& error)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        error = cabIrMessages::notFound;
        return false;
    }
    const juce::String ext = file.getFileExtension().toLowerCase();
    if (ext != ".wav" && ext != ".aif" && ext != ".aiff" && ext != ".flac")
    {
        error = cabIrMessages::wrongType;
        return false;
    }

    // The framework's readers trust the lengths in a file's metadata; the structure is walked
    // with bounds first, so a hostile file never reaches them, and the length a header claims
    // is bounded by the bytes in the file before anything is allocated.
    AudioFileContent read = readAudioFile(file, { 10.0, false, 1 });
    switch (read.fault)
    {
    case AudioFileFault::none:
        break;
    case AudioFileFault::sampleRate:
        error = cabIrMessages::unsupportedRate;
        return false;
    case AudioFileFault::empty:
        error = cabIrMessages::empty;
        return false;
    case AudioFileFault::tooLong:
        error = cabIrMessages::tooLong;
        return false;
    case AudioFileFault::badSamples:
        error = cabIrMessages::badSamples;
        return false;
    default:
        error = cabIrMessages::unreadable;
        return false;
    }
    if (read.audio.getNumSamples() <= 7)
    {
        error = cabIrMessages::empty;
        return false;
    }
    ir = std::move(read.audio);
    info.path = file.getFullPathName();
    info.numChannels = read.fileChannels;
    info.length = ir.getNumSamples();
    info.sampleRate = read.sampleRate;
    error.clear();
    return true;
}

void leaveRoomBeforeTheRise(juce::AudioBuffer<float>& ir, double fs)
{
    const int n = ir.getNumSamples();
    if (n < 1 || ir.getNumChannels() < 1 || !(fs > 0.0))
        return;
    const float* x = ir.getReadPointer(0);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(x[i]));
    if (!(peak > 0.0f))
        return;
    const float audible = 1e-4f * peak;
    int quiet = 0;
    while (quiet < n && std::abs(x[quiet]) < audible)
        ++quiet;
    const int room = std::max(4, static_cast<int>(std::ceil(4.0 * fs / 48000.0)));
    if (quiet >= room)
        return;
    const int add = room - quiet;
    juce::AudioBuffer<float> padded(1, n + add);
    padded.clear();
    padded.copyFrom(0, add, ir, 0, 0, n);
    ir = std::move(padded);
}

ReadCabIr readAndConditionCabIr(const juce::File& file)
{
    ReadCabIr read;
    read.file = file;
    try
    {
        if (readCabIrFile(file, read.ir, read.info, read.error))
        {
            read.gain = conditionIr(read.ir, read.info.sampleRate);
            leaveRoomBeforeTheRise(read.ir, read.info.sampleRate);
        }
    }
    catch (const std::bad_alloc&)
    {
        read.ir.setSize(0, 0);
        read.error = cabIrMessages::unreadable;
    }
    return read;
}

} // namespace virn
