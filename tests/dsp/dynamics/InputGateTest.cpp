#include "dsp/dynamics/InputGate.h"
#include "support/BassNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using virn::dsp::InputGate;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> noiseThenPluck(int quietSamples, float noiseAmp, int noteSamples, float noteAmp)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x;
    for (int i = 0; i < quietSamples; ++i)
        x.push_back(noiseAmp * u(rng));
    for (int i = 0; i < noteSamples; ++i)
    {
        const double env = std::exp(-i / (0.4 * rate));
        x.push_back(static_cast<float>(noteAmp * env * std::sin(2.0 * 3.14159265358979 * 220.0 * i / rate))
                    + noiseAmp * u(rng));
    }
    return x;
}
} // namespace

TEST(InputGate, PrepareLeavesClassicOpenAndTrackClosedWithRateDependentSpans)
{
    InputGate g;
    g.prepare(rate);
    EXPECT_EQ(g.currentGain(false), 1.0f);
    EXPECT_EQ(g.currentGain(true), 0.0f);
    EXPECT_EQ(g.track.historyLength, 144);
    EXPECT_EQ(g.track.shortSpan, 12);
    EXPECT_EQ(g.track.longSpan, 24);
    g.prepare(384000.0);
    EXPECT_EQ(g.track.historyLength, 1024);
}

TEST(InputGate, ClassicOpenLevelFloatsAboveTheLearnedFloor)
{
    struct Case
    {
        float floor, reference, expected;
    };
    const Case cases[] = {
        { -200.0f, -200.0f, -70.0f }, // unknown floor: the threshold itself
        { -80.0f, -200.0f, -70.0f },  // floor + 9 below the threshold
        { -55.0f, -200.0f, -58.0f },  // capped at thr + 12 until the reference confirms the floor
        { -55.0f, -55.0f, -46.0f },   // confirmed: up to thr + 24
        { -40.0f, -40.0f, -46.0f },
    };
    for (const auto& c : cases)
    {
        InputGate g;
        g.prepare(rate);
        g.classic.tracker.floor = c.floor;
        g.classic.tracker.reference = c.reference;
        EXPECT_FLOAT_EQ(g.classic.openLevelDb(-70.0f), c.expected) << c.floor << " / " << c.reference;
    }
}

TEST(InputGate, ClassicPassesANoteAndClosesOnTheNoiseAfterIt)
{
    InputGate g;
    g.prepare(rate);
    auto x = noiseThenPluck(0, 0.0f, static_cast<int>(0.2 * rate), 0.3f);
    x.resize(x.size() + static_cast<size_t>(0.5 * rate), 0.0f);
    g.process(x.data(), static_cast<int>(x.size()), -60.0f, false);
    EXPECT_LT(g.classic.gain, 0.01f) << "closing half a second after the note stops";
    EXPECT_NEAR(x[1000], 0.3 * std::sin(2.0 * 3.14159265358979 * 220.0 * 1000 / rate), 0.01) << "note passes";
}

// The classic gate learns the hiss (steady for a second, about -65 dB) and then closes on it;
// its levels follow the floor on its own 64-sample grid, so whether the host hands it the
// audio in one call or in calls of 1 to 101 samples, it closes at the same sample and plays
// the same note after.
TEST(InputGate, ClassicFollowsTheSixtyFourSampleGridWhateverTheCallSizes)
{
    const auto input = noiseThenPluck(static_cast<int>(2.2 * rate), 0.001f, static_cast<int>(0.6 * rate), 0.3f);
    InputGate whole, pieces;
    whole.prepare(rate);
    pieces.prepare(rate);
    auto a = input, b = input;
    whole.process(a.data(), static_cast<int>(a.size()), -70.0f, false);
    size_t pos = 0;
    for (int step = 0; pos < b.size(); ++step)
    {
        const int len = std::min<int>(1 + (step * 37) % 101, static_cast<int>(b.size() - pos));
        pieces.process(b.data() + pos, len, -70.0f, false);
        pos += static_cast<size_t>(len);
    }
    // The hiss is learned and shut out before the note in both.
    const auto shut = static_cast<size_t>(2.15 * rate);
    EXPECT_EQ(a[shut], 0.0f);
    EXPECT_EQ(b[shut], 0.0f);
    EXPECT_EQ(a, b);
}

