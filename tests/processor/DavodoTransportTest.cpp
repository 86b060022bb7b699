// The host's transport resets what belongs to the timeline (delay and reverb tails of the old
// position). The synth follows the live guitar, not the timeline: a note the player holds while
// the host starts or loops keeps sounding.
#include "ProcessorTestSupport.h"
#include "tests/dsp/synth/SynthTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct HostHead final : juce::AudioPlayHead
{
    juce::AudioPlayHead::PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

enum class Host
{
    stopped,     // never plays
    startsAt0_6, // starts playing 0.6 s after the pluck's start
    loopsAt1_0   // plays from the start and jumps back to 0 at 1.0 s
};

// The synth alone (ENGINE TEST, full blend, after the cabinet) following an A3 plucked at 0.1 s
// that rings on, with the host's transport as given. The left output.
std::vector<float> playUnderHost(Host host)
{
    auto p = test::makePrepared(rate, block);
    test::setPlain(*p, "auOn", 1.0f);
    test::setPlain(*p, "auPre", 0.0f);
    test::setPlain(*p, "auLevel", 100.0f);
    test::setPlain(*p, "auVoice", 0.0f);
    test::pumpMessages();
    HostHead head;
    head.info.setBpm(120.0);
    p->setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    test::PluckedString string;
    std::vector<float> out;
    int64_t position = 0;
    for (int b = 0; b < int(1.8 * rate) / block; ++b)
    {
        const double t = double(b * block) / rate;
        const bool playing = host == Host::loopsAt1_0 || (host == Host::startsAt0_6 && t >= 0.6);
        if (host == Host::loopsAt1_0 && t >= 1.0 && t < 1.0 + double(block) / rate)
            position = 0;
        head.info.setIsPlaying(playing);
        head.info.setTimeInSamples(position);
        head.info.setPpqPosition(double(position) / rate * 2.0);
        for (int i = 0; i < block; ++i)
        {
            if (b * block + i == int(0.1 * rate))
                string.pluck(57);
            const float x = string.frequency > 0.0 ? string.next() : 0.0f;
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p->processBlock(buffer, midi);
        if (playing)
            position += block;
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    p->setPlayHead(nullptr);
    return out;
}

double rmsDb(const std::vector<float>& x, double from, double to)
{
    double sum = 0.0;
    const auto a = size_t(from * rate), b = size_t(to * rate);
    for (size_t i = a; i < b; ++i)
        sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / double(b - a) + 1e-30);
}
} // namespace

TEST(DavodoTransport, ANoteHeldWhileTheHostStartsOrLoopsKeepsSounding)
{
    const auto still = playUnderHost(Host::stopped);
    ASSERT_GT(rmsDb(still, 0.4, 0.6), -30.0) << "the synth plays the note";
    for (const auto host : { Host::startsAt0_6, Host::loopsAt1_0 })
    {
        const auto out = playUnderHost(host);
        // Every 20 ms to the end, from the moment the host starts, or from the end of the fade
        // cycle that a jump makes, the synth stays near its level without a host (the delay and reverb
        // tails of the old position are cleared and build up again).
        for (double t = host == Host::startsAt0_6 ? 0.6 : 1.2; t < 1.75; t += 0.02)
            ASSERT_NEAR(rmsDb(out, t, t + 0.02), rmsDb(still, t, t + 0.02), 4.0)
                << (host == Host::startsAt0_6 ? "the host starts" : "the host loops") << ", at " << t << " s";
    }
}
