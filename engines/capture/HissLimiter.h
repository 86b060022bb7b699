#pragma once

namespace virn
{

// The limiter's developer settings, read once per program run on first use.
struct HissLimiterSettings
{
    bool enabled = true;    // VIRN_HISSLIMIT, off only for "0"
    float offDb = 12.0f;    // VIRN_HL_OFF: saturation depth below which the limiter is off
    float fullDb = 30.0f;   // VIRN_HL_FULL: depth at which the cutoff bottoms out
    float maxHz = 12000.0f; // VIRN_HL_MAXHZ: cutoff at offDb
    float minHz = 5500.0f;  // VIRN_HL_MINHZ: cutoff at fullDb and deeper

    static HissLimiterSettings fromEnvironment();
    static const HissLimiterSettings& get();
};

bool hissLimiterEnabled();

// Eighth-order Butterworth low-pass on a capture's input whose cutoff follows how hard the
// capture saturates at the current drive, gliding at most about 1 % per block.
// Audio thread, under the owning slot's busy lock.
class HissLimiter
{
public:
    static constexpr int kPoints = 9; // drives -24, -18 ... 24 dB

    // Saturation depth at a drive, interpolated over the nine probe points.
    static float depthAtDrive(const float saturationDb[kPoints], float driveDb) noexcept;

    // Automatic cutoff for a depth; 0 when no limiting is needed.
    static float autoCutoffHz(float depthDb, double sampleRate, const HissLimiterSettings& s) noexcept;

    // The cutoff to aim for, given the automatic one and the renderer's override
    // (negative none, 0 off, above 0 that cutoff).
    static float wantedCutoffHz(float autoHz, float overrideHz, double sampleRate) noexcept;

    // Glides towards the wanted cutoff and filters the block in place; a wanted cutoff of 0
    // (or anything not a positive finite number) fades the filter out over kReleaseSeconds,
    // after which it is off and clear.
    void process(float* samples, int numSamples, float wantedHz, double sampleRate) noexcept;
    static constexpr double kReleaseSeconds = 0.005;

    // Back to the state of a new limiter (off, its sections clear), so that a re-prepared slot
    // does not filter its first block with what the filter held from before.
    void reset() noexcept;

    float cutoffHz() const noexcept { return cutoff; }
    bool engaged() const noexcept { return cutoff > 0.0f; }

private:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    void design(double sampleRate) noexcept;
    void switchOff() noexcept;
    float filtered(float v) noexcept;
    void release(float* x, int n, double sampleRate) noexcept;

    Section sections[4];
    float cutoff = 0.0f;
    // How much of the output is the filtered signal: below 1 only while the filter fades out
    // after it was switched off, or back in when it is wanted again before the fade ended.
    float wet = 1.0f;
    double designedRate = 0.0; // sections follow a new rate at the next engaged block
};

} // namespace virn
