#pragma once

namespace virn
{

struct ChainBlock;

// A pedal that plays at a board position but is built by another stage family (VIRIVU,
// CRESCENT, ORBIT, CEPHEID, REDSHIFT): the board owns its position, its on/off crossfade and
// the FX-loop exclusion; the pedal owns its sound. Audio thread; plugged in before audio starts.
class BoardPedal
{
public:
    virtual ~BoardPedal() = default;

    // Whether the pedal's own switch is on in this block.
    virtual bool switchedOn() const noexcept = 0;

    // Once per block before the board walk, on or off, with whether its fade is at 0
    // (footswitch logic and switch-on resets live here).
    virtual void beginBlock(const ChainBlock& block, bool fadedOut) noexcept {}

    // The board signal as it reaches the pedal's position, every block, on or off, before
    // process().
    virtual void reached(const float* samples, int numSamples) noexcept {}

    // Right before the board runs the pedal again after it was fully off (its fade at 0), at
    // its position or in front of the BASS MODE crossover.
    virtual void comingOn() noexcept {}

    // Where the board runs the pedal this time, before comingOn() and process(): at its position
    // or in front of the BASS MODE crossover.
    virtual void placed(bool inFrontOfCrossover) noexcept {}

    // In place on the mono board signal.
    virtual void process(float* samples, int numSamples) noexcept = 0;
};

// The board's one fixed step after the last HORIZON or NEUTRON position (or in front of the
// board when neither is on it): PALM TIGHT, the idle hiss filter and the DAVODO driver. It
// runs exactly once per board call, in the normal pass and the KEYS pedal pass alike.
class BoardInsert
{
public:
    virtual ~BoardInsert() = default;
    virtual void process(ChainBlock& block, float* samples, int numSamples) noexcept = 0;
};

} // namespace virn
