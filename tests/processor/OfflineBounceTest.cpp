// A host's bounce or export: the host sets the automation on its rendering thread and plays the
// next block at once, while its message thread runs beside it. Whatever reaches the sound through
// the message thread or a worker must land where it does in playback, however fast the machine
// renders: a bounce made flat out and one by a host slowed down inside its blocks (as a loaded
// machine is, or as playback is) give the same samples.
#include "ProcessorTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
const size_t changeAt = size_t(rate);
const size_t changesEnd = size_t(2.5 * rate);

std::vector<float> notes(int phrases)
{
    const auto phrase = test::harmonicNotePhrase(rate, 0.5, 1.5);
    std::vector<float> input;
    for (int k = 0; k < phrases; ++k)
        input.insert(input.end(), phrase.begin(), phrase.end());
    return input;
}

// The host's changes, made before the blocks from changeAt on (given the block's first sample).
using Change = std::function<void(VirnProcessor&, juce::MidiBuffer&, size_t)>;

std::vector<float> bounce(const std::vector<float>& input, bool slowHost, const Change& change)
{
    auto p = test::makePrepared(rate, block);
    p->setNonRealtime(true);
    test::setPlain(*p, "mic1Dist", 1.0f);
    auto settled = [&p] {
        return !p->cabSimA.hasToneWorkAtHand() && !p->cabSimB.hasToneWorkAtHand() && !p->isUpdatePending();
    };
    EXPECT_TRUE(test::pumpUntil(settled, 10000));
    test::playMonoInput(*p, std::vector<float>(size_t(rate / 2), 0.0f), block);
    EXPECT_TRUE(test::pumpUntil(settled, 10000));

    std::vector<float> out;
    std::atomic<bool> done { false };
    std::thread host([&] {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (size_t at = 0; at < input.size(); at += block)
        {
            midi.clear();
            if (at + block > changeAt)
                change(*p, midi, at);
            for (int i = 0; i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample(ch, i, at + size_t(i) < input.size() ? input[at + size_t(i)] : 0.0f);
            p->processBlock(buffer, midi);
            if (slowHost && at + block > changeAt && at < changesEnd)
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        done = true;
    });
    EXPECT_TRUE(test::pumpUntil([&done] { return done.load(); }, 120000));
    host.join();
    return out;
}

struct Comparison
{
    double worstDb = -400.0; // the difference against the slow bounce's signal, worst 0.1 s window
    double worstAt = 0.0;
    int silentWindowsFast = 0, silentWindowsSlow = 0; // 0.1 s windows 40 dB below the loudest
};

Comparison compare(const std::vector<float>& fast, const std::vector<float>& slow)
{
    Comparison c;
    const size_t window = size_t(rate / 10);
    std::vector<double> fastPower, slowPower;
    for (size_t at = 0; at + window <= std::min(fast.size(), slow.size()); at += window)
    {
        double f = 0.0, s = 0.0, d = 0.0;
        for (size_t i = at; i < at + window; ++i)
        {
            f += double(fast[i]) * fast[i];
            s += double(slow[i]) * slow[i];
            d += double(fast[i] - slow[i]) * (fast[i] - slow[i]);
        }
        fastPower.push_back(f);
        slowPower.push_back(s);
        const double db = 10.0 * std::log10((d + 1e-30) / (s + 1e-30));
        if (s > 1e-9 && db > c.worstDb)
        {
            c.worstDb = db;
            c.worstAt = double(at) / rate;
        }
    }
    const double loudest = std::max(*std::max_element(fastPower.begin(), fastPower.end()),
                                    *std::max_element(slowPower.begin(), slowPower.end()));
    for (size_t k = 0; k < fastPower.size(); ++k)
    {
        c.silentWindowsFast += fastPower[k] < loudest * 1e-4 ? 1 : 0;
        c.silentWindowsSlow += slowPower[k] < loudest * 1e-4 ? 1 : 0;
    }
    return c;
}

} // namespace

TEST(OfflineBounce, AMicMovedInABounceLandsAtTheSamePlaceAtAnySpeed)
{
    const auto input = notes(3);
    // Three moves: each alone may land at the same block by chance.
    const Change moveMic = [](VirnProcessor& p, juce::MidiBuffer&, size_t at) {
        auto* mic = p.parameters.getParameter("mic1Dist");
        for (const auto& [seconds, inches] : { std::pair { 1.0, 6.0f }, { 1.7, 3.0f }, { 2.4, 8.0f } })
            if (const auto when = size_t(seconds * rate); at <= when && when < at + block)
                mic->setValueNotifyingHost(mic->convertTo0to1(inches));
    };
    const auto fast = bounce(input, false, moveMic);
    const auto slow = bounce(input, true, moveMic);
    ASSERT_EQ(fast.size(), slow.size());
    const auto c = compare(fast, slow);
    EXPECT_EQ(c.silentWindowsSlow, 0);
    EXPECT_LT(c.worstDb, -90.0) << "the flat-out bounce differs from the slow one at " << c.worstAt << " s";
}
