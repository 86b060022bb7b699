#include "dsp/analysis/AudioFileRead.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace virn
{

namespace
{

// Frames read a step from a compressed file: about a third of a second at 44.1 kHz.
constexpr int kPieceFrames = 16384;

std::unique_ptr<juce::AudioFormat> formatFor(AudioContainer container)
{
    switch (container)
    {
    case AudioContainer::wav:
        return std::make_unique<juce::WavAudioFormat>();
    case AudioContainer::aiff:
        return std::make_unique<juce::AiffAudioFormat>();
    case AudioContainer::flac:
        return std::make_unique<juce::FlacAudioFormat>();
    case AudioContainer::ogg:
        return std::make_unique<juce::OggVorbisAudioFormat>();
    case AudioContainer::mp3:
#if JUCE_USE_MP3AUDIOFORMAT
        return std::make_unique<juce::MP3AudioFormat>();
#else
        return nullptr;
#endif
    case AudioContainer::none:
        break;
    }
    return nullptr;
}

bool uncompressed(AudioContainer c) { return c == AudioContainer::wav || c == AudioContainer::aiff; }

// The file as the framework's WAV and AIFF readers are handed it: every chunk the layout check
// hid (checkAudioFileLayout) named "JUNK", which they step over. The WAV reader would parse the
// XML chunks while it opens the file, and its XML parser loops for ever on some hostile text (an
// instruction amid an element's text, reached past a stray quote or behind a lead byte that
// swallows the '<' before it), recurses once per level and expands entities; it would turn cue
// points, sampler loops and lists into a dictionary entry by entry, however many the file holds;
// the AIFF reader would loop over markers and comments as many as their counts claim, whatever
// the chunk holds, and read past the end of a category chunk looking for its tags. The program
// reads no metadata, so none of it reaches them.
class ChunksHidden final : public juce::InputStream
{
public:
    ChunksHidden(std::unique_ptr<juce::InputStream> file, std::vector<juce::int64> chunkStarts)
        : source(std::move(file)), starts(std::move(chunkStarts))
    {
        std::sort(starts.begin(), starts.end());
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 position) override { return source->setPosition(position); }

    int read(void* destination, int bytes) override
    {
        const juce::int64 from = source->getPosition();
        const int got = source->read(destination, bytes);
        auto* out = static_cast<char*>(destination);
        for (auto it = std::lower_bound(starts.begin(), starts.end(), from - 3); it != starts.end() && *it < from + got;
             ++it)
            for (juce::int64 k = 0; k < 4; ++k)
                if (*it + k >= from && *it + k < from + got)
                    out[*it + k - from] = "JUNK"[k];
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<juce::int64> starts;
};

OpenedAudioFile fault(OpenedAudioFile opened, AudioFileFault why, juce::String problem)
{
    opened.reader.reset();
    opened.stream = nullptr;
    opened.fault = why;
    opened.problem = std::move(problem);
    return opened;
}

// The range [from, from + n) of every channel is exact digital silence.
bool silent(const juce::AudioBuffer<float>& audio, int from, int n)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* x = audio.getReadPointer(c, from);
        if (std::any_of(x, x + n, [](float v) { return v != 0.0f; }))
            return false;
    }
    return true;
}

} // namespace

OpenedAudioFile openAudioFile(const juce::File& file)
{
    OpenedAudioFile opened;
    try
    {
        std::vector<juce::int64> hiddenChunks;
        juce::int64 samplesStart = 0;
        if (auto layout = checkAudioFileLayout(file, &opened.container, &hiddenChunks, &samplesStart);
            layout.isNotEmpty())
            return fault(std::move(opened), AudioFileFault::layout, layout);
        auto format = formatFor(opened.container);
        auto fileStream = std::make_unique<juce::FileInputStream>(file);
        if (format == nullptr || !fileStream->openedOk())
            return fault(std::move(opened), AudioFileFault::unsupported, "no reader for this format");
        std::unique_ptr<juce::InputStream> stream = std::move(fileStream);
        if (!hiddenChunks.empty())
            stream = std::make_unique<ChunksHidden>(std::move(stream), std::move(hiddenChunks));
        opened.stream = stream.get();
        opened.reader.reset(format->createReaderFor(stream.release(), true));
        auto* reader = opened.reader.get();
        if (reader == nullptr || reader->numChannels < 1)
            return fault(std::move(opened), AudioFileFault::unsupported, "no reader for this file");
        if (!std::isfinite(reader->sampleRate) || !irSampleRateSupported(reader->sampleRate))
            return fault(std::move(opened), AudioFileFault::sampleRate, "the sample rate is outside 8 kHz to 384 kHz");
        opened.frames = std::max<juce::int64>(reader->lengthInSamples, 0);
        if (uncompressed(opened.container))
        {
            // Uncompressed frames cannot outnumber the bytes after the first of them: a file cut
            // short, or claiming more than it holds, is as long as what it holds, not padded with
            // silence for its headers' bytes.
            const juce::int64 bytesPerFrame =
                juce::int64(reader->numChannels) * std::max<juce::int64>(1, juce::int64(reader->bitsPerSample) / 8);
            opened.frames = std::min(opened.frames, (file.getSize() - samplesStart) / bytesPerFrame);
        }
    }
    catch (const std::bad_alloc&)
    {
        return fault(std::move(opened), AudioFileFault::memory, "not enough memory");
    }
    return opened;
}