TEST(InputGate, TrackRejectsASingleSampleClickAndOpensOnAPick)
{
    InputGate g;
    g.prepare(rate);
    std::vector<float> click(4800, 0.0f);
    click[1000] = 0.5f;
    g.process(click.data(), static_cast<int>(click.size()), -70.0f, true);
    EXPECT_LT(g.track.gain, 0.01f) << "no energy after the click: candidate re-armed";
    EXPECT_NE(g.track.phase(), InputGate::Track::Phase::attackHold);

    auto pick = noiseThenPluck(0, 0.0f, 480, 0.3f);
    g.process(pick.data(), 48, -70.0f, true); // 1 ms into the note
    EXPECT_GT(g.track.gain, 0.5f) << "a confirmed pick opens within a millisecond";
}

TEST(InputGate, TrackFollowsTheSixtyFourSampleGridWhateverTheCallSizes)
{
    // Quiet lengths before the note: 0.3 s ends with a block of the floor trackers on the grid;
    // 26,390 samples start the note 10 samples before the eleventh block end, 32 samples into a
    // piece of the grid, so the floor moves inside a piece that the calls split.
    for (const int quiet : { static_cast<int>(0.3 * rate), 26390 })
    {
        const auto input = noiseThenPluck(quiet, 0.001f, static_cast<int>(0.6 * rate), 0.3f);
        InputGate whole, pieces;
        whole.prepare(rate);
        pieces.prepare(rate);
        auto a = input, b = input;
        whole.process(a.data(), static_cast<int>(a.size()), -70.0f, true);
        size_t pos = 0;
        for (int step = 0; pos < b.size(); ++step)
        {
            const int len = std::min<int>(1 + (step * 37) % 101, static_cast<int>(b.size() - pos));
            pieces.process(b.data() + pos, len, -70.0f, true);
            pos += static_cast<size_t>(len);
        }
        EXPECT_EQ(a, b) << quiet << " quiet samples";
        EXPECT_EQ(pieces.track.sampleCounter, static_cast<int64_t>(input.size()));
    }
}

TEST(InputGate, ChainResetKeepsTrackFloorsAndReopensClassic)
{
    InputGate g;
    g.prepare(rate);
    auto noise = noiseThenPluck(static_cast<int>(2.5 * rate), 0.001f, 0, 0.0f);
    g.process(noise.data(), static_cast<int>(noise.size()), -70.0f, true);
    g.process(noise.data(), static_cast<int>(noise.size()), -70.0f, false);
    ASSERT_GT(g.track.rawTracker.floor, -150.0f);
    const float learned = g.track.rawTracker.floor;
    g.classic.gain = 0.0f;
    g.track.gain = 0.7f;
    g.resetChain(rate);
    EXPECT_EQ(g.classic.gain, 1.0f);
    EXPECT_EQ(g.classic.tracker.floor, -200.0f);
    EXPECT_EQ(g.track.gain, 0.0f);
    EXPECT_EQ(g.track.rawTracker.floor, learned);
    EXPECT_EQ(g.track.sampleCounter, 0);
}

TEST(InputGate, TrackChokesFastOnAPalmMute)
{
    InputGate g;
    g.prepare(rate);
    auto note = noiseThenPluck(static_cast<int>(0.1 * rate), 0.0f, static_cast<int>(0.3 * rate), 0.3f);
    g.process(note.data(), static_cast<int>(note.size()), -70.0f, true);
    ASSERT_GT(g.track.gain, 0.9f);
    // The strings stop dead: once the raw level has fallen below a sixteenth of its recent
    // peak (about 20 ms) the choke closes with the 6 ms release.
    std::vector<float> muted(static_cast<size_t>(0.06 * rate), 0.0f);
    g.process(muted.data(), static_cast<int>(muted.size()), -70.0f, true);
    EXPECT_LT(g.track.gain, 0.02f) << "6 ms release, not the 200-300 ms of a ringing note";
    EXPECT_EQ(g.track.phase(), InputGate::Track::Phase::closing);
    EXPECT_EQ(g.track.closingTarget, 0.0f);
}

