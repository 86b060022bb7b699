#include <gtest/gtest.h>

#include "stages/practice/Metronome.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn
{
namespace
{

struct Onset
{
    size_t at;
    int beat;
};

// Runs the metronome over `seconds` of silence and returns the first sample of every sound
// that starts from silence, with the beat the page shows there.
std::vector<Onset> onsets(double rate, int groove, int sub, double seconds, std::vector<float>* out = nullptr)
{
    Metronome m;
    m.prepare(rate);
    Metronome::Settings s;
    s.on = true;
    s.groove = groove;
    s.subdivision = sub;
    s.volumeDb = 0.0f;
    std::vector<float> all;
    std::vector<Onset> found;
    constexpr int block = 100;
    float left[block], right[block];
    bool sounding = false;
    for (size_t done = 0; done < size_t(seconds * rate); done += block)
    {
        std::fill(left, left + block, 0.0f);
        std::fill(right, right + block, 0.0f);
        float* work[] = { left, right };
        m.process(work, 2, block, s);
        for (int i = 0; i < block; ++i)
        {
            const bool now = left[i] != 0.0f;
            if (now && !sounding)
                found.push_back({ done + size_t(i), m.beatOut.load() });
            sounding = now && std::abs(left[i]) > 0.0f;
            all.push_back(left[i]);
        }
        // a sound has died when the block ended silent
        if (left[block - 1] == 0.0f)
            sounding = false;
    }
    if (out != nullptr)
        *out = all;
    return found;
}

// Click 4/4 at 120 bpm: a click on every beat, 0.5 s apart, at 44.1 and 48 kHz, each within
// one sample of its time; the accented one opens the bar.
TEST(Metronome, ClickTimesAt120Bpm)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        std::vector<float> out;
        const auto o = onsets(rate, 0, 0, 4.1, &out);
        ASSERT_GE(o.size(), 8u) << rate;
        for (size_t k = 0; k < 8; ++k)
        {
            EXPECT_NEAR(double(o[k].at), double(k) * 0.5 * rate, 1.0) << rate << " click " << k;
            EXPECT_EQ(o[k].beat, int(k % 4));
        }
        // The bar's first click is the 2500 Hz accent: count its zero crossings over 2 ms.
        const auto crossings = [&](size_t from) {
            int z = 0;
            for (size_t i = from + 1; i < from + size_t(0.002 * rate); ++i)
                z += (out[i - 1] <= 0.0f) != (out[i] <= 0.0f);
            return z;
        };
        EXPECT_NEAR(crossings(o[0].at), 10, 1) << "2500 Hz";
        EXPECT_NEAR(crossings(o[1].at), 6, 1) << "1600 Hz";
    }
}

TEST(Metronome, ThreeFourAndSubdivisions)
{
    const double rate = 48000.0;
    const auto three = onsets(rate, 1, 0, 3.1);
    ASSERT_GE(three.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(three[k].beat, int(k % 3));

    // Eighths on Click 4/4: a 1150 Hz tick halfway between clicks.
    const auto eighths = onsets(rate, 0, 1, 1.05);
    ASSERT_GE(eighths.size(), 4u);
    EXPECT_NEAR(double(eighths[1].at), 0.25 * rate, 1.0);
    EXPECT_NEAR(double(eighths[2].at), 0.5 * rate, 1.0);
}

TEST(Metronome, FollowsTheHostBeatAndFallsSilentAfterItsTail)
{
    Metronome m;
    m.prepare(48000.0);
    Metronome::Settings s;
    s.on = true;
    s.hostPlaying = true;
    s.hostBeat = 9.0; // bar 3, beat 2
    float l[64] {}, r[64] {};
    float* work[] = { l, r };
    m.process(work, 2, 64, s);
    EXPECT_EQ(m.beatOut.load(), 1);
    EXPECT_NEAR(m.stepPos, 4.0 + 64.0 * 8.0 / 48000.0, 1e-9);

    s.on = false;
    for (int i = 0; i < 48000 / 64; ++i)
        m.process(work, 2, 64, s);
    EXPECT_EQ(m.beatOut.load(), -1);
}

// Running freely for minutes, the count keeps to the tempo: at 120 BPM every beat falls on a
// sample, and every click starts on that very sample, the last as the first.
TEST(Metronome, FreeRunningClicksStayOnTheirSamplesForMinutes)
{
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        Metronome m;
        m.prepare(rate);
        Metronome::Settings s;
        s.on = true;
        s.volumeDb = 0.0f;
        const auto beat = int64_t(rate / 2.0);
        constexpr int block = 97;
        float l[block], r[block];
        float* work[] = { l, r };
        float previous = 0.0f;
        int64_t clicks = 0, late = 0;
        const auto total = int64_t(300.0 * rate);
        for (int64_t done = 0; done < total; done += block)
        {
            std::fill(l, l + block, 0.0f);
            m.process(work, 2, block, s);
            for (int i = 0; i < block; ++i)
            {
                if (l[i] != 0.0f && previous == 0.0f && done + i < total)
                {
                    late += (done + i) % beat != 0;
                    ++clicks;
                }
                previous = l[i];
            }
        }
        EXPECT_EQ(clicks, 600);
        EXPECT_EQ(late, 0);
    }
}

// A host that starts well inside a beat has passed its click: the block stays silent and the
// lights show the beat the host is in; on the beat itself, or a few milliseconds past it (5 ms
// at 3.01), the click sounds at once.
TEST(Metronome, AHostStartInsideABeatShowsItsBeatWithoutALateClick)
{
    struct Case
    {
        double hostBeat;
        bool sounds;
    };
    for (const Case c : { Case { 3.0, true }, Case { 3.01, true }, Case { 3.1, false }, Case { 3.3, false },
                          Case { 2.9999999, true } })
    {
        SCOPED_TRACE(c.hostBeat);
        Metronome m;
        m.prepare(48000.0);
        Metronome::Settings s;
        s.on = true;
        s.volumeDb = 0.0f;
        s.hostPlaying = true;
        s.hostBeat = c.hostBeat;
        float l[64] {}, r[64] {};
        float* work[] = { l, r };
        m.process(work, 2, 64, s);
        EXPECT_EQ(std::any_of(l, l + 64, [](float v) { return v != 0.0f; }), c.sounds);
        EXPECT_EQ(m.beatOut.load(), 3);
    }
}

} // namespace
} // namespace virn
