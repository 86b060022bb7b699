// Changing the synth patch while a note rings: the new patch takes up what the guitar plays, and
// nothing that an earlier patch held comes back when the player returns to it.
#include "ProcessorTestSupport.h"
#include "tests/dsp/synth/SynthTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int soloViolin = 13;

struct Change
{
    double at;
    int voice;
};

// The synth alone (full blend, after the cabinet), starting on patch `first`, following an A3
// plucked at 0.1 s whose string is stopped dead at `stopAt`, with the patch changes made at their
// times. The left output.
std::vector<float> playWithChanges(int first, double stopAt, const std::vector<Change>& changes, double seconds)
{
    auto p = test::makePrepared(rate, block);
    test::setPlain(*p, "auOn", 1.0f);
    test::setPlain(*p, "auPre", 0.0f);
    test::setPlain(*p, "auLevel", 100.0f);
    test::setPlain(*p, "auVoice", float(first));
    test::pumpMessages();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    test::PluckedString string;
    std::vector<float> out;
    size_t next = 0;
    for (int b = 0; b < int(seconds * rate) / block; ++b)
    {
        const double t = double(b * block) / rate;
        while (next < changes.size() && changes[next].at <= t)
            test::setPlain(*p, "auVoice", float(changes[next++].voice));
        for (int i = 0; i < block; ++i)
        {
            const int n = b * block + i;
            if (n == int(0.1 * rate))
                string.pluck(57);
            if (n == int(stopAt * rate))
                string.frequency = 0.0;
            const float x = string.frequency > 0.0 ? string.next() : 0.0f;
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p->processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}

float peakDb(const std::vector<float>& x, double from, double to)
{
    float m = 0.0f;
    for (size_t i = size_t(from * rate); i < std::min(x.size(), size_t(to * rate)); ++i)
        m = std::max(m, std::abs(x[i]));
    return 20.0f * std::log10(m + 1e-30f);
}
} // namespace

// The violin and the synth voices are two branches of the engine, and the one that does not play
// stands still. A note held when the player went over to the other branch died while it was
// away; returning long after the guitar fell silent, the player must hear silence, not the
// voices, grains or formants of that note.
TEST(DavodoPatchChange, ANoteLeftForTheOtherBranchDoesNotSoundAgain)
{
    struct Case
    {
        const char* what;
        int first, other;
    };
    for (const Case c :
         { Case { "ENGINE TEST's voices", 0, soloViolin }, Case { "GRANULAR's grains", 3, soloViolin },
           Case { "VOICE OF GOD's layers", 12, soloViolin }, Case { "the violin, via ENGINE TEST", soloViolin, 0 } })
    {
        const auto out = playWithChanges(c.first, 3.0, { { 0.6, c.other }, { 6.0, c.first } }, 7.5);
        ASSERT_GT(peakDb(out, 0.2, 0.6), -30.0f) << c.what << ": the note sounds before the change";
        ASSERT_LT(peakDb(out, 5.5, 6.0), -120.0f) << c.what << ": the other patch has fallen silent";
        EXPECT_LT(peakDb(out, 6.0, 7.5), -120.0f) << c.what << " came back after returning to its patch";
    }
}

// Going over to the other branch while the note rings, the new patch plays that note.
TEST(DavodoPatchChange, TheOtherBranchTakesUpTheHeldNote)
{
    for (const auto& [first, other] : { std::pair { 0, soloViolin }, std::pair { soloViolin, 0 } })
    {
        const auto out = playWithChanges(first, 10.0, { { 0.6, other } }, 1.4);
        EXPECT_GT(peakDb(out, 0.9, 1.4), -30.0f) << "patch " << first << " to " << other;
    }
}
