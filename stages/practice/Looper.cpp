#include "stages/practice/Looper.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace virn
{

std::atomic<uint32_t> Looper::processLastAudioMs { 0 };

namespace
{
// Audio blocks come at least every few ms while a device runs; a gap this long means none
// is running, so nobody would take a command.
constexpr uint32_t audioStoppedMs = 101;
// The linear crossfade of a change under the position: long enough that even a low note
// changes without a click.
constexpr double changeFadeSeconds = 0.005;
// Below this the stop's fade has ended: nothing is heard.
constexpr float silentGain = 1e-4f;
// The linear glide of the playback level.
constexpr double levelGlideSeconds = 0.01;
} // namespace

bool Looper::prepare(double rate)
{
    const std::lock_guard<std::mutex> hold(sizing);
    plannedRate = rate;
    // Nothing recorded yet: the buffers wait for the first take (allocate), so an instance
    // whose looper is never used holds none.
    if (capacity.load(std::memory_order_relaxed) == 0)
    {
        sampleRate = rate;
        return false;
    }
    if (std::abs(rate - sampleRate) <= 1.0)
        return false;
    makeBuffers(rate);
    return true;
}

bool Looper::allocate()
{
    const std::lock_guard<std::mutex> hold(sizing);
    return allocateHeld();
}

bool Looper::allocateHeld()
{
    if (capacity.load(std::memory_order_relaxed) != 0)
        return true;
    if (!(plannedRate > 0.0))
        return false;
    try
    {
        makeBuffers(plannedRate.load());
    }
    catch (const std::bad_alloc&)
    {
        for (auto& b : buffers)
            std::vector<float>().swap(b);
        for (auto& b : tailBuffers)
            std::vector<float>().swap(b);
        take[0] = take[1] = spare[0] = spare[1] = nullptr;
        return false;
    }
    return true;
}

int Looper::plannedCapacity() const noexcept
{
    const int c = capacity.load(std::memory_order_acquire);
    return c != 0 ? c : int(60.0 * plannedRate.load());
}

void Looper::makeBuffers(double rate)
{
    capacity.store(0, std::memory_order_relaxed);
    sampleRate = rate;
    const int samples = int(60.0 * rate);
    for (auto& b : buffers)
        b.assign(size_t(samples), 0.0f);
    tailLength = std::max(1, int(rate * changeFadeSeconds));
    for (auto& b : tailBuffers)
        b.assign(size_t(tailLength), 0.0f);
    tailPosition = tailCount = fadeIn = 0;
    take[0] = buffers[0].data();
    take[1] = buffers[1].data();
    spare[0] = buffers[2].data();
    spare[1] = buffers[3].data();
    length = position = 0;
    copyPending = false;
    copyCount = 0;
    copyIndex = 0;
    playGain = 0.0f;
    currentTake.store(0);
    lengthPublished.store(0);
    state.store(empty);
    positionOut.store(0.0f);
    lengthOut.store(0.0f);
    undoReady.store(false);
    // A loop the page placed in the old take, still waiting for a block to take it, went with it.
    importLength.store(-1);
    // Release: an audio thread that sees the capacity sees the buffers and the state above.
    capacity.store(samples, std::memory_order_release);
}

void Looper::finishRecording() noexcept
{
    const int f = std::min(length / 4, int(sampleRate * 0.002));
    if (f > 0)
        for (auto* ch : take)
            for (int i = 0; i < f; ++i)
            {
                const float g = float(i) / float(f);
                ch[i] *= g;
                ch[length - 1 - i] *= g;
            }
    position = 0;
    publishLength();
    state.store(playing, std::memory_order_release);
    lengthOut.store(float(length / sampleRate), std::memory_order_relaxed);
    copyPending = false;
    undoReady.store(false, std::memory_order_relaxed);
    playGain = 1.0f;
}

void Looper::beginTakeEdit() noexcept
{
    // Acquire on the count: the take's writes that follow cannot move before it.
    takeEdits.fetch_add(1, std::memory_order_acq_rel);
}

void Looper::startOverdub() noexcept
{
    beginTakeEdit();
    state.store(overdubbing, std::memory_order_relaxed);
    copyPending = true;
    copyCount = 0;
    copyIndex = position;
    undoReady.store(false, std::memory_order_relaxed);
}

bool Looper::keepTail() noexcept
{
    const int s = state.load(std::memory_order_relaxed);
    if (s == empty || s == recording || length <= 0 || playGain <= silentGain)
        return false;
    for (int c = 0; c < 2; ++c)
    {
        float* t = tailBuffers[c].data();
        int p = position;
        for (int i = 0; i < tailLength; ++i)
        {
            // The tail still sounding moves to the front (its index never falls behind i).
            const float before = i < tailCount ? t[tailPosition + i] : 0.0f;
            // What was itself still coming in (a change a moment ago) leaves from where it was.
            const float coming = std::min(1.0f, float(tailLength - fadeIn + i) / float(tailLength));
            t[i] = before + take[c][p] * playGain * coming * float(tailLength - i) / float(tailLength);
            if (++p >= length)
                p = 0;
        }
    }
    tailPosition = 0;
    tailCount = tailLength;
    return true;
}

void Looper::addTail(float* left, float* right, int n, float gain) noexcept
{
    const int count = std::min(n, tailCount);
    for (int i = 0; i < count; ++i)
    {
        left[i] += tailBuffers[0][size_t(tailPosition + i)] * gain;
        if (right != nullptr)
            right[i] += tailBuffers[1][size_t(tailPosition + i)] * gain;
    }
    tailPosition += count;
    tailCount -= count;
}

void Looper::takeCommand(int c) noexcept
{
    const int s = state.load(std::memory_order_relaxed);
    if (c == clear)
    {
        keepTail();
        fadeIn = 0;
        beginTakeEdit();
        state.store(empty, std::memory_order_release);
        length = position = 0;
        publishLength();
        copyPending = false;
        undoReady.store(false, std::memory_order_relaxed);
        lengthOut.store(0.0f, std::memory_order_relaxed);
        positionOut.store(0.0f, std::memory_order_relaxed);
        return;
    }
    if (c == rec)
    {
        if (s == empty)
        {
            beginTakeEdit();
            length = position = 0;
            publishLength();
            state.store(recording, std::memory_order_relaxed);
        }
        else if (s == recording)
            finishRecording();
        else if (s == playing || s == stopped)
            startOverdub();
        else if (s == overdubbing)
            state.store(playing, std::memory_order_relaxed);
    }
    else if (c == playStop)
    {
        if (s == recording)
            finishRecording();
        else if (s == playing || s == overdubbing)
            state.store(stopped, std::memory_order_relaxed);
        else if (s == stopped)
        {
            // The stop may still be fading out where it stopped: that goes on in the tail.
            if (keepTail())
                fadeIn = tailLength;
            position = 0;
            state.store(playing, std::memory_order_relaxed);
        }
    }
    else if (c == undo && (s == playing || s == stopped) && undoReady.load(std::memory_order_relaxed))
    {
        if (keepTail())
            fadeIn = tailLength;
        beginTakeEdit();
        std::swap(take[0], spare[0]);
        std::swap(take[1], spare[1]);
        currentTake.store(1 - currentTake.load(std::memory_order_relaxed), std::memory_order_release);
    }
}

void Looper::process(float* const* work, int numChannels, int n, float levelDb, uint32_t nowMs) noexcept
{
    const int room = capacity.load(std::memory_order_acquire);
    if (room == 0)
        return;
    const uint32_t last = processLastAudioMs.load(std::memory_order_relaxed);
    if (nowMs >= last || nowMs + 1000u < last)
        processLastAudioMs.store(nowMs, std::memory_order_relaxed);
    lastAudioMs.store(nowMs, std::memory_order_relaxed);

    if (const int c = command.exchange(none, std::memory_order_acq_rel); c != none)
        takeCommand(c);

    if (state.load(std::memory_order_relaxed) == empty)
    {
        const int imported = importLength.exchange(-1, std::memory_order_acq_rel);
        if (imported > 0)
        {
            beginTakeEdit();
            length = std::min(imported, room);
            publishLength();
            position = 0;
            copyPending = false;
            undoReady.store(false, std::memory_order_relaxed);
            lengthOut.store(float(length / sampleRate), std::memory_order_relaxed);
            playGain = 0.0f;
            state.store(stopped, std::memory_order_relaxed);
        }
    }

    const float target = std::pow(10.0f, levelDb / 20.0f);
    if (levelGain < 0.0f)
        levelGain = levelTarget = target;
    if (target != levelTarget)
    {
        levelTarget = target;
        levelSteps = std::max(1, int(levelGlideSeconds * sampleRate));
        levelStep = (target - levelGain) / float(levelSteps);
    }
    const int recorded = state.load(std::memory_order_relaxed);
    float* left = work[0];
    float* right = numChannels >= 2 ? work[1] : work[0];
    if (recorded == empty)
    {
        addTail(left, numChannels >= 2 ? right : nullptr, n, levelGain);
        levelGain = levelTarget; // nothing plays at the level
        levelSteps = 0;
        return;
    }
    int from = 0;
    if (recorded == recording)
    {
        while (from < n)
        {
            take[0][length] = left[from];
            take[1][length] = right[from];
            ++from;
            if (++length >= room)
            {
                finishRecording();
                break;
            }
        }
        if (state.load(std::memory_order_relaxed) == recording)
            lengthOut.store(float(length / sampleRate), std::memory_order_relaxed);
    }
    // A take that fills the buffer closes mid-block: the loop comes in on the very next sample,
    // as it would after a closing REC, not a block late.
    const int s = state.load(std::memory_order_relaxed);
    if (s != recording)
    {
        const float k = float(1.0 - std::exp(-1.0 / (0.005 * sampleRate)));
        const bool running = s == playing || s == overdubbing;
        for (int i = from; i < n; ++i)
        {
            playGain += ((running ? 1.0f : 0.0f) - playGain) * k;
            if (levelSteps > 0)
                levelGain = --levelSteps > 0 ? levelGain + levelStep : levelTarget;
            if (length <= 0)
                continue;
            if (copyPending && copyCount < length)
            {
                // The copy walks the loop from where the overdub began, one sample each sample:
                // in step with an overdub, which writes only at the position, and on through
                // a stop (the position at rest) or a restart from the top, each sample once.
                spare[0][copyIndex] = take[0][copyIndex];
                spare[1][copyIndex] = take[1][copyIndex];
                if (++copyIndex >= length)
                    copyIndex = 0;
                if (++copyCount >= length)
                {
                    copyPending = false;
                    undoReady.store(true, std::memory_order_relaxed);
                }
            }
            const float a = take[0][position], b = take[1][position];
            if (s == overdubbing)
            {
                take[0][position] = left[i] + a;
                take[1][position] = (numChannels >= 2 ? right[i] : left[i]) + b;
            }
            float heard = playGain * levelGain;
            if (fadeIn > 0)
                heard *= float(tailLength - fadeIn--) / float(tailLength);
            left[i] += a * heard;
            if (numChannels >= 2)
                right[i] += b * heard;
            if ((running || playGain > silentGain) && ++position >= length)
                position = 0;
        }
    }
    if (s == recording)
    {
        levelGain = levelTarget; // nothing plays at the level
        levelSteps = 0;
    }
    // After the take has been written: the tail is never recorded.
    addTail(left, numChannels >= 2 ? right : nullptr, n, levelGain);
    if (recorded == recording)
        publishLength();
    positionOut.store(length < 1 ? 0.0f : float(position) / float(length), std::memory_order_relaxed);
}

bool Looper::importTake(const float* left, const float* right, int numSamples, int timeoutMs, double madeForRate)
{
    if (left == nullptr)
        return false;
    // Held until the loop is handed over: a re-prepare at another rate, which makes the takes
    // anew, waits for the load (at most its time-out) instead of letting audio of the old rate
    // land in the new takes.
    const std::lock_guard<std::mutex> hold(sizing);
    if (!allocateHeld())
        return false;
    // The loop was converted for the rate the looper had when its file was read; a re-prepare
    // at another rate since then made the takes anew for a rate the loop is not at.
    if (madeForRate > 0.0 && std::abs(madeForRate - sampleRate.load()) > 1.0)
        return false;
    const int room = capacity.load(std::memory_order_acquire);
    command.store(clear, std::memory_order_release);
    const uint32_t start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        if (command.load(std::memory_order_acquire) == none && state.load(std::memory_order_acquire) == empty)
            break;
        const uint32_t now = juce::Time::getMillisecondCounter();
        // No audio running: nobody will take the command, so the page clears it itself.
        if (now - lastAudioMs.load(std::memory_order_relaxed) >= audioStoppedMs)
        {
            command.store(none);
            takeCommand(clear);
            // What played when the audio stopped is long gone: nothing fades out when it resumes.
            tailCount = 0;
            break;
        }
        if (now - start > uint32_t(std::max(0, timeoutMs)))
            return false;
        juce::Thread::sleep(2);
    }
    const int count = std::clamp(numSamples, 0, room);
    const float* r = right != nullptr ? right : left;
    std::copy(left, left + count, take[0]);
    std::copy(r, r + count, take[1]);
    importLength.store(count, std::memory_order_release);
    return count > 0;
}

bool Looper::copyFinishedTake(float* left, float* right, int maxSamples, int& count) const noexcept
{
    count = 0;
    const std::lock_guard<std::mutex> hold(sizing);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const uint32_t before = takeEdits.load(std::memory_order_acquire);
        const int s = state.load(std::memory_order_acquire);
        if (s != playing && s != stopped)
            return false;
        const int n = std::min(lengthPublished.load(std::memory_order_acquire), maxSamples);
        const int pair = currentTake.load(std::memory_order_acquire);
        if (n < 1 || capacity.load(std::memory_order_acquire) < n)
            return false;
        std::copy_n(buffers[2 * pair].data(), n, left);
        std::copy_n(buffers[2 * pair + 1].data(), n, right);
        // Release on the count: the copy's reads above cannot move after it.
        const auto edits = takeEdits.fetch_add(0, std::memory_order_acq_rel);
        const int after = state.load(std::memory_order_relaxed);
        if (edits == before && (after == playing || after == stopped))
        {
            count = n;
            return true;
        }
    }
    return false;
}

} // namespace virn
