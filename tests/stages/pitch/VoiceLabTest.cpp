#include <gtest/gtest.h>

#include "stages/pitch/VoiceLab.h"
#include "tests/support/PitchMeasure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace virn
{
namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
enum Scale
{
    major = 0,
    minor = 1,
    dorian = 2,
    harmonicMinor = 6,
    chromatic = 8
};

// Worked by hand from the scale degrees: the voice moves `step` degrees of the scale from the
// degree the played note falls on (a note between degrees counts as the one below).
TEST(VoiceLab, HarmonyTable)
{
    struct Case
    {
        int note, key, scale, step, semitones;
    };
    const Case cases[] = {
        { 64, 0, major, 2, 3 },         // E in C major, a third up: G
        { 66, 0, major, 1, 2 },         // F# counts as F; a step up is G, two semitones from F
        { 66, 0, major, 2, 4 },         // F# as F, two steps up is A: G# sounds
        { 60, 0, major, -1, -1 },       // C down one degree: B
        { 60, 0, major, -7, -12 },      // a full octave down
        { 60, 0, major, -8, -13 },      // and one degree further: the B below
        { 69, 9, minor, 2, 3 },         // A minor: A to C
        { 71, 9, minor, 4, 6 },         // B to F
        { 62, 2, dorian, 2, 3 },        // D dorian: D to F
        { 68, 9, harmonicMinor, 1, 1 }, // G# (the raised seventh) to A
        { 61, 0, chromatic, 7, 7 },     // chromatic: steps are semitones
        { 40, 4, major, 14, 24 },       // two octaves of E major
        { 64, 0, major, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceLab::harmonySemitones(c.note, c.key, c.scale, c.step), c.semitones)
            << "note " << c.note << " key " << c.key << " scale " << c.scale << " step " << c.step;
}

TEST(VoiceLab, DetectorFindsTheNote)
{
    for (double f : { 110.0, 440.0 })
    {
        auto v = std::make_unique<VoiceLab>();
        v->prepare(kRate);
        std::vector<float> det(size_t(0.5 * kRate)), l(det.size(), 0.0f), r(det.size(), 0.0f);
        for (size_t i = 0; i < det.size(); ++i)
            det[i] = float(0.3 * std::sin(2.0 * kPi * f * double(i) / kRate));
        float* ch[] = { l.data(), r.data() };
        VoiceLab::VoiceSettings voices[4];
        v->process(ch, 2, int(det.size()), det.data(), 0, major, voices, 0.5f);
        EXPECT_NEAR(test::cents(v->detectedFreq, f), 0.0, 5.0) << f;
        EXPECT_NEAR(v->detectedNote, 12.0 * std::log2(f / 440.0) + 69.0, 0.05);
    }
}

// The low strings at every device rate: a note from low E2 up is heard by the detector and its
// harmony (E minor, two steps up: a minor third on E and A) comes out a minor third above it.
// Missing the note would leave the harmony on the note held before (C4 from a fresh start),
// whose two steps up are a major third.
TEST(VoiceLab, LowStringsAreHeardAtEveryDeviceRate)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int notes[] = { 40, 45, 52 };
    for (double rate : rates)
        for (int note : notes)
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, note " << note);
            const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            std::vector<float> x(size_t(0.6 * rate));
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double t = double(i) / rate;
                double v = 0.0;
                for (int k = 1; k <= 6; ++k)
                    v += std::sin(2.0 * kPi * f * k * t) / k;
                x[i] = float(0.15 * v);
            }
            auto v = std::make_unique<VoiceLab>();
            v->prepare(rate);
            std::vector<float> l = x, r = x;
            float* ch[] = { l.data(), r.data() };
            VoiceLab::VoiceSettings voices[4] = { { true, 2, 1.0f, 1.0f } }; // right only
            v->process(ch, 2, int(x.size()), x.data(), 4, minor, voices, 1.0f);
            EXPECT_NEAR(v->detectedNote, double(note), 0.1);
            std::vector<float> harmony(x.size());
            for (size_t i = 0; i < x.size(); ++i)
                harmony[i] = r[i] - l[i];
            const double expected = f * std::pow(2.0, 3.0 / 12.0);
            const double heard = test::strongestFrequency(harmony, size_t(0.3 * rate), size_t(0.25 * rate),
                                                          expected * 0.96, expected * 1.08, rate);
            EXPECT_NEAR(test::cents(heard, expected), 0.0, 10.0) << heard;
        }
}

