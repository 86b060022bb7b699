// The metronome against a host's transport, measured on the processor's output: every beat
// (and every subdivision) the host plays is clicked once, on its sample, whatever the host did
// before it: start from a stop, locate, or wrap a loop.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include "processor/VirnProcessor.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr double beatSamples = rate * 60.0 / bpm;

struct HostHead final : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// What the host tells one block: where it is and whether it plays.
struct HostBlock
{
    double ppq;
    bool playing;
};

struct Sound
{
    int64_t at;
    double hz;
};

// The metronome's voices are damped sines that a new hit restarts (12 ms decay). A sounding
// voice obeys the two-sample recursion of a damped sine; a sample that breaks it starts a new
// sound, whose pitch the next sample gives.
std::vector<Sound> sounds(const std::vector<float>& y)
{
    const double d = std::exp(-1.0 / (0.012 * rate));
    const double pitches[] = { 2500.0, 1600.0, 1150.0 };
    std::vector<Sound> found;
    double w = 0.0;
    size_t start = 0; // a new sound has nothing of the old one before it
    for (size_t i = 0; i + 1 < y.size(); ++i)
    {
        const double y1 = i >= start + 1 ? y[i - 1] : 0.0, y2 = i >= start + 2 ? y[i - 2] : 0.0;
        if (std::abs(y[i] - (2.0 * std::cos(w) * d * y1 - d * d * y2)) <= 4e-3)
            continue;
        const double c = std::clamp(double(y[i + 1]) / y[i] / d / 2.0, -1.0, 1.0);
        const double hz = std::acos(c) * rate / (2.0 * juce::MathConstants<double>::pi);
        double best = pitches[0];
        for (const double p : pitches)
            if (std::abs(p - hz) < std::abs(best - hz))
                best = p;
        w = 2.0 * juce::MathConstants<double>::pi * best / rate;
        start = i;
        found.push_back({ int64_t(i), best });
    }
    return found;
}

struct Case
{
    const char* name;
    std::vector<int> blocks;
    int subdivision;          // mtSub
    int stoppedBeforeSamples; // how long the host stands before it plays; the metronome counts freely
    // Where the host is at the start of each playing block, given the block's length in beats.
    std::function<double(int, double)> ppqOfPlayingBlock;
    bool rounded = false; // the host tells its position in 1920ths of a beat, as Ardour does
};
} // namespace

