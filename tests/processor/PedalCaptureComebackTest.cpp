// A capture pedal the player leaves while a chord rings (switched off, or the second rig it
// plays in switched off) and brings back after the guitar has gone quiet must come back quiet:
// neither its capture nor the dual mix may play the chord they heard last once more.
#include "ProcessorTestSupport.h"
#include "support/AmpCaptureFiles.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace virn;
using namespace virn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// The chord at DI level, peaks near -6 dBFS.
std::vector<float> strummedChord(double seconds) { return test::strummedChord(rate, seconds, 0.12); }

struct Comeback
{
    const char* what;
    bool onChainB;
    std::function<void(VirnProcessor&)> leave, comeBack;
};
} // namespace

TEST(PedalCaptureComeback, APedalLeftWhileAChordRangComesBackQuiet)
{
    if (!realTestCapture().existsAsFile())
        GTEST_SKIP() << "no test capture";
    const auto plain = [](const char* id, float value) {
        return [id, value](VirnProcessor& p) { setPlain(p, id, value); };
    };
    const auto chainB = [](const char* id, float value) {
        return [id, value](VirnProcessor& p) { setPlain(*p.getChainB(), id, value); };
    };
    const Comeback cases[] = {
        { "pedal off and on", false, plain("pcap1On", 0.0f), plain("pcap1On", 1.0f) },
        { "chain B's pedal off and on", true, chainB("pcap1On", 0.0f), chainB("pcap1On", 1.0f) },
        { "dual rig off and on", true, plain("dualOn", 0.0f), plain("dualOn", 1.0f) },
    };

    // The chord rings for 2 s; the pedal is left at 1 s (chain B stops being run some time
    // after the dual rig is switched off, the chord still ringing), brought back at 2.5 s in
    // silence.
    auto input = strummedChord(2.0);
    input.resize(size_t(4.0 * rate), 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makePrepared(rate, block);
        auto& rig = c.onChainB ? *p->getChainB() : *p;
        ASSERT_TRUE(rig.captures().loadPedalCapture(0, realTestCapture()).isEmpty());
        // Nothing after the board that rings on by itself: what comes out of the silence is the pedal's.
        for (auto* chain : { p.get(), p->getChainB() })
        {
            for (const char* id : { "gateOn", "tlOn", "slOn" })
                setPlain(*chain, id, 0.0f);
            setPlain(*chain, "ampModel", 2.0f);
            setPlain(*chain, "ampGain", 8.0f);
        }
        setPlain(rig, "pcap1On", 1.0f);
        setPlain(rig, "pcap1In", 1.0f);
        if (c.onChainB)
            setPlain(*p, "dualOn", 1.0f);

        long allocations = 0;
        const auto out = playWithSwitches(*p, input, rate, block,
                                          { { 1.0, [&] { c.leave(*p); } }, { 2.5, [&] { c.comeBack(*p); } } },
                                          [&](const std::function<void()>& process) {
                                              const long before = countedAllocations.load();
                                              CountAllocations counting;
                                              process();
                                              allocations += countedAllocations.load() - before;
                                          });
        // The pedal played the chord, the chain fell silent with the guitar, and stays silent
        // when the pedal comes back.
        EXPECT_GT(peakDbBetween(out, rate, 0.2, 1.0), -20.0f);
        EXPECT_LT(peakDbBetween(out, rate, 2.3, 2.5), -120.0f);
        EXPECT_LT(peakDbBetween(out, rate, 2.5, 4.0), -120.0f);
        // Letting the captures come to rest takes nothing from the heap on the audio thread.
        EXPECT_EQ(allocations, 0);
    }
}
