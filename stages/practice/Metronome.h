#pragma once

#include <atomic>
#include <cstdint>

namespace virn
{

// Clicks or a synthesised drum groove on chain A's output, after the looper and the practice
// player, so it is heard but never recorded. It locks to the host's beat position while the
// host plays and otherwise runs freely at the processor tempo. Every sound is synthesised per
// sample; nothing is stored.
//
// Threads: prepare off the audio thread; process on the audio thread; beatOut and lengthOut
// for the page from any thread.
class Metronome
{
public:
    // A groove: three rows of step characters of one bar ('.' nothing, 'x' hit, 'g' ghost
    // snare, 'a' accented click, 'c' click) and its steps per beat.
    struct Groove
    {
        const char* name;
        const char* kick;
        const char* snare;
        const char* top;
        int stepsPerBeat;
        int beatsPerBar;
    };
    static const Groove& groove(int index) noexcept; // 0..7, clamped

    struct Settings
    {
        bool on = false;
        int groove = 0;
        int subdivision = 0; // 0 none, 1 eighths, 2 triplets, 3 sixteenths
        float volumeDb = -12.0f;
        double tempoBpm = 120.0;
        bool hostPlaying = false;
        double hostBeat = 0.0; // host position in quarter notes at the start of the host block
        int startSample = 0;   // this sub-block's offset in the host block
    };

    void prepare(double sampleRate) noexcept;
    void process(float* const* work, int numChannels, int n, const Settings& s) noexcept;

    std::atomic<int> beatOut { -1 };
    std::atomic<int> lengthOut { 16 };

    double rate = 48000.0;
    double stepPos = 0.0;
    int lastStep = -1;
    int lastSub = -1;
    int tail = 0;

private:
    void resetVoices() noexcept;

    // stepPos == countFrom + countSamples × countDelta while the count runs on its own.
    double countFrom = 0.0;
    int64_t countSamples = 0;
    double countDelta = 0.0;
    float noise() noexcept;

    float tickAmp = 0.0f, tickPhase = 0.0f;
    float kickAmp = 0.0f, kickPhase = 0.0f, kickPitch = 0.0f;
    float snareAmp = 0.0f, snarePhase = 0.0f, snareBand = 0.0f, snareLow = 0.0f;
    float hatAmp = 0.0f, hatPrevNoise = 0.0f, hatState = 0.0f;
    float clickAmp = 0.0f, clickPhase = 0.0f, clickFreq = 2500.0f;
    uint64_t noiseSeed = 0x1234ABCD330EULL;
};

} // namespace virn