namespace
{
double rmsDb(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}
} // namespace

// An edited DI track: the host plays exact zeros between its regions, where a live input always
// carries the rig's hiss. A quiet low note after the gap must be gated as after the hiss.
TEST(InputGate, TrackGatesANoteAfterExactZerosAsAfterTheRigsHiss)
{
    const int noteLength = static_cast<int>(1.0 * rate);
    const auto hiss = noiseThenPluck(static_cast<int>(3.0 * rate), 5.5e-5f, 0, 0.0f); // about -90 dBFS
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto play = [&](int zeros) {
        std::vector<float> x = hiss;
        x.resize(x.size() + static_cast<size_t>(zeros), 0.0f);
        const size_t onset = x.size();
        for (float v : virn::test::rolledOffLowE(noteLength, rate))
            x.push_back(v + 5.5e-5f * u(rng));
        InputGate g;
        g.prepare(rate);
        g.process(x.data(), static_cast<int>(x.size()), -70.0f, true);
        return rmsDb(x, onset + static_cast<size_t>(0.3 * rate), onset + static_cast<size_t>(0.8 * rate));
    };
    const double afterHiss = play(0);
    ASSERT_GT(afterHiss, -60.0) << "the note rings through the gate after the hiss";
    for (const int gapMs : { 100, 1000, 60000 })
        EXPECT_NEAR(play(static_cast<int>(gapMs * rate / 1000)), afterHiss, 1.0)
            << "the note after " << gapMs << " ms of exact zeros";
}

namespace
{
using Phase = InputGate::Track::Phase;

const char* phaseName(Phase p)
{
    switch (p)
    {
    case Phase::closed:
        return "closed";
    case Phase::open:
        return "open";
    case Phase::attackHold:
        return "attackHold";
    case Phase::closing:
        return "closing";
    }
    return "?";
}

// A segment of crafted input: a cosine whose mean-square level starts at `levelDb` and falls
// by `dbPerSecond`, or digital silence. The oscillator runs on from segment to segment, so
// that a tone continued in the next segment has no seam.
struct Segment
{
    enum Kind
    {
        tone,
        silence
    } kind = tone;
    double hz = 1000.0;
    double levelDb = 0.0;
    double dbPerSecond = 0.0;
    double seconds = 0.0;
};

Segment tone(double hz, double levelDb, double seconds, double dbPerSecond = 0.0)
{
    return { Segment::tone, hz, levelDb, dbPerSecond, seconds };
}
Segment silence(double seconds) { return { Segment::silence, 0.0, 0.0, 0.0, seconds }; }

constexpr float anyTarget = -1.0f;
const float ringOut = static_cast<float>(std::pow(10.0, -36.0 / 20.0)); // the -36 dB a ringing note fades to

// The TRACK gate driven one sample at a time from a queue of segments, with the state a
// transition is read from.
struct Player
{
    InputGate gate;
    long long n = 0; // samples played in all
    std::vector<Segment> segments;
    size_t segment = 0;
    long long inSegment = 0;

    Player() { gate.prepare(rate); }

    Phase phase() const { return gate.track.phase(); }
    float target() const { return gate.track.closingTarget; }
    float gain() const { return gate.track.gain; }
    bool in(Phase p, float closingTarget) const
    {
        return phase() == p
               && (p != Phase::closing || closingTarget == anyTarget
                   || std::abs(target() - closingTarget) <= 1e-6f * std::max(closingTarget, 1e-3f));
    }

    void queue(std::vector<Segment> input)
    {
        segments = std::move(input);
        segment = 0;
        inSegment = 0;
    }

