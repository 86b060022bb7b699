#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/SynthTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr double pi = 3.14159265358979323846;

// A sustained string whose pitch can move while it rings: twelve harmonics at 1/h, a slow
// decay, and a short noise burst at each pick. The pitch is given in fractional MIDI notes.
struct RingingString
{
    double phase[12] {};
    double level = 0.0, midi = 57.0;
    float burst = 0.0f;
    uint32_t seed = 0x2468ACE1u;
    void pluck(double note)
    {
        midi = note;
        level = 0.35;
        burst = 0.25f;
    }
    float next()
    {
        const double f = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
        double sum = 0.0;
        for (int h = 0; h < 12; ++h)
        {
            if (f * (h + 1) < 0.45 * rate)
                sum += std::sin(phase[h]) / (h + 1);
            phase[h] = std::fmod(phase[h] + 2.0 * pi * f * (h + 1) / rate, 2.0 * pi);
        }
        level *= std::exp(-1.0 / (4.0 * rate));
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const float n = burst * float(int32_t(seed)) * (1.0f / 2147483648.0f);
        burst *= float(std::exp(-1.0 / (0.002 * rate)));
        return float(level * sum) + n;
    }
};

struct Player
{
    std::unique_ptr<DavodoEngine> e = std::make_unique<DavodoEngine>();
    RingingString s;
    std::vector<float> in = std::vector<float>(block), l = std::vector<float>(block), r = std::vector<float>(block);
    double seconds = 0.0;
    Player(int patch, bool glide, bool tune)
    {
        e->prepare(rate);
        e->loadPatch(patch);
        e->glideOn = glide;
        e->tuneFollowOn = tune;
        e->pitchFollow = glide || tune;
        play(0.2, s.midi); // the tracker's noise floor settles on silence first
    }
    // Plays for a time while the pitch moves linearly from the current note to `to`.
    template <typename Each> void play(double duration, double to, Each&& each)
    {
        const double from = s.midi;
        const int blocks = int(duration * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                s.midi = from + (to - from) * std::min(1.0, double(b * block + i) / (duration * rate));
                in[(size_t)i] = s.next();
            }
            e->process(in.data(), l.data(), r.data(), block);
            seconds += double(block) / rate;
            each();
        }
    }
    void play(double duration, double to)
    {
        play(duration, to, [] {});
    }
};

TEST(LeadFollowing, GlideFollowsABendWithoutANewNote)
{
    Player p(8, true, false); // PULSAR LEAD: lead voice alone, no transposition
    p.s.pluck(57.0);
    p.play(0.6, 57.0);
    ASSERT_EQ(p.e->voices[0].note, 57);
    EXPECT_TRUE(p.e->bendLocked);

    // A whole-tone bend over 300 ms, then held.
    p.play(0.3, 59.0);
    p.play(0.4, 59.0);
    const auto& v = p.e->voices[0];
    EXPECT_EQ(v.note, 57); // the voice bends, it is not re-struck
    EXPECT_TRUE(p.e->bendEstablished);
    EXPECT_NEAR(v.currentPitch, 59.0, 0.15);

    // Back down; the bend follows and the voice still holds its note.
    p.play(0.3, 57.0);
    p.play(0.3, 57.0);
    EXPECT_EQ(p.e->voices[0].note, 57);
    EXPECT_NEAR(p.e->voices[0].currentPitch, 57.0, 0.15);

    // Without glide the same bend is left to the note decisions: no bend offset is applied.
    Player q(8, false, false);
    q.s.pluck(57.0);
    q.play(0.6, 57.0);
    q.play(0.3, 58.0);
    q.play(0.4, 58.0);
    EXPECT_EQ(q.e->voices[0].bendOffset, 0.0f);
}

