// The DAVODO synth's loudness against the guitar, as a host at any block size plays it.
#include "ProcessorTestSupport.h"
#include "tests/dsp/synth/SynthTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;

struct Played
{
    std::vector<float> left;
    float gainDb = 0.0f;
};

// The synth alone (full blend), in front of the amp or after the cabinet, following a phrase
// picked every half second from a freshly prepared processor, played at a host block size.
Played playPhrase(int block, bool pre, double seconds)
{
    auto p = test::makePrepared(rate, block);
    test::setPlain(*p, "auOn", 1.0f);
    test::setPlain(*p, "auPre", pre ? 1.0f : 0.0f);
    test::setPlain(*p, "auLevel", 100.0f);
    test::pumpMessages();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    test::PluckedString string;
    Played played;
    const int total = int(seconds * rate);
    played.left.reserve(size_t(total + block));
    for (int at = 0; at < total; at += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const int t = at + i;
            if (t % int(0.5 * rate) == int(0.05 * rate))
                string.pluck(45 + (t / int(0.5 * rate)) % 4 * 5);
            const float x = string.frequency > 0.0 ? string.next() : 0.0f;
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p->processBlock(buffer, midi);
        played.left.insert(played.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    auto& stage = test::probe(*p).davodoStage();
    played.gainDb = (pre ? stage.preMatcher : stage.matcher).gainDb;
    return played;
}

double rmsDb(const std::vector<float>& x, double from, double to)
{
    double sum = 0.0;
    const size_t a = size_t(from * rate), b = std::min(x.size(), size_t(to * rate));
    for (size_t i = a; i < b; ++i)
        sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / double(b - a) + 1e-30);
}
} // namespace

// The first block after prepare in which the synth sounds is a sliver of the first attack, the
// guitar at its loudest and the synth barely begun; it must not set the match, or a host at 32
// samples hears the synth several dB louder for seconds than one at 2048. From 5 to 7.5 s into
// the phrase the synth is as loud at every block size as at 32 samples, within a tenth of a dB.
TEST(DavodoLevelMatch, TheSynthIsAsLoudAtEveryBlockSize)
{
    for (const bool pre : { false, true })
    {
        const auto reference = playPhrase(32, pre, 7.5);
        const double level = rmsDb(reference.left, 5.0, 7.5);
        for (const int block : { 97, 512, 2048 })
        {
            const auto played = playPhrase(block, pre, 7.5);
            EXPECT_NEAR(rmsDb(played.left, 5.0, 7.5), level, 0.1) << "pre " << pre << " block " << block;
            EXPECT_NEAR(played.gainDb, reference.gainDb, 0.1f) << "pre " << pre << " block " << block;
        }
    }
}
