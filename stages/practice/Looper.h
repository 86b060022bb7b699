#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace virn
{

// The looper of chain A: records the finished rig signal, plays it under the live signal,
// overdubs on top of it and keeps one level of undo. It sits in the output section before the
// practice player and the metronome, so neither is ever recorded.
//
// Threads: prepare off the audio thread (a re-prepare within 1 Hz of the take's rate keeps the
// loop); process and finishRecording on the audio thread, allocation-free; the page writes
// `command` and (through importTake) the take, and reads the published values, from the
// message thread.
class Looper
{
public:
    enum Command : int
    {
        none = 0,
        rec = 1,
        playStop = 2,
        undo = 3,
        clear = 4
    };
    enum State : int
    {
        empty = 0,
        recording = 1,
        playing = 2,
        overdubbing = 3,
        stopped = 4
    };

    // Off the audio thread. Sets the rate of the takes to come; buffers that already exist are
    // made anew for a rate more than 1 Hz away (true: the loop is lost). A looper that has never
    // been used stays without buffers and costs nothing.
    bool prepare(double rate);

    // Off the audio thread (the page, before a REC or a loop import): makes the take buffers for
    // the prepared rate unless they exist. Until then the audio thread skips the looper. False
    // when there is no rate yet or no memory for them.
    bool allocate();

    // The samples a take holds, or will hold once allocated.
    int plannedCapacity() const noexcept;

    // audio thread: n samples of C (1 or 2) work channels; `levelDb` is lpLevel; `nowMs` the
    // system millisecond clock.
    void process(float* const* work, int numChannels, int n, float levelDb, uint32_t nowMs) noexcept;

    // audio thread: closes a take with short edge fades and starts playing it.
    void finishRecording() noexcept;

    // Off the audio thread (the page's worker): clears the looper (waiting up to timeoutMs for a
    // running audio thread to take the clear), copies the loop into the take and hands it over
    // to play from stopped. A loop longer than the take is cut. False when the audio thread did
    // not acknowledge. A prepare meanwhile waits for it. A loop made for madeForRate (0: the
    // looper's own) is refused once the looper runs at another rate: it would play off pitch.
    bool importTake(const float* left, const float* right, int numSamples, int timeoutMs = 1000,
                    double madeForRate = 0.0);

    // Any thread but the audio thread: copies the loop into left and right (room for
    // maxSamples each) and sets count, only from a finished take, that is while Playing or
    // Stopped, when the audio thread writes no sample of it. A take that changed during the
    // copy (an overdub or a record that began, an undo swap, a clear) is copied again, up to
    // three times; false when none of the copies held still or there is no finished take. A
    // prepare at another rate waits for the copy, which would otherwise read the buffers it frees.
    bool copyFinishedTake(float* left, float* right, int maxSamples, int& count) const noexcept;

    // The loop length in samples as the audio thread last published it.
    int publishedLength() const noexcept { return lengthPublished.load(std::memory_order_acquire); }

    std::atomic<int> command { none };
    std::atomic<int> state { empty };
    std::atomic<float> positionOut { 0.0f };
    std::atomic<float> lengthOut { 0.0f };
    std::atomic<bool> undoReady { false };
    std::atomic<int> importLength { -1 };
    std::atomic<uint32_t> lastAudioMs { 0 };

    // The last audio time of any looper in the process.
    static std::atomic<uint32_t> processLastAudioMs;

    // Written under `sizing`; read by the page's view while the page's worker makes the buffers.
    std::atomic<double> sampleRate { 48000.0 };
    // 0 while the looper has no buffers: the audio thread then skips it. Stored last (release)
    // when buffers are made.
    std::atomic<int> capacity { 0 };
    int length = 0;
    int position = 0;
    bool copyPending = false;
    int copyCount = 0;
    int copyIndex = 0; // the next sample of the undo copy
    float playGain = 0.0f;

    // Four buffers of `capacity` samples: the take and the spare (undo) copy, two channels each.
    std::vector<float> buffers[4];
    float* take[2] = { nullptr, nullptr };
    float* spare[2] = { nullptr, nullptr };

    // What was playing when the loop under the position changed at once (a CLEAR, an UNDO swap,
    // a restart from the top while the stop still faded), faded out over a few ms so the change
    // does not click. It lives apart from the takes, so a CLEAR still leaves them to the page
    // at once. `fadeIn` counts the samples the new sound still has to come in over.
    std::vector<float> tailBuffers[2];
    int tailLength = 0;
    int tailPosition = 0;
    int tailCount = 0;
    int fadeIn = 0;

    // The playback level glides to lpLevel, so a level turned or automated while the loop plays
    // changes without a step at the block's edge. Below 0: not set yet (the first level holds).
    float levelGain = -1.0f;
    float levelTarget = 0.0f;
    float levelStep = 0.0f;
    int levelSteps = 0; // samples left of the glide

private:
    void makeBuffers(double rate);
    bool allocateHeld(); // allocate with `sizing` held
    void takeCommand(int c) noexcept;
    // audio thread: marks that the take's samples or its buffer are about to change, before
    // the change, so that a copy running on another thread sees it and starts again.
    void beginTakeEdit() noexcept;
    void publishLength() noexcept { lengthPublished.store(length, std::memory_order_release); }

    mutable std::atomic<uint32_t> takeEdits { 0 }; // the copier reads it by an RMW, for its ordering
    std::atomic<int> currentTake { 0 };            // which pair of buffers is the take (the other is the spare)
    std::atomic<int> lengthPublished { 0 };
    void startOverdub() noexcept;
    // audio thread: keeps the next tailLength samples of what is heard, fading out, in the tail
    // (on top of a tail still sounding); true when anything was heard.
    bool keepTail() noexcept;
    void addTail(float* left, float* right, int n, float gain) noexcept;

    mutable std::mutex sizing;               // prepare, allocate, importTake and copies, never the audio thread
    std::atomic<double> plannedRate { 0.0 }; // written under `sizing`, read by views too
};

} // namespace virn
