/*
 * Feeds synthetic chords and silence to a stage that recognises the chord being played, then reads
 * its chord index, tuning estimate and voices. chordSample produces the signal and playChord
 * pushes it through the stage, whose state carries over from one call to the next.
 */
#include "dsp/reverb/DownsampledStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Equal temperament from A4: note 69 gives 440 Hz and note 57, an octave lower, 220 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A strummed chord of plucked-string tones with a few decaying harmonics.
float chordSample(std::initializer_list<int> notes, int i)
{
    const double t = i / rate;
    double s = 0.0;
    for (int note : notes)
        for (int h = 1; h <= 4; ++h)
            s += std::sin(2.0 * pi * midiHz(note) * h * t) / (h * h);
    // Harmonic h has amplitude 1/h², so one note sums to at most 1.42; even six notes times 0.08
    // stay below 0.7.
    return float(0.08 * s * std::exp(-t * 0.4));
}

int playChord(virn::dsp::DownsampledStage& pad, std::initializer_list<int> notes, double seconds)
{
    float l = 0, r = 0;
    // Time restarts at 0 in each call, so every call strikes its chord afresh.
    for (int i = 0; i < int(seconds * rate); ++i)
        pad.process(chordSample(notes, i), &l, &r);
    return pad.currentChordIndex();
}
} // namespace

TEST(DownsampledStage, RecognisesGeneratedChords)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> notes;
        int chord;
    };
    // The index is the root's pitch class times 3, plus 0 for major, 1 for minor and 2 for root
    // and fifth. A minor has pitch class 9 and gives 28.
    const Case cases[] = {
        { "C major", { 48, 52, 55, 60, 64 }, 0 * 3 + 0 },     { "A minor", { 45, 52, 57, 60, 64 }, 9 * 3 + 1 },
        { "E major", { 40, 47, 52, 56, 59, 64 }, 4 * 3 + 0 }, { "G root and fifth", { 43, 50, 55 }, 7 * 3 + 2 },
        { "D minor", { 50, 57, 62, 65 }, 2 * 3 + 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        virn::dsp::DownsampledStage pad;
        pad.prepare(rate);
        EXPECT_EQ(pad.decimationFactor(), 4);
        EXPECT_EQ(playChord(pad, c.notes, 1.5), c.chord);
        EXPECT_LE(std::fabs(pad.tuningOffsetCents()), 10.0f);
    }
}

TEST(DownsampledStage, ChangesChordOnlyAfterConsistentEvidenceAndStaysSilentOnSilence)
{
    virn::dsp::DownsampledStage pad;
    pad.prepare(rate);
    float l = 0, r = 0;
    for (int i = 0; i < int(rate); ++i)
    {
        pad.process(0.0f, &l, &r);
        ASSERT_EQ(l, 0.0f);
    }
    // -1 means that no chord has been recognised yet.
    EXPECT_EQ(pad.currentChordIndex(), -1);

    EXPECT_EQ(playChord(pad, { 48, 52, 55, 60 }, 1.0), 0);
    // 0.2 s of a new chord is less than the 350 ms of wins a challenger needs.
    EXPECT_EQ(playChord(pad, { 45, 52, 57, 60 }, 0.2), 0);
    EXPECT_EQ(playChord(pad, { 45, 52, 57, 60 }, 1.5), 9 * 3 + 1);
    // A voice counts only if it has a note and a level to head for. Four notes were played, but
    // two of them are A, so three voices remain.
    int sounding = 0;
    for (int v = 0; v < 16; ++v)
        sounding += pad.voice(v).note >= 0 && pad.voice(v).target > 0.0f;
    EXPECT_EQ(sounding, 3);
}
