/*
 * Moves loops between audio files and two-channel float buffers. Writing checks the buffer, limits
 * a stereo copy of it, encodes that into a temporary file and swaps it in once the length adds up.
 * Reading runs a bounded decode, spreads the result to two channels, converts the rate, checks the
 * length, cuts to the capacity and fades the edges last. The functions share no state: failures
 * come back as a sentence, and an empty string means success.
 */
#include "ui/pages/practice/PracticeLoopFile.h"

#include "dsp/analysis/AudioFileRead.h"
#include "dsp/sources/PracticePlayer.h"

#include <cmath>

namespace virn::ui
{
namespace
{
constexpr int loopBitDepth = 24;
constexpr size_t writeBufferBytes = 32768;
constexpr double sameRateHz = 0.5;
} // namespace

juce::File loopFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("VIRN Loops");
}

juce::File defaultLoopFile(juce::Time when)
{
    return loopFolder().getChildFile("Loop " + when.formatted("%Y-%m-%d %H.%M.%S") + ".wav");
}

juce::String writeLoopWav(const juce::AudioBuffer<float>& loop, double sampleRate, const juce::File& target)
{
    const juce::String failed = "Couldn't write " + target.getFullPathName();
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (loop.getNumSamples() < 1 || loop.getNumChannels() < 1 || !(sampleRate > 0.0))
        return failed;
    juce::TemporaryFile temp(target);
    juce::int64 fileBytes = 0;
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile(), writeBufferBytes);
        if (!stream->openedOk())
            return failed;
        // The writer takes over the stream below, but its position is still needed after the last
        // write, hence the plain pointer. It is valid only while the writer lives, so it must not
        // leave this block.
        auto* const written = stream.get();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, 2, loopBitDepth, {}, 0));
        if (writer == nullptr)
            return failed;
        stream.release(); // the writer owns it now

        juce::AudioBuffer<float> clipped(2, loop.getNumSamples());
        for (int c = 0; c < 2; ++c)
        {
            // A mono loop feeds both sides: for c = 1, min(1, 0) picks channel 0 again.
            const float* in = loop.getReadPointer(std::min(c, loop.getNumChannels() - 1));
            float* out = clipped.getWritePointer(c);
            // NaN fails both comparisons inside jlimit and would pass through it, so non-finite
            // samples become silence first.
            for (int i = 0; i < loop.getNumSamples(); ++i)
                out[i] = juce::jlimit(-1.0f, 1.0f, std::isfinite(in[i]) ? in[i] : 0.0f);
        }
        if (!writer->writeFromAudioSampleBuffer(clipped, 0, clipped.getNumSamples()) || !writer->flush())
            return failed;
        fileBytes = written->getPosition();
    }
    // A full disk shows only when the stream's buffer goes out, and then only in the length: the
    // file must hold the header and every sample, to the last byte the writer put out.
    const auto dataBytes = juce::int64(loop.getNumSamples()) * 2 * (loopBitDepth / 8);
    // One second at 48 kHz needs 48000 * 2 * 3 = 288000 data bytes. The move stands last in the
    // chain, so it runs only when both length checks pass; the block above has closed the file by
    // then.
    if (fileBytes < dataBytes || temp.getFile().getSize() != fileBytes || !temp.overwriteTargetFileWithTemporary())
        return failed;
    return {};
}

void fadeLoopEdges(juce::AudioBuffer<float>& loop, double rate)
{
    const int n = loop.getNumSamples();
    // At 44.1 kHz 2 ms is 88 samples, but a 64-sample loop gets 64 / 4 = 16. The quarter keeps the
    // two ramps from overlapping. Fewer than 4 samples give 0, which must return before the
    // division by f.
    const int f = std::min(n / 4, int(rate * 0.002));
    if (f <= 0)
        return;
    for (int c = 0; c < loop.getNumChannels(); ++c)
    {
        float* x = loop.getWritePointer(c);
        for (int i = 0; i < f; ++i)
        {
            const float g = float(i) / float(f);
            x[i] *= g;
            x[n - 1 - i] *= g;
        }
    }
}

LoadedLoop readLoopFile(const juce::File& file, double rate, int capacity)
{
    LoadedLoop result;
    const juce::String unreadable = "Can't read " + file.getFileName() + " (WAV, AIFF, FLAC, MP3, OGG)";
    if (!file.existsAsFile() || !(rate > 0.0))
    {
        result.error = unreadable;
        return result;
    }
    // The structure is walked with every length bounded by the file before a reader sees it,
    // and the length a header claims is bounded by what the file holds.
    auto read = readAudioFile(file, { loopLimitSeconds, true, 2 });
    if (read.fault != AudioFileFault::none)
    {
        if (read.fault == AudioFileFault::empty)
            result.error = "That file is too short for a loop";
        else if (read.fault == AudioFileFault::badSamples)
            result.error = "Can't use " + file.getFileName() + ": it holds damaged samples (" + read.problem + ")";
        else
            result.error = unreadable;
        return result;
    }
    const double source = read.sampleRate;
    const int n = read.audio.getNumSamples();
    try
    {
        juce::AudioBuffer<float> audio(2, n);
        audio.copyFrom(0, 0, read.audio, 0, 0, n);
        audio.copyFrom(1, 0, read.audio, std::min(1, read.audio.getNumChannels() - 1), 0, n);
        // Frees the decoded copy before the conversion allocates its own.
        read.audio.setSize(0, 0);
        if (std::abs(source - rate) >= sameRateHz)
        {
            auto converted = dsp::resampleTrack(audio, source, rate, {}, loopLimitSeconds + 1.0);
            if (converted == nullptr)
            {
                result.error = unreadable;
                return result;
            }
            // Trims whatever the resampler gives beyond the exact duration: 44100 samples at 44.1
            // kHz become at most 48000 at 48 kHz.
            const int length = std::min(converted->audio.getNumSamples(), int(double(n) * rate / source));
            audio.makeCopyOf(converted->audio);
            audio.setSize(2, length, true);
        }
        if (audio.getNumSamples() < shortestLoop)
        {
            result.error = "That file is too short for a loop";
            return result;
        }
        // Must be worked out before the trim, which removes the evidence. A capacity of 0 trims
        // nothing.
        result.cut = read.cut || audio.getNumSamples() > capacity;
        if (capacity > 0 && audio.getNumSamples() > capacity)
            audio.setSize(2, capacity, true);
        // Comes after the cut, so that the closing ramp lies on the samples that are really the
        // last.
        fadeLoopEdges(audio, rate);
        result.audio = std::move(audio);
    }
    catch (const std::bad_alloc&)
    {
        result.audio = {};
        result.error = unreadable;
    }
    return result;
}

} // namespace virn::ui