TEST(LeadFollowing, TuneLearnerFindsAFlatGuitarAndApproachesSlowly)
{
    Player p(8, false, true);
    float previous = 0.0f, fastest = 0.0f;
    double lastSeconds = 0.0;
    const auto watch = [&] {
        const float now = p.e->learnedTuneCents;
        const double dt = p.seconds - lastSeconds;
        fastest = std::max(fastest, float(std::abs(now - previous) / dt));
        previous = now;
        lastSeconds = p.seconds;
    };
    // Three notes 20 cents flat, each held long enough for well over 120 steady readings.
    for (const double note : { 57.0, 64.0, 60.0, 57.0, 64.0, 60.0 })
    {
        p.s.pluck(note - 0.2);
        p.play(2.0, note - 0.2, watch);
    }
    EXPECT_GE(p.e->tuneDistinctNotes, 3);
    EXPECT_GE(p.e->tuneHistoryCount, 120);
    EXPECT_NEAR(p.e->learnedTargetCents, -20.0f, 2.0f);
    EXPECT_LT(p.e->learnedTuneCents, -5.0f); // on its way
    EXPECT_LE(fastest, 10.0f * 1.01f);       // never faster than 10 cents a second
    EXPECT_NEAR(p.e->tuneSemitones, p.e->learnedTuneCents * 0.01f, 1e-6f);

    // Switched off, the offset slews back to 0 at the same pace, the learnt target stays.
    p.e->tuneFollowOn = false;
    const float before = p.e->learnedTuneCents;
    p.play(1.0, 57.0);
    EXPECT_NEAR(p.e->learnedTuneCents, std::min(before + 10.0f, 0.0f), 0.5f);
    EXPECT_NEAR(p.e->learnedTargetCents, -20.0f, 2.0f);
}

// Note decisions driven through the tracker's outputs, one control tick at a time.
struct Ticks
{
    std::unique_ptr<DavodoEngine> e = std::make_unique<DavodoEngine>();
    explicit Ticks(int patch, bool glide = false)
    {
        e->prepare(rate);
        e->loadPatch(patch);
        e->glideOn = glide;
    }
    void hear(int lead, std::initializer_list<int> held)
    {
        auto& t = e->tracker;
        std::fill(std::begin(t.active), std::end(t.active), false);
        for (int n : held)
            t.active[n - GuitarNoteTracker::firstNote] = true;
        t.leadNote = lead;
        t.sounding = lead >= 0;
        t.fastEnv = t.peakEnv = 0.1f;
    }
    // Ticks until voice 0 plays `note` (or the time runs out); returns the milliseconds taken.
    double until(int note, double limitMs = 1000.0)
    {
        double ms = 0.0;
        while (e->voices[0].note != note && ms < limitMs)
        {
            e->controlTick();
            ms += 8000.0 / rate;
        }
        return ms;
    }
};

TEST(LeadFollowing, NoteChangesWaitWhereTheRulesSay)
{
    const double tick = 8000.0 / rate;
    struct Case
    {
        const char* what;
        int from, to;
        std::initializer_list<int> held;
        double waitMs;
    };
    const Case cases[] = {
        { "down while the old note rings", 67, 64, { 67, 64 }, 160.0 },
        { "down after the old note stopped", 67, 64, { 64 }, 0.0 },
        { "upwards", 64, 67, { 67, 64 }, 0.0 },
        { "an octave up", 57, 69, { 69 }, 60.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ticks t(1); // STRINGS: note change delay 160 ms, no start delay
        t.hear(c.from, { c.from });
        t.until(c.from);
        ASSERT_EQ(t.e->voices[0].note, c.from);
        t.hear(c.to, c.held);
        EXPECT_NEAR(t.until(c.to), c.waitMs, 2.0 * tick);
    }

    // A note from silence with a start delay of 100 ms and, in glide mode, 40 ms more.
    Ticks glide(8, true);
    glide.hear(60, { 60 });
    EXPECT_NEAR(glide.until(60), 140.0, 3.0 * tick);
    Ticks plain(8, false);
    plain.hear(60, { 60 });
    EXPECT_NEAR(plain.until(60), 100.0, 3.0 * tick);
}

TEST(LeadFollowing, HarmonyVoicesTakeTheHeldNotesByTheRules)
{
    Ticks t(1);                     // STRINGS: three harmony voices, range 14 semitones
    t.hear(72, { 72, 67, 64, 57 }); // 57 lies 15 below the lead: ignored
    t.until(72);
    t.e->controlTick();
    std::vector<int> notes;
    for (int v = 1; v < 4; ++v)
        if (t.e->voices[v].ampEnv.stage != DavodoEnvelope::idle)
            notes.push_back(t.e->voices[v].note);
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<int> { 64, 67 }));

    // A note a semitone from another held note is never assigned.
    Ticks s(1);
    s.hear(72, { 72, 65, 64 });
    s.until(72);
    s.e->controlTick();
    for (int v = 1; v < 4; ++v)
        EXPECT_EQ(s.e->voices[v].ampEnv.stage, DavodoEnvelope::idle);

    // The nearest free voice takes a candidate; 7 semitones away it glides, 8 away it jumps.
    for (const int distance : { 7, 8 })
    {
        SCOPED_TRACE(distance);
        Ticks g(1);
        for (int v = 1; v < 4; ++v)
            g.e->noteOn(g.e->voices[v], 40 + 20 * v, false); // sounding at 60, 80 and 100
        const int candidate = 80 - distance;                 // nearest to voice 2
        g.hear(76, { 76, candidate });
        g.e->controlTick();
        EXPECT_EQ(g.e->voices[2].note, candidate);
        EXPECT_EQ(g.e->voices[2].currentPitch != float(candidate), distance <= 7);
    }
}