    // Plays the queue until `stop` holds after a sample, `limit` samples have played or the
    // queue runs out; returns the samples played.
    template <typename Stop> long long play(Stop&& stop, long long limit = std::numeric_limits<long long>::max())
    {
        long long played = 0;
        while (segment < segments.size() && played < limit)
        {
            const auto& p = segments[segment];
            if (inSegment >= std::llround(p.seconds * rate))
            {
                ++segment;
                inSegment = 0;
                continue;
            }
            float x = 0.0f;
            if (p.kind == Segment::tone)
            {
                const double db = p.levelDb - p.dbPerSecond * static_cast<double>(inSegment) / rate;
                x = static_cast<float>(std::sqrt(2.0 * std::pow(10.0, db / 10.0))
                                       * std::cos(2.0 * 3.14159265358979 * p.hz * static_cast<double>(n) / rate));
            }
            gate.process(&x, 1, -70.0f, true);
            ++inSegment;
            ++n;
            ++played;
            if (stop())
                break;
        }
        return played;
    }
};

// One transition of the phase diagram (InputGate.h), or one rule by which a phase stays.
struct Transition
{
    const char* name = "";
    Phase from = Phase::closed;
    float fromTarget = anyTarget;     // for closing: the target it heads for
    std::vector<Segment> leadIn = {}; // brings a fresh gate to `from` ...
    bool leadInUntilFrom = false;     // ... stopping as soon as it gets there
    std::vector<Segment> stimulus = {};
    Phase to = Phase::closed;
    float toTarget = anyTarget;
    double changeAfterMs = 0.0;           // the change comes within this window of the stimulus start
    double changeByMs = 0.0;              // (both 0: the phase stays for the whole stimulus)
    double gainAfterMs = 0.0;             // the gain this long after the change (or at the end when it stays) ...
    float gainMin = 0.0f, gainMax = 1.0f; // ... lies in this window
};
} // namespace

