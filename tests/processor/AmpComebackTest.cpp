// An amp the player leaves while a chord rings, and comes back to after the guitar has gone
// quiet, must come back quiet: its captures may not play the chord they heard last once more.
#include "ProcessorTestSupport.h"
#include "support/AmpCaptureFiles.h"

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

enum class Needs
{
    builtIn,
    rovavurad,
    capture
};

struct Comeback
{
    const char* what;
    Needs needs;
    std::function<void(VirnProcessor&)> start, leave, comeBack;
};

std::unique_ptr<VirnProcessor> preparedForComeback(Needs needs)
{
    auto p = makePrepared(rate, block);
    if (needs == Needs::capture)
    {
        juce::String error, result;
        p->ampSlot.loadCapture(error, realTestCapture());
        p->captures().onAmpCaptureLoaded(result, realTestCapture(), error, true);
        EXPECT_TRUE(result.isEmpty()) << result;
    }
    if (needs == Needs::rovavurad)
    {
        p->rovavurad().startRovavuradLoad();
        const auto until = juce::Time::getMillisecondCounter() + rovavuradLoadTimeoutMs();
        while (probe(*p).rovavuradLoadState().load() != RovavuradLoader::LoadState::done
               && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep(5);
    }
    // Nothing after the amp that rings on by itself: what comes out of the silence is the amp's.
    for (const char* id : { "gateOn", "tlOn", "slOn" })
        setPlain(*p, id, 0.0f);
    setPlain(*p, "ampGain", 8.0f);
    return p;
}
} // namespace

TEST(AmpComeback, AnAmpLeftWhileAChordRangComesBackQuiet)
{
    const bool rovavuradEmbedded = rovavuradModelsEmbedded(3) && rovavuradModelsEmbedded(0);
    const auto blast = [](VirnProcessor& p) {
        setPlain(p, "ampModel", 2.0f);
        setPlain(p, "anOn", 1.0f);
        setPlain(p, "anChannel", 2.0f);
        setPlain(p, "anVoicing", 0.0f);
    };
    const auto amp = [](float model) { return [model](VirnProcessor& p) { setPlain(p, "ampModel", model); }; };
    const auto plain = [](const char* id, float value) {
        return [id, value](VirnProcessor& p) { setPlain(p, id, value); };
    };
    const Comeback cases[] = {
        { "ROVAVURAD BLAST 1, CLEAN 1, BLAST 1", Needs::rovavurad, blast, plain("anChannel", 0.0f),
          plain("anChannel", 2.0f) },
        { "ROVAVURAD, ZOZEROZOVO, ROVAVURAD", Needs::rovavurad, blast, plain("anOn", 0.0f), plain("anOn", 1.0f) },
        { "ROVAVURAD off and on", Needs::rovavurad, blast, plain("ampOn", 0.0f), plain("ampOn", 1.0f) },
        { "ZOZEROZOVO, DOVUDO, ZOZEROZOVO", Needs::builtIn, amp(2.0f), amp(0.0f), amp(2.0f) },
        { "VIRIVU BX, DAZU, VIRIVU BX", Needs::builtIn,
          [](VirnProcessor& p) {
              setPlain(p, "ampModel", 4.0f);
              setPlain(p, "qbChannel", 1.0f);
          },
          amp(1.0f), amp(4.0f) },
        { "ZOZEROZOVO off and on", Needs::builtIn, amp(2.0f), plain("ampOn", 0.0f), plain("ampOn", 1.0f) },
        { "CAPTURE, ZOZEROZOVO, CAPTURE", Needs::capture, amp(3.0f), amp(2.0f), amp(3.0f) },
    };

    // The chord rings for 1.5 s; the amp is left at 1 s, come back to at 2.5 s in silence.
    auto input = strummedChord(1.5);
    input.resize(size_t(4.0 * rate), 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if ((c.needs == Needs::rovavurad && !rovavuradEmbedded)
            || (c.needs == Needs::capture && !realTestCapture().existsAsFile()))
            continue;
        auto p = preparedForComeback(c.needs);
        c.start(*p);
        const auto out = playWithSwitches(*p, input, rate, block,
                                          { { 1.0, [&] { c.leave(*p); } }, { 2.5, [&] { c.comeBack(*p); } } });
        const auto peakBetween = [&out](double from, double to) { return peakDbBetween(out, rate, from, to); };
        if (c.needs == Needs::rovavurad)
        {
            ASSERT_GE(p->ampStage->rovavuradInForce(), 0);
        }
        // The amp played the chord, the chain fell silent with the guitar, and stays silent
        // when the amp comes back.
        EXPECT_GT(peakBetween(0.2, 1.0), -20.0f);
        EXPECT_LT(peakBetween(2.0, 2.5), -100.0f);
        EXPECT_LT(peakBetween(2.5, 4.0), -100.0f);
    }
}