TEST(LeadFollowing, SustainHoldsTheVoicesWhileTheStringRings)
{
    Ticks t(1);
    t.e->sustainAmount = 0.5f;
    t.hear(60, { 60 });
    t.until(60);
    // The tracker loses the note but the string still rings at its level: the voice is held.
    t.e->sustainHoldLevel = 1.0f;
    t.hear(-1, {});
    t.e->tracker.fastEnv = t.e->tracker.peakEnv = 0.1f;
    for (int k = 0; k < int(0.5 * rate / 8); ++k)
        t.e->controlTick();
    EXPECT_EQ(t.e->voices[0].ampEnv.stage == DavodoEnvelope::release, false);
    // The string falls 20 dB below its recent level: released.
    t.e->tracker.fastEnv = 0.005f;
    t.e->controlTick();
    EXPECT_EQ(t.e->voices[0].ampEnv.stage, DavodoEnvelope::release);
}

// One quick reading as the detector would leave it, counted as new.
void read(DavodoEngine& e, float note, float confidence, bool clean, bool fundamental, bool noSub)
{
    auto& t = e.tracker;
    t.quickValid = true;
    t.quickNote = note;
    t.quickConfidence = confidence;
    t.quickClean = clean;
    t.quickFundamental = fundamental;
    t.quickNoSub = noSub;
    ++t.quickCount;
}