// Every transition of the TRACK phase diagram, driven by crafted input at a threshold of
// -70 dB with no noise floor learned beforehand: levels are mean-square dB, so a note at
// -20 dB is a strong pick and one at -40 dB an onset below the hard-open level.
TEST(InputGate, TrackPhaseDiagramTransitions)
{
    const std::vector<Segment> note { tone(1000.0, -20.0, 0.1) };
    const std::vector<Segment> choked { tone(1000.0, -20.0, 0.1), silence(0.1) };
    // A note fading at 20 dB/s rings out: quiet at last, the hold runs out without a choke.
    const std::vector<Segment> ringingOut { tone(1000.0, -20.0, 6.0, 20.0) };
    const double releaseMs = 200.0; // of a ringing note
    const auto released = [&](double ms) {
        return ringOut + (1.0f - ringOut) * static_cast<float>(std::exp(-ms / releaseMs));
    };

    const Transition rows[] = {
        { .name = "closed, quiet: closing toward 0",
          .from = Phase::closed,
          .stimulus = { silence(0.01) },
          .to = Phase::closing,
          .toTarget = 0.0f,
          .changeByMs = 0.1,
          .gainMax = 0.0f },
        { .name = "closed, a steady tone between the close and onset levels: stays closed",
          .from = Phase::closed,
          .stimulus = { tone(1000.0, -60.0, 0.05) },
          .to = Phase::closed,
          .gainMax = 0.0f },
        { .name = "closed, a strong pick: hard open",
          .from = Phase::closed,
          .stimulus = { tone(1000.0, -10.0, 0.005) },
          .to = Phase::open,
          .changeByMs = 0.1,
          .gainAfterMs = 1.0,
          .gainMin = 0.5f },
        { .name = "closed, an onset below the hard level: confirmed attack after 0.5 ms",
          .from = Phase::closed,
          .stimulus = { tone(4000.0, -40.0, 0.005) },
          .to = Phase::attackHold,
          .changeAfterMs = 0.4,
          .changeByMs = 0.7,
          .gainAfterMs = 0.5,
          .gainMin = 0.5f },
        { .name = "attackHold, the onset keeps sounding above the counting level: hard open",
          .from = Phase::attackHold,
          .leadIn = { tone(4000.0, -40.0, 0.005) },
          .leadInUntilFrom = true,
          .stimulus = { tone(4000.0, -40.0, 0.01) },
          .to = Phase::open,
          .changeByMs = 2.5,
          .gainMin = 0.99f },
        { .name = "attackHold, a short pick: the hold ends after 8 ms toward the saved 0",
          .from = Phase::attackHold,
          .leadIn = { tone(4000.0, -45.0, 0.0006) },
          .leadInUntilFrom = true,
          .stimulus = { silence(0.05) },
          .to = Phase::closing,
          .toTarget = 0.0f,
          .changeAfterMs = 7.5,
          .changeByMs = 8.5,
          .gainAfterMs = 20.0,
          .gainMax = 0.05f }, // 6 ms release: e^(-20/6) = 0.036
        { .name = "open, the note goes on: stays open",
          .from = Phase::open,
          .leadIn = note,
          .stimulus = { tone(1000.0, -20.0, 1.0) },
          .to = Phase::open,
          .gainMin = 0.999f },
        { .name = "open, the strings stop dead: choke toward 0",
          .from = Phase::open,
          .leadIn = note,
          .stimulus = { silence(0.1) },
          .to = Phase::closing,
          .toTarget = 0.0f,
          .changeByMs = 40.0,
          .gainAfterMs = 30.0,
          .gainMax = 0.01f }, // 6 ms release: e^(-30/6) = 0.0067; 200 ms would leave 0.86
        { .name = "open, a note rings out: quiet, the hold runs out, closing toward -36 dB",
          .from = Phase::open,
          .leadIn = { tone(1000.0, -20.0, 1.0, 20.0) },
          .stimulus = { tone(1000.0, -40.0, 5.0, 20.0) },
          .to = Phase::closing,
          .toTarget = ringOut,
          .changeByMs = 5000.0,
          .gainAfterMs = 250.0,
          .gainMin = 0.97f * released(250.0),
          .gainMax = 1.03f * released(250.0) },
        { .name = "closing, a strong pick: hard open",
          .from = Phase::closing,
          .fromTarget = 0.0f,
          .leadIn = choked,
          .stimulus = { tone(1000.0, -10.0, 0.005) },
          .to = Phase::open,
          .changeByMs = 0.1 },
        { .name = "closing, an onset below the hard level: confirmed attack",
          .from = Phase::closing,
          .fromTarget = 0.0f,
          .leadIn = choked,
          .stimulus = { tone(4000.0, -40.0, 0.005) },
          .to = Phase::attackHold,
          .changeAfterMs = 0.4,
          .changeByMs = 0.7 },
        { .name = "closing toward -36 dB, the input stays low: the fading note ends after 0.3 s",
          .from = Phase::closing,
          .fromTarget = ringOut,
          .leadIn = ringingOut,
          .leadInUntilFrom = true,
          .stimulus = { silence(1.0) },
          .to = Phase::closing,
          .toTarget = 0.0f,
          .changeAfterMs = 295.0,
          .changeByMs = 305.0,
          .gainMin = 0.97f * released(300.0),
          .gainMax = 1.03f * released(300.0) },
        { .name = "closing toward -36 dB, the input neither low nor opening: settles at -36 dB",
          .from = Phase::closing,
          .fromTarget = ringOut,
          .leadIn = ringingOut,
          .leadInUntilFrom = true,
          .stimulus = { tone(1000.0, -71.0, 3.9) },
          .to = Phase::closing,
          .toTarget = ringOut,
          .gainMin = 0.99f * ringOut,
          .gainMax = 1.01f * ringOut },
        { .name = "closing toward -36 dB: the fading note ends 4 s after the gate was last fully open",
          .from = Phase::closing,
          .fromTarget = ringOut,
          .leadIn = ringingOut,
          .leadInUntilFrom = true,
          .stimulus = { tone(1000.0, -71.0, 4.5) },
          .to = Phase::closing,
          .toTarget = 0.0f,
          .changeAfterMs = 3995.0,
          .changeByMs = 4005.0,
          .gainMin = 0.99f * ringOut,
          .gainMax = 1.01f * ringOut },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Player player;
        player.queue(row.leadIn);
        player.play([&] { return row.leadInUntilFrom && player.in(row.from, row.fromTarget); });
        ASSERT_TRUE(player.in(row.from, row.fromTarget))
            << "the lead-in ends in " << phaseName(player.phase()) << ", target " << player.target();

        player.queue(row.stimulus);
        const long long changedAt = player.play([&] { return !player.in(row.from, row.fromTarget); });
        const double changeMs = 1000.0 * static_cast<double>(changedAt) / rate;
        EXPECT_TRUE(player.in(row.to, row.toTarget)) << phaseName(player.phase()) << ", target " << player.target();
        if (row.changeByMs == 0.0)
            EXPECT_TRUE(player.in(row.from, row.fromTarget)) << "left after " << changeMs << " ms";
        else
        {
            EXPECT_GE(changeMs, row.changeAfterMs);
            EXPECT_LE(changeMs, row.changeByMs);
            player.play([] { return false; }, std::llround(row.gainAfterMs / 1000.0 * rate));
            EXPECT_TRUE(player.in(row.to, row.toTarget)) << phaseName(player.phase()) << " where the gain is read";
        }
        EXPECT_GE(player.gain(), row.gainMin);
        EXPECT_LE(player.gain(), row.gainMax);
    }
}

