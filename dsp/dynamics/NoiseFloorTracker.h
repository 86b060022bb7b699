#pragma once

namespace virn::dsp
{

// Learns the hiss and hum level between notes: 50 ms block levels (dB of mean square) in
// a two-second ring, a noise floor that falls at once and rises slowly, and a reference
// taken whenever the history is confirmed steady noise. Plain data, no heap; audio thread.
// A level of -200 dB means unknown; floors and references count as known above -150 dB.
struct NoiseFloorTracker
{
    static constexpr int ringSize = 40;

    double sampleRate = 48000.0;
    float levels[ringSize] = {};
    float spreads[ringSize] = {};
    bool hissFlags[ringSize] = {};
    int writePos = 0;
    int filled = 0;
    int count = 0;
    int blockLength = 2400;
    double sumBlock = 0.0;
    double sumThird = 0.0;
    bool allQuiet = true;
    bool allHissy = true;
    float thirdMin = 1e9f;
    float thirdMax = -1e9f;
    float floor = -200.0f;
    float reference = -200.0f;
    float threshold = -200.0f; // the owner's ceiling for steady noise; reset leaves it alone
    int thirdLength = 800;     // blockLength / 3
    int nextThird = 800;       // count at which the current third closes

    static bool known(float level) noexcept { return level > -150.0f; }

    void reset(double rate) noexcept;

    // One sample, after the owner decided its own state for it.
    void update(float x, bool quiet, bool hissy) noexcept
    {
        const double x2 = static_cast<double>(x) * static_cast<double>(x);
        sumBlock += x2;
        sumThird += x2;
        allQuiet = allQuiet && quiet;
        allHissy = allHissy && hissy;
        if (++count == nextThird)
            closeThird();
        if (count >= blockLength)
            endBlock();
    }

private:
    void closeThird() noexcept;
    void endBlock() noexcept;
    void approach(float value, float k) noexcept;
};

} // namespace virn::dsp
