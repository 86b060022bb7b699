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
    int subdivision;                              // mtSub
    int stoppedBlocks;                            // blocks before the host plays; the metronome counts freely
    std::function<double(int)> ppqOfPlayingBlock; // the host's position at the start of each playing block
};
} // namespace

TEST(MetronomeHostTransport, EveryBeatTheHostPlaysIsClickedOnceOnItsSample)
{
    for (const int block : { 96, 480 })
    {
        const double blockBeats = block / beatSamples;
        // A loop a little longer than a bar: the wrap returns to the step the count played last.
        const auto looped = [blockBeats](double start, double length) {
            return [=](int i) {
                const double t = std::fmod(i * blockBeats, length);
                return start + t;
            };
        };
        const Case cases[] = {
            // The free count is inside its first step when the host starts on its first beat.
            { "start from a stop", 0, int(1000 / block) + 1, [blockBeats](int i) { return i * blockBeats; } },
            // Just after beat 10 (the third of its bar) back to beat 2 (the third of the first bar).
            { "locate back onto a beat", 0, 0,
              [blockBeats](int i) {
                  const int jump = int(10.2 / blockBeats);
                  return i < jump ? i * blockBeats : 2.0 + (i - jump) * blockBeats;
              } },
            { "loop of 4.1 beats", 0, 0, looped(0.0, 4.1) },
            // With eighths the wrap lands on the off-beat subdivision the count ticked last.
            { "loop from an off-beat, eighths", 1, 0, looped(0.5, 4.1) },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.name << ", blocks of " << block);
            auto p = std::make_unique<VirnProcessor>(false);
            for (const auto& [id, value] :
                 { std::pair<const char*, float> { "ampOn", 0.0f }, { "gateOn", 0.0f }, { "cabOn", 0.0f } })
                p->parameters.getRawParameterValue(id)->store(value);
            test::neutraliseRigTrims(*p);
            p->setPlayConfigDetails(2, 2, rate, block);
            p->prepareToPlay(rate, block);
            test::playUntilOpen(*p, block);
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
            for (int i = 0; i < c.stoppedBlocks + playingBlocks; ++i)
            {
                const bool playing = i >= c.stoppedBlocks;
                const double ppq = playing ? c.ppqOfPlayingBlock(i - c.stoppedBlocks) : 0.0;
                head.info.setIsPlaying(playing);
                head.info.setPpqPosition(ppq);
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
                if (s.at >= int64_t(c.stoppedBlocks) * block)
                    heard.push_back(s);
            size_t h = 0;
            for (const auto& want : wanted)
            {
                while (h < heard.size() && heard[h].at < want.at - 1)
                {
                    ADD_FAILURE() << "a sound at sample " << heard[h].at << " where the host has no beat";
                    ++h;
                }
                if (h < heard.size() && heard[h].at <= want.at + 1)
                {
                    EXPECT_EQ(heard[h].hz, want.hz) << "at sample " << want.at;
                    ++h;
                }
                else
                    ADD_FAILURE() << "no " << want.hz << " Hz sound for the host's beat at sample " << want.at;
            }
            for (; h < heard.size(); ++h)
                ADD_FAILURE() << "a sound at sample " << heard[h].at << " after the host's last beat";
        }
    }
}