// The widest intervals up, held for two seconds: two octaves (step 14 of a seven-note scale)
// and an octave and a seventh (step 13) sound there; they must not fade to a whisper while the
// shifter sinks back to the played note (which the voice's high-pass then takes out). The expected
// intervals are counted on the scales by hand; the harmony is the right channel less the left.
TEST(VoiceLab, WidestIntervalsUpKeepTheirPitch)
{
    struct Case
    {
        int note, key, scale, step, semitones;
    };
    const Case cases[] = {
        { 50, 0, major, 14, 24 }, // D3 in C major, two octaves up: D5
        { 52, 4, minor, 14, 24 }, // E3 in E minor: E5
        { 48, 0, major, 13, 23 }, // C3 up an octave and a seventh: B4
        { 40, 0, major, 13, 22 }, // low E2 up an octave and a minor seventh: D4
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, note " << c.note << " step " << c.step);
            const double f = 440.0 * std::pow(2.0, (c.note - 69) / 12.0);
            std::vector<float> x(size_t(2.0 * rate));
            for (size_t i = 0; i < x.size(); ++i)
            {
                double v = 0.0;
                for (int k = 1; k <= 4; ++k)
                    v += std::sin(2.0 * kPi * f * k * double(i) / rate) / (k * k);
                x[i] = float(0.25 * v);
            }
            auto v = std::make_unique<VoiceLab>();
            v->prepare(rate);
            std::vector<float> l = x, r = x;
            float* ch[] = { l.data(), r.data() };
            VoiceLab::VoiceSettings voices[4] = { { true, c.step, 1.0f, 1.0f } }; // right only
            v->process(ch, 2, int(x.size()), x.data(), c.key, c.scale, voices, 1.0f);
            std::vector<float> harmony(x.size());
            for (size_t i = 0; i < x.size(); ++i)
                harmony[i] = r[i] - l[i];
            const size_t start = size_t(1.5 * rate), length = size_t(0.5 * rate);
            const double expected = f * std::pow(2.0, c.semitones / 12.0);
            const double heard =
                test::strongestFrequency(harmony, start, length, expected * 0.97, expected * 1.03, rate);
            EXPECT_NEAR(test::cents(heard, expected), 0.0, 5.0) << heard;
            // Against the played fundamental: the shifted one stays the stronger by far.
            const double input = test::windowedDftMagnitude(x, start, length, f, rate);
            EXPECT_GT(test::windowedDftMagnitude(harmony, start, length, heard, rate), 0.6 * input);
            EXPECT_LT(test::windowedDftMagnitude(harmony, start, length, f, rate), 0.35 * input);
        }
}

// Step 0: the ratio stays exactly 1, no splice ever happens, and the voice is the dry signal
// delayed by its starting delay.
TEST(VoiceLab, UnisonNeverSplices)
{
    auto v = std::make_unique<VoiceLab>();
    v->prepare(kRate);
    std::vector<float> x(size_t(1.0 * kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.3 * std::sin(2.0 * kPi * 196.0 * double(i) / kRate));
    std::vector<float> l = x;
    float* ch[] = { l.data() };
    VoiceLab::VoiceSettings voices[4] = { { true, 0, 1.0f, 0.0f } };
    const double startDelay = v->voices[0].delay;
    v->process(ch, 1, int(x.size()), x.data(), 0, major, voices, 1.0f);
    EXPECT_EQ(v->voiceRatio[0], 1.0f);
    EXPECT_EQ(v->voices[0].splices, 0);
    EXPECT_EQ(v->voices[0].delay, startDelay);
}

// A fifth up (chromatic step 7) on a steady tone: the harmony sounds 2^(7/12) above it.
TEST(VoiceLab, FifthAboveSoundsAFifthAbove)
{
    auto v = std::make_unique<VoiceLab>();
    v->prepare(kRate);
    std::vector<float> x(size_t(1.5 * kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.3 * std::sin(2.0 * kPi * 220.0 * double(i) / kRate));
    std::vector<float> l = x, r = x;
    float* ch[] = { l.data(), r.data() };
    VoiceLab::VoiceSettings voices[4] = { { true, 7, 1.0f, 1.0f } }; // right only
    v->process(ch, 2, int(x.size()), x.data(), 0, chromatic, voices, 1.0f);
    EXPECT_GT(v->voices[0].splices, 0);
    const double expected = 220.0 * std::pow(2.0, 7.0 / 12.0);
    const double f =
        test::strongestFrequency(r, size_t(0.4 * kRate), size_t(kRate), expected * 0.95, expected * 1.05, kRate);
    EXPECT_NEAR(test::cents(f, expected), 0.0, 5.0);
    // The left channel carries only the dry signal at 0.65.
    for (size_t i = size_t(kRate); i < size_t(kRate) + 100; ++i)
        ASSERT_NEAR(l[i], 0.65f * x[i], 1e-4f);
}

} // namespace
} // namespace virn

namespace virn
{
namespace
{
// The largest second difference of the signal between two samples: a step in it (a click)
// stands out above that of the ringing tones.
double largestSecondDifference(const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
        largest = std::max(largest, std::abs(double(x[i]) - 2.0 * double(x[i - 1]) + double(x[i - 2])));
    return largest;
}
} // namespace

// The chain clears VOICELAB when it is switched on, and a chord is usually ringing then. Each
// voice must come in without a step, at every rate and interval, up and down: no larger second
// difference in the tenth of a second after the clear than where the harmony rings steadily.
TEST(VoiceLab, AVoiceSwitchedOnWhileAChordRingsComesInWithoutAClick)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int step : { 2, 4, -3, 7, -7, 0 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, step " << step);
            std::vector<float> x(size_t(2.0 * rate));
            for (size_t i = 0; i < x.size(); ++i)
            {
                double v = 0.0;
                for (const double f : { 110.0, 164.81, 220.0, 277.18 })
                    v += std::sin(2.0 * kPi * f * double(i) / rate);
                x[i] = float(0.1 * v);
            }
            auto voiceLab = std::make_unique<VoiceLab>();
            voiceLab->prepare(rate);
            const VoiceLab::VoiceSettings voices[4] = { { true, step, 0.8f, 0.0f } };
            std::vector<float> l = x, r = x;
            const size_t clearAt = size_t(rate);
            for (size_t start = 0; start < x.size(); start += 64)
            {
                if (start == clearAt)
                    voiceLab->reset();
                float* channels[] = { l.data() + start, r.data() + start };
                const int n = int(std::min<size_t>(64, x.size() - start));
                voiceLab->process(channels, 2, n, x.data() + start, 0, major, voices, 1.0f);
            }
            const double ringing = largestSecondDifference(l, clearAt - size_t(0.5 * rate), clearAt);
            const double comingIn = largestSecondDifference(l, clearAt + 2, clearAt + size_t(0.1 * rate));
            EXPECT_LT(comingIn, 1.5 * ringing);
        }
}

} // namespace virn