TEST(MetronomeHostTransport, EveryBeatTheHostPlaysIsClickedOnceOnItsSample)
{
    // A loop a little longer than a bar: the wrap returns to the step the count played last.
    const auto looped = [](double start, double length) {
        return [=](int i, double blockBeats) { return start + std::fmod(i * blockBeats, length); };
    };
    const auto straight = [](int i, double blockBeats) { return i * blockBeats; };
    const Case cases[] = {
        // The free count is inside its first step when the host starts on its first beat.
        { "start from a stop", { 96, 480 }, 0, 1000, straight },
        // Just after beat 10 (the third of its bar) back to beat 2 (the third of the first bar).
        { "locate back onto a beat",
          { 96, 480 },
          0,
          0,
          [](int i, double blockBeats) {
              const int jump = int(10.2 / blockBeats);
              return i < jump ? i * blockBeats : 2.0 + (i - jump) * blockBeats;
          } },
        { "loop of 4.1 beats", { 96, 480 }, 0, 0, looped(0.0, 4.1) },
        // With eighths the wrap lands on the off-beat subdivision the count ticked last.
        { "loop from an off-beat, eighths", { 96, 480 }, 1, 0, looped(0.5, 4.1) },
        // Rounded, a block can start up to 6 samples before or after where the count stands,
        // on a beat the count has just played: that is no jump, and no second click.
        { "a host that rounds its position", { 64, 256 }, 0, 0, straight, true },
        // Landing inside a step that holds a click (a tenth of a beat past beat 1, past beat 3,
        // past the bar): the step's start is gone, so its click is not played late; the count
        // sounds again from the next beat.
        { "start from a stop between beats",
          { 96, 480 },
          0,
          1000,
          [](int i, double blockBeats) { return 1.1 + i * blockBeats; } },
        { "locate between beats",
          { 96, 480 },
          0,
          0,
          [](int i, double blockBeats) {
              const int jump = int(10.2 / blockBeats);
              return i < jump ? i * blockBeats : 3.1 + (i - jump) * blockBeats;
          } },
        { "loop from between beats, eighths", { 96, 480 }, 1, 0, looped(0.1, 4.3) },
    };
    for (const auto& c : cases)
        for (const int block : c.blocks)
        {
            SCOPED_TRACE(::testing::Message() << c.name << ", blocks of " << block);
            const double blockBeats = block / beatSamples;
            const int stoppedBlocks = c.stoppedBeforeSamples > 0 ? c.stoppedBeforeSamples / block + 1 : 0;
            const int64_t tolerance = c.rounded ? 7 : 1;
            auto p = test::makeDryPrepared(rate, block);
            HostHead head;
            p->setPlayHead(&head);
            test::setPlain(*p, "mtOn", 1.0f);
            test::setPlain(*p, "mtGroove", 0.0f); // "Click 4/4"
            test::setPlain(*p, "mtSub", float(c.subdivision));
            test::setPlain(*p, "mtVol", 0.0f);
            test::pumpMessages();

            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            std::vector<float> out;
            std::vector<Sound> wanted;
            const int playingBlocks = int(10.0 * rate) / block;
            head.info.setBpm(bpm);
            for (int i = 0; i < stoppedBlocks + playingBlocks; ++i)
            {
                const bool playing = i >= stoppedBlocks;
                const double ppq = playing ? c.ppqOfPlayingBlock(i - stoppedBlocks, blockBeats) : 0.0;
                head.info.setIsPlaying(playing);
                head.info.setPpqPosition(c.rounded ? std::round(ppq * 1920.0) / 1920.0 : ppq);
                head.info.setTimeInSamples(int64_t(std::llround(ppq * beatSamples)));
                buffer.clear();
                p->processBlock(buffer, midi);
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
                if (!playing)
                    continue;
                // The host's grid over this block: a beat or subdivision at position q sounds
                // at the first sample at or after it.
                const double per = c.subdivision == 1 ? 0.5 : 1.0;
                for (double q = std::ceil(ppq / per - 1e-9) * per; q < ppq + blockBeats - 1e-9; q += per)
                {
                    const double beat = std::floor(q + 1e-9);
                    const double hz = q - beat > 0.25 ? 1150.0 : (std::fmod(beat, 4.0) == 0.0 ? 2500.0 : 1600.0);
                    wanted.push_back({ int64_t(i) * block + int64_t(std::ceil((q - ppq) * beatSamples - 1e-7)), hz });
                }
            }
            p->setPlayHead(nullptr);

            std::vector<Sound> heard;
            for (const auto& s : sounds(out))
                if (s.at >= int64_t(stoppedBlocks) * block)
                    heard.push_back(s);
            size_t h = 0;
            for (const auto& want : wanted)
            {
                while (h < heard.size() && heard[h].at < want.at - tolerance)
                {
                    ADD_FAILURE() << "a sound at sample " << heard[h].at << " where the host has no beat";
                    ++h;
                }
                if (h < heard.size() && heard[h].at <= want.at + tolerance)
                {
                    EXPECT_EQ(heard[h].hz, want.hz) << "at sample " << want.at;
                    ++h;
                }
                else
                    ADD_FAILURE() << "no " << want.hz << " Hz sound for the host's beat at sample " << want.at;
            }
            // A rounded host may sound the beat just past the end a few samples early.
            const int64_t end = int64_t(out.size()) - tolerance;
            for (; h < heard.size(); ++h)
                if (heard[h].at < end)
                    ADD_FAILURE() << "a sound at sample " << heard[h].at << " after the host's last beat";
        }
}

// At 40, 60 and 300 BPM every beat falls on a sample, from the first bar or from a start at
// beat 2.37: the click starts on that very sample, never on the next.
TEST(MetronomeHostTransport, ABeatOnASampleIsClickedOnThatSample)
{
    for (const double tempo : { 40.0, 60.0, 300.0 })
        for (const int block : { 100, 512 })
            for (const double start : { 0.0, 2.37 })
            {
                SCOPED_TRACE(::testing::Message() << tempo << " BPM, blocks of " << block << ", from beat " << start);
                auto p = test::makeDryPrepared(rate, block);
                HostHead head;
                p->setPlayHead(&head);
                test::setPlain(*p, "mtOn", 1.0f);
                test::setPlain(*p, "mtVol", 0.0f);
                test::pumpMessages();

                const double perBeat = rate * 60.0 / tempo;
                const int blocks = int(8.0 * rate) / block;
                juce::AudioBuffer<float> buffer(2, block);
                juce::MidiBuffer midi;
                std::vector<float> out;
                head.info.setBpm(tempo);
                head.info.setIsPlaying(true);
                for (int i = 0; i < blocks; ++i)
                {
                    head.info.setTimeInSamples(int64_t(i) * block);
                    head.info.setPpqPosition(start + double(i) * block / perBeat);
                    buffer.clear();
                    p->processBlock(buffer, midi);
                    out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
                }
                p->setPlayHead(nullptr);

                std::vector<int64_t> wanted;
                for (double beat = std::ceil(start);; beat += 1.0)
                {
                    const auto at = int64_t(std::llround((beat - start) * perBeat));
                    if (at >= int64_t(out.size()) - 1)
                        break;
                    wanted.push_back(at);
                }
                std::vector<int64_t> heard;
                for (const auto& s : sounds(out))
                    heard.push_back(s.at);
                EXPECT_EQ(heard, wanted);
            }
}