// The player switches TRACK on or off while a chord rings. The mode taking over was last left
// shut (it ran on the silence before the chord), and its state is kept as it was: had the gain
// jumped to that mode's at once, the note would drop to nothing for a sample and click, at any
// rate and block size. The gain the gate applies moves from the one mode to the other without
// a jump, and the new mode is in charge within the switch.
TEST(InputGate, SwitchingTheModeWhileANoteRingsMovesTheGainWithoutAJump)
{
    for (const double r : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int block : { 32, 97, 512 })
            for (const bool toTrack : { true, false })
                for (const double noteDb : { -20.0, -45.0 })
                {
                    InputGate g;
                    g.prepare(r);
                    const int quiet = static_cast<int>(0.6 * r), ring = static_cast<int>(0.8 * r);
                    std::vector<float> x(static_cast<size_t>(2 * quiet + ring), 0.0f);
                    const double amplitude = std::sqrt(2.0 * std::pow(10.0, noteDb / 10.0));
                    for (int i = 0; i < ring; ++i)
                        x[static_cast<size_t>(2 * quiet + i)] = static_cast<float>(
                            amplitude * std::exp(-i / (2.0 * r)) * std::sin(2.0 * 3.14159265358979 * 196.0 * i / r));
                    auto y = x;
                    const int switchAt = 2 * quiet + ring / 2;
                    // Both modes shut on the silence, the old one first; then the note opens the old one.
                    for (int at = 0; at < static_cast<int>(y.size()); at += block)
                    {
                        const int n = std::min(block, static_cast<int>(y.size()) - at);
                        const bool track = at < quiet ? toTrack : (at < switchAt ? !toTrack : toTrack);
                        g.process(y.data() + at, n, -70.0f, track);
                    }
                    const auto gainAt = [&](int i) { return y[static_cast<size_t>(i)] / x[static_cast<size_t>(i)]; };
                    const int from = (switchAt / block) * block; // the block the switch falls in
                    ASSERT_GT(std::abs(x[static_cast<size_t>(from - 1)]), 1e-6f);
                    EXPECT_GT(gainAt(from - 1), 0.99f) << "the old mode is open on the note";
                    float worstDrop = 0.0f, previous = gainAt(from - 1);
                    for (int i = from; i < from + static_cast<int>(0.03 * r); ++i)
                    {
                        if (std::abs(x[static_cast<size_t>(i)]) < 1e-3f * amplitude)
                            continue;
                        worstDrop = std::max(worstDrop, previous - gainAt(i));
                        previous = gainAt(i);
                    }
                    const auto where = " at " + std::to_string(r) + " Hz, blocks of " + std::to_string(block)
                                       + (toTrack ? ", to TRACK, " : ", to classic, ") + std::to_string(noteDb) + " dB";
                    EXPECT_LT(worstDrop, 0.01f) << where;
                    EXPECT_GT(gainAt(from + static_cast<int>(0.03 * r)), 0.99f) << "the new mode is open" << where;
                }
}