AudioFileContent readAudioFile(const juce::File& file, const AudioFileLimits& limits)
{
    AudioFileContent content;
    const auto failed = [&content](AudioFileFault why, juce::String problem) {
        content.audio.setSize(0, 0);
        content.fault = why;
        content.problem = std::move(problem);
        return std::move(content);
    };
    auto opened = openAudioFile(file);
    if (opened.fault != AudioFileFault::none)
        return failed(opened.fault, opened.problem);
    auto& reader = *opened.reader;
    content.sampleRate = reader.sampleRate;
    content.fileChannels = int(std::min<unsigned int>(reader.numChannels, 1u << 16));

    const auto limit = juce::int64(limits.maxSeconds * reader.sampleRate);
    if (opened.frames > limit && !limits.cutLonger)
        return failed(AudioFileFault::tooLong, "longer than the limit");
    const juce::int64 wanted = std::min(opened.frames, limit);
    if (wanted <= 0 || wanted > std::numeric_limits<int>::max())
        return failed(wanted <= 0 ? AudioFileFault::empty : AudioFileFault::tooLong,
                      wanted <= 0 ? "no samples" : "longer than the limit");

    const int channels = std::clamp(limits.channels, 1, 2) > 1 && reader.numChannels > 1 ? 2 : 1;
    const bool compressed = !uncompressed(opened.container);
    int frames = 0;
    try
    {
        auto& audio = content.audio;
        audio.setSize(channels, compressed ? int(std::min<juce::int64>(wanted, 16 * kPieceFrames)) : int(wanted));
        while (frames < wanted)
        {
            const int n = int(std::min<juce::int64>(compressed ? kPieceFrames : wanted, wanted - frames));
            if (frames + n > audio.getNumSamples())
                audio.setSize(channels, int(std::min<juce::int64>(wanted, 2 * juce::int64(audio.getNumSamples()))),
                              true, false, false);
            const bool whole = reader.read(&audio, frames, n, frames, true, channels > 1);
            // The MP3 reader says when it ran out; the FLAC and Vorbis readers pad with silence.
            const bool decodedAll = opened.stream->getPosition() >= opened.stream->getTotalLength();
            if (!whole && !compressed)
                return failed(AudioFileFault::unreadable, "the samples could not be read");
            if (compressed && decodedAll && silent(audio, frames, n))
            {
                // What the header claimed past the decoded samples: the padding goes, back to
                // the last sound.
                while (frames > 0 && silent(audio, frames - 1, 1))
                    --frames;
                break;
            }
            frames += n;
            if (!whole)
                break;
        }
        audio.setSize(channels, frames, true, false, true);
    }
    catch (const std::bad_alloc&)
    {
        return failed(AudioFileFault::memory, "not enough memory");
    }
    if (frames <= 0)
        return failed(AudioFileFault::empty, "no samples");
    content.cut = opened.frames > limit && frames == limit;

    for (int c = 0; c < channels; ++c)
    {
        const float* x = content.audio.getReadPointer(c);
        for (int i = 0; i < frames; ++i)
            if (!(std::abs(x[i]) <= kMaxSampleMagnitude)) // NaN fails the comparison too
                return failed(AudioFileFault::badSamples, std::isfinite(x[i])
                                                              ? juce::String("samples far beyond full scale")
                                                              : juce::String("samples that are not numbers"));
    }
    return content;
}

} // namespace virn
