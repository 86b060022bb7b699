#include "dsp/sources/PracticePlayer.h"

#include "dsp/convolution/SincResampler.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

namespace virn::dsp
{

std::shared_ptr<PlayerTrack> resampleTrack(const juce::AudioBuffer<float>& audio, double fromRate, double toRate,
                                           const juce::String& name, double maxSeconds, int tail)
{
    const int inLength = audio.getNumSamples();
    const int channels = std::min(2, audio.getNumChannels());
    if (inLength <= 0 || channels <= 0 || !(fromRate > 0.0) || !(toRate > 0.0))
        return nullptr;
    const bool same = std::abs(fromRate - toRate) < 1e-9;
    tail = std::clamp(tail, 0, kTrackTail);
    const double outLengthD = same ? double(inLength) : std::floor(double(inLength) * toRate / fromRate) + tail;
    if (!(outLengthD <= maxSeconds * toRate + tail) || outLengthD > double(std::numeric_limits<int>::max()))
        return nullptr;
    const int outLength = int(outLengthD);

    auto result = std::make_shared<PlayerTrack>();
    result->name = name;
    result->sampleRate = toRate;
    result->audio.setSize(channels, outLength);
    if (same)
    {
        for (int c = 0; c < channels; ++c)
            result->audio.copyFrom(c, 0, audio, c, 0, inLength);
        return result;
    }

    // The converter's kernel, regrouped by phase: row r holds the 64 tap weights at offset
    // r / 512 of a sample, so that one output reads two neighbouring rows in order.
    SincResampler converter;
    converter.prepare(fromRate, toRate, 0);
    constexpr int taps = SincResampler::kTaps, steps = SincResampler::kStepsPerSample;
    std::vector<float> rows(size_t(steps + 2) * taps);
    for (int r = 0; r <= steps + 1; ++r)
        for (int j = 0; j < taps; ++j)
            rows[size_t(r * taps + j)] = converter.table[size_t(r + steps * j)];

    // Output sample k lies at source time k x ratio and weighs the 64 source samples around it,
    // those before the start and after the end taken as silence.
    const double ratio = fromRate / toRate;
    float edge[taps];
    for (int c = 0; c < channels; ++c)
    {
        const float* in = audio.getReadPointer(c);
        float* out = result->audio.getWritePointer(c);
        for (int k = 0; k < outLength; ++k)
        {
            const double at = double(k) * ratio;
            const auto d = juce::int64(at);
            const double t = at - double(d);
            const juce::int64 from = d - (SincResampler::kHalfTaps - 1);
            const float* src = edge;
            if (from >= 0 && from + taps <= inLength)
                src = in + from;
            else
                for (int j = 0; j < taps; ++j)
                    edge[j] = from + j >= 0 && from + j < inLength ? in[from + j] : 0.0f;
            const double f = (1.0 - t) * steps;
            const int first = std::min(int(f), steps);
            const float w = float(f - first);
            const float* r0 = rows.data() + size_t(first) * taps;
            const float* r1 = r0 + taps;
            // Eight running sums, so that the compiler may keep them in vector lanes.
            float sum[8] = {};
            for (int j = 0; j < taps; j += 8)
                for (int u = 0; u < 8; ++u)
                    sum[u] += (r0[j + u] + (r1[j + u] - r0[j + u]) * w) * src[j + u];
            out[k] = ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
        }
    }
    return result;
}

void PracticePlayer::prepare(double hostRate)
{
    sampleRate = hostRate > 0.0 ? hostRate : 48000.0;
    for (auto& v : vocoders)
        v.prepare();
    activeVocoder = 0;
    vocoderCold = true;
    tailCount = tailLength = 0;
    // Audio is stopped here: a track made for another rate is brought to this one.
    if (track != nullptr && std::abs(track->sampleRate - sampleRate) > 1e-6)
    {
        try
        {
            if (auto converted = resampleTrack(track->audio, track->sampleRate, sampleRate, track->name))
            {
                const double scale = sampleRate / track->sampleRate;
                track = std::move(converted);
                readPos = vocoderPos = readPos * scale;
                lengthSeconds.store(float(track->audio.getNumSamples() / sampleRate));
            }
            else
                setTrack(nullptr);
        }
        catch (const std::bad_alloc&)
        {
            setTrack(nullptr);
        }
    }
}

bool PracticePlayer::lockForAudio() noexcept
{
    int expected = 0;
    return lock.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void PracticePlayer::lockForMessage() noexcept
{
    for (int expected = 0; !lock.compare_exchange_weak(expected, 1, std::memory_order_acquire); expected = 0)
        std::this_thread::yield();
}

bool PracticePlayer::setTrack(std::shared_ptr<PlayerTrack> newTrack)
{
    // A track made for another rate is resampled here, before the hand-over, never on the
    // audio thread.
    if (newTrack != nullptr && std::abs(newTrack->sampleRate - sampleRate) > 1e-6)
    {
        try
        {
            newTrack = resampleTrack(newTrack->audio, newTrack->sampleRate, sampleRate, newTrack->name);
        }
        catch (const std::bad_alloc&)
        {
            newTrack = nullptr;
        }
        if (newTrack == nullptr)
            return false;
    }
    lockForMessage();
    previousTrack = std::move(track);
    track = std::move(newTrack);
    readPos = vocoderPos = tailPos = tailVocoderPos = 0.0;
    tailCount = tailLength = 0;
    // Both vocoders: a stale ring of the previous track must not play after a loop jump.
    for (auto& v : vocoders)
        v.clearRings();
    activeVocoder = 0;
    vocoderCold = true;
    playing.store(false);
    loopA.store(-1.0f);
    loopB.store(-1.0f);
    const double seconds = track != nullptr ? track->audio.getNumSamples() / track->sampleRate : 0.0;
    unlock();
    lengthSeconds.store(float(seconds));
    positionOut.store(0.0f);
    previousTrack.reset(); // the old track dies here, on this thread, outside the lock
    return true;
}

void PracticePlayer::takeCommand(int c, double speed, bool nearUnity) noexcept
{
    const double rate = track->sampleRate;
    if (c == playPause)
        playing.store(!playing.load(std::memory_order_relaxed), std::memory_order_relaxed);
    else if (c == backToStart)
    {
        const float a = loopA.load(std::memory_order_relaxed);
        const double to = a >= 0.0f ? double(a) * rate : 0.0;
        // While the song is heard, the jump back is cross-faded as a loop's is: a cut from
        // the middle of the song to its start would click.
        if (playing.load(std::memory_order_relaxed) || playGain >= 1e-4f)
            jumpToLoopStart(to, speed, nearUnity, readPos);
        else
        {
            readPos = vocoderPos = to;
            tailCount = tailLength = 0;
            vocoders[activeVocoder].clearRings();
            vocoderCold = true;
        }
    }
    else if (c == abLoop)
    {
        const float a = loopA.load(std::memory_order_relaxed);
        const double here = readPos / rate;
        if (a < 0.0f)
            loopA.store(float(here), std::memory_order_relaxed);
        else if (loopB.load(std::memory_order_relaxed) < 0.0f && here > double(a) + 0.25)
            loopB.store(float(here), std::memory_order_relaxed);
        else
        {
            loopA.store(-1.0f, std::memory_order_relaxed);
            loopB.store(-1.0f, std::memory_order_relaxed);
        }
    }
}

bool PracticePlayer::nextFrom(PhaseVocoder& v, double& pos, double speed, float& l, float& r) noexcept
{
    if (v.next(l, r))
        return true;
    v.analyseFrame(*track, pos, speed);
    pos += PhaseVocoder::hop * speed;
    if (v.next(l, r))
        return true;
    l = r = 0.0f;
    return false;
}

void PracticePlayer::jumpToLoopStart(double a, double speed, bool nearUnity, double continuation) noexcept
{
    tailMix = vocoderMix < 0.001f ? 0.0f : vocoderMix > 0.999f ? 1.0f : vocoderMix;
    tailFromVocoder = tailMix > 0.0f;
    tailPos = continuation;
    tailLength = int(0.015 * track->sampleRate);
    tailCount = 0;
    readPos = a;
    // Back at 100 % the track is heard, unless SPEED came back only a moment ago and the vocoder
    // is still heard too: then that vocoder renders its part of the tail as it does off 100 %.
    if (nearUnity && !tailFromVocoder)
    {
        vocoderPos = a;
        vocoderCold = true; // what is left of it, fading out, plays from the loop's start too
        return;
    }
    tailVocoderPos = vocoderPos;
    activeVocoder = 1 - activeVocoder;
    prime(vocoders[activeVocoder], a, speed);
    vocoderPos = a;
}

void PracticePlayer::prime(PhaseVocoder& v, double at, double speed) noexcept
{
    v.clearRings();
    for (int k = 3; k >= 1; --k)
    {
        v.analyseFrame(*track, at - double(k * PhaseVocoder::hop) * speed, speed);
        float l, r;
        for (int i = 0; i < PhaseVocoder::hop && v.next(l, r); ++i)
        {
        }
    }
    vocoderCold = false;
}

void PracticePlayer::process(float* const* work, int numChannels, int n, float speedPercent, float volumeDb) noexcept
{
    if (!lockForAudio())
        return;
    const int length = track != nullptr ? track->audio.getNumSamples() : 0;
    if (length < 4096)
    {
        unlock();
        return;
    }
    const double speed = std::clamp(double(speedPercent), 50.0, 125.0) * 0.01;
    const bool nearUnity = std::abs(speed - 1.0) < 0.005;
    if (const int c = command.exchange(none, std::memory_order_acq_rel); c != none)
        takeCommand(c, speed, nearUnity);

    const double rate = track->sampleRate;
    const float e = float(std::exp(-1.0 / (0.008 * rate)));
    const double a = double(loopA.load(std::memory_order_relaxed)) * rate;
    const double b = double(loopB.load(std::memory_order_relaxed)) * rate;
    const bool loopActive = a >= 0.0 && b > a;
    // Faster than 100 % the vocoder sounds the song some hundred samples behind the read position:
    // it plays on until every frame it still overlaps starts past the end, so that the song's own
    // last samples are heard and its end is not cut off with a click.
    const double vocoderEnd = double(length) + (speed > 1.0 ? double(PhaseVocoder::frameSize) * speed : 0.0);
    const float vocoderTarget = nearUnity ? 0.0f : 1.0f;
    const float g = std::pow(10.0f, volumeDb / 20.0f);
    const int channels = track->audio.getNumChannels();
    const float* first = track->audio.getReadPointer(0);
    const float* last = track->audio.getReadPointer(std::min(channels, 2) - 1);

    for (int i = 0; i < n; ++i)
    {
        const bool isPlaying = playing.load(std::memory_order_relaxed);
        // A volume step under a playing song would click; one made while it is silent is taken at once.
        if (playGain < 1e-4f)
            volumeGain = g;
        else
            volumeGain += (g - volumeGain) * (1.0f - e);
        playGain += ((isPlaying ? 1.0f : 0.0f) - playGain) * (1.0f - e);
        vocoderMix += (vocoderTarget - vocoderMix) * (1.0f - e);
        if (playGain < 1e-4f && !isPlaying)
            continue;

        float sl = 0.0f, sr = 0.0f;
        const int64_t at = int64_t(readPos);
        if (vocoderMix < 0.999f && at < length)
        {
            sl = first[at];
            sr = last[at];
        }
        if (vocoderMix > 0.001f)
        {
            // A vocoder coming back into use would start with what it held when it went idle,
            // or fade in over its first three hops: either is a gap under the cross-fade.
            if (vocoderCold)
            {
                prime(vocoders[activeVocoder], readPos, speed);
                vocoderPos = readPos;
            }
            float vl, vr;
            nextFrom(vocoders[activeVocoder], vocoderPos, speed, vl, vr);
            sl += (vl - sl) * vocoderMix;
            sr += (vr - sr) * vocoderMix;
        }
        else
        {
            vocoderPos = readPos;
            vocoderCold = true;
        }

        const double readFrom = readPos;
        const double step = (vocoderMix < 0.5f && nearUnity) ? 1.0 : speed;
        readPos += step;

        // The sample just taken is the loop's last; the tail goes on from the next one, read
        // as the direct path reads (whole samples), so that the crossfade starts from the
        // continuing signal without skipping any of it.
        const bool jumped = loopActive && readPos >= b;
        if (jumped)
            jumpToLoopStart(a, speed, nearUnity, std::floor(readFrom) + step);
        if (readPos >= (vocoderMix > 0.001f ? vocoderEnd : double(length)))
        {
            // The song's end is where it stops: a fade-out from here would play its opening.
            readPos = vocoderPos = 0.0;
            playGain = 0.0f;
            playing.store(false, std::memory_order_relaxed);
            vocoders[activeVocoder].clearRings();
            vocoderCold = true;
        }

        if (!jumped && tailCount < tailLength)
        {
            float tl = 0.0f, tr = 0.0f;
            if (tailMix < 1.0f)
            {
                const int64_t t0 = int64_t(std::floor(tailPos));
                const float frac = float(tailPos - double(t0));
                const auto sample = [&](const float* ch, int64_t k) { return k >= 0 && k < length ? ch[k] : 0.0f; };
                tl = sample(first, t0) + (sample(first, t0 + 1) - sample(first, t0)) * frac;
                tr = sample(last, t0) + (sample(last, t0 + 1) - sample(last, t0)) * frac;
            }
            if (tailFromVocoder)
            {
                float vl, vr;
                nextFrom(vocoders[1 - activeVocoder], tailVocoderPos, speed, vl, vr);
                tl += (vl - tl) * tailMix;
                tr += (vr - tr) * tailMix;
            }
            const float w = float(0.5 - 0.5 * std::cos(juce::MathConstants<double>::pi * tailCount / tailLength));
            sl = sl * w + tl * (1.0f - w);
            sr = sr * w + tr * (1.0f - w);
            tailPos += speed;
            ++tailCount;
        }

        const float vl = sl * playGain * volumeGain, vr = sr * playGain * volumeGain;
        if (numChannels >= 2)
        {
            work[0][i] += vl;
            work[1][i] += vr;
        }
        else
            work[0][i] += 0.5f * (vl + vr);
    }
    positionOut.store(float(std::min(readPos, double(length)) / rate), std::memory_order_relaxed);
    unlock();
}

} // namespace virn::dsp