TEST(LeadFollowing, QuickReadingsSettleOctaveDoubtsInGlideMode)
{
    struct Case
    {
        const char* what;
        int tracked;
        float reading, confidence;
        bool clean, fundamental, noSub;
        int played;
    };
    const Case cases[] = {
        { "a subharmonic: the clean reading is an octave up", 45, 57.0f, 0.92f, true, true, true, 57 },
        { "an octave up with a subharmonic heard: kept", 45, 57.0f, 0.92f, true, true, false, 45 },
        { "a lower octave with its fundamental", 57, 45.0f, 0.98f, false, true, false, 45 },
        { "a lower octave without its fundamental: kept", 57, 45.0f, 0.98f, false, false, false, 57 },
        { "a lower octave not confident enough: kept", 57, 45.0f, 0.95f, true, true, true, 57 },
        { "not an octave: kept", 57, 52.0f, 0.99f, true, true, true, 57 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ticks t(1, true);
        t.hear(c.tracked, { c.tracked });
        read(*t.e, c.reading, c.confidence, c.clean, c.fundamental, c.noSub);
        t.e->controlTick();
        EXPECT_EQ(t.e->effectiveNote, c.played);
        EXPECT_EQ(t.e->voices[0].note, c.played);
    }

    // After an attack, two agreeing clean readings hold their note against the tracker's octave
    // of it; the hold ends when the tracker reaches the note (or after 250 ms).
    Ticks h(1, true);
    h.hear(48, { 48 });
    h.e->controlTick();
    ASSERT_EQ(h.e->voices[0].note, 48);
    h.e->glideRestart = true; // a pick attack
    read(*h.e, 60.1f, 0.95f, true, true, false);
    h.e->controlTick();
    EXPECT_EQ(h.e->heldNote, -1);
    read(*h.e, 59.9f, 0.95f, true, true, false);
    h.e->controlTick();
    EXPECT_EQ(h.e->heldNote, 60);
    EXPECT_EQ(h.e->effectiveNote, 60);
    h.until(60, 100.0); // an octave change from a held note waits for nothing
    EXPECT_EQ(h.e->voices[0].note, 60);
    h.hear(60, { 60 });
    h.e->controlTick();
    EXPECT_FALSE(h.e->octaveHoldArmed);
    EXPECT_EQ(h.e->heldNote, -1);

    Ticks late(1, true);
    late.hear(48, { 48 });
    late.e->glideRestart = true;
    for (int k = 0; k < int(0.26 * rate / 8); ++k)
        late.e->controlTick();
    EXPECT_FALSE(late.e->octaveHoldArmed);
}

TEST(LeadFollowing, ALockedGlideTakesTheOctaveBothDetectorsHear)
{
    // The lead voice locked an octave below the string: the tracker reports the string's note,
    // and the quick reading either confirms the voice, sits on the tracker's note too, or is no
    // fundamental at all. Only a reading that confirms the voice keeps it.
    struct Case
    {
        const char* what;
        float reading;
        bool fundamental;
        int played;
    };
    const Case cases[] = {
        { "both hear the upper octave", 88.0f, true, 88 },
        { "the reading is no fundamental", 76.0f, false, 88 },
        { "the reading confirms the voice", 76.0f, true, 76 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ticks t(1, true);
        t.hear(76, { 76 });
        t.until(76);
        ASSERT_EQ(t.e->voices[0].note, 76);
        read(*t.e, c.reading, 0.9f, c.fundamental, c.fundamental, true);
        t.e->bendLocked = true;
        t.e->bendReleasePending = t.e->octaveHoldArmed = false;
        t.e->bendFrame = t.e->tuneFrame = t.e->tracker.quickCount;
        t.e->lastReading = t.e->prevReading = t.e->bendBase = c.reading;
        t.hear(88, { 88 });
        for (int k = 0; k < int(0.2 * rate / 8); ++k)
            t.e->controlTick();
        EXPECT_EQ(t.e->voices[0].note, c.played);
    }

    // The same on a real string: a bright pick of the 24th fret's high E at 88.2 kHz is first
    // taken an octave low; once both detectors hear the true note the voice must follow it.
    const double hiRate = 88200.0;
    auto e = std::make_unique<DavodoEngine>();
    e->prepare(hiRate);
    e->loadPatch(0);
    e->glideOn = e->tuneFollowOn = e->pitchFollow = true;
    const double f = 440.0 * std::pow(2.0, (88 - 69) / 12.0);
    std::vector<float> in(block), l(block), r(block);
    uint32_t seed = 0x1357u;
    int samples = 0, right = 0, counted = 0;
    for (int b = 0; b < int(1.3 * hiRate / block); ++b)
    {
        for (int i = 0; i < block; ++i, ++samples)
        {
            const double t = samples / hiRate - 0.3;
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const double noise = double(int32_t(seed)) / 2147483648.0;
            double x = 3e-5 * noise + 6e-5 * std::sin(2.0 * pi * 60.0 * samples / hiRate);
            // Partials shaped by a pick 13 % of the string from the bridge, the higher dying sooner.
            for (int n = 1; t >= 0.0 && n * f < 0.45 * hiRate; ++n)
                x += 0.3 * std::abs(std::sin(pi * n * 0.13)) / (pi * n * 0.13)
                     * std::exp(-6.9 * t * (1.0 + 0.25 * (n - 1) + 0.05 * (n - 1) * (n - 1)) / 3.0)
                     * std::sin(2.0 * pi * f * n * std::sqrt(1.0 + 1e-4 * n * n) * t);
            if (t >= 0.0)
                x += 0.15 * std::exp(-t / 0.0015) * noise;
            in[(size_t)i] = float(x);
        }
        e->process(in.data(), l.data(), r.data(), block);
        if (samples > int(0.8 * hiRate)) // from half a second after the pick
        {
            ++counted;
            right += e->voices[0].note == 88 + int(e->patch.leadTranspose) ? 1 : 0;
        }
    }
    EXPECT_EQ(right, counted);
}

} // namespace
