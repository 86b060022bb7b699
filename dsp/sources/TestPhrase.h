#pragma once

#include <cstdint>
#include <vector>

namespace virn::dsp
{

// The fixed synthetic phrases rigs are measured and auditioned with: 16 s at 48 kHz of
// plucked strings (Karplus-Strong: a noise burst circulating in a delay line one period long,
// averaged and decayed on every pass). The guitar phrase strums four chords, picks a melody,
// chugs palm-muted low strings and ends on a chord; the bass phrase plays a riff, a pulse, a
// run and an ending, normalised to a peak of 0.398. The same phrase on every call: each phrase
// seeds its own 48-bit linear congruential noise source (11 guitar, 23 bass).
class TestPhrase
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int numSamples = 768000;

    // Any thread; allocates the buffer.
    static std::vector<float> guitar();
    static std::vector<float> bass();

    // Second phrases, 8 s long, played as an interface records a DI: a riff of its own (other
    // notes and rhythm than the phrases above) peaking at -8 dBFS, a pause, single notes
    // falling from -18 to -30 dBFS with pauses between them, and a ringing chord (guitar) or
    // long note (bass) at -10 dBFS. Checking the levelling on playing it was not levelled with.
    static constexpr int riffSamples = 384000;
    static std::vector<float> guitarRiff();
    static std::vector<float> bassRiff();

    // Where the riff phrases' notes start, in samples, and their peaks in dBFS (the same for both).
    struct RiffNote
    {
        int start;
        float peakDb;
    };
    static std::vector<RiffNote> riffNotes();

    // The noise source: state = (state * 25214903917 + 11) mod 2^48; the value is bits 16..47
    // of the new state over 2^32, held below 1, mapped to -1..1.
    struct Noise
    {
        explicit Noise(std::uint64_t seed) : state(seed) {}
        double next() noexcept;
        std::uint64_t state;
    };

    // The two note generators; both add into `phrase` (numSamples long).
    static void addGuitarPluck(std::vector<float>& phrase, Noise& noise, double start, int note, double duration,
                               float amplitude, double decay);
    static void addBassPluck(std::vector<float>& phrase, Noise& noise, double start, int note, double duration,
                             float amplitude, double decay, double bright);
};

} // namespace virn::dsp
