// A stage the player switches off while a chord rings, and on again after the guitar has gone
// quiet, must come back quiet: what it held when it stopped may not sound again.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace virn;
using namespace virn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// An open E chord strummed at DI level, peaks at -12 dBFS, ringing for `seconds`.
std::vector<float> strummedChord(double seconds)
{
    auto x = test::strummedChord(rate, seconds, 1.0);
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max(peak, std::abs(v));
    for (float& v : x)
        v *= 0.2512f / peak;
    return x;
}

using Settings = std::vector<std::pair<const char*, float>>;

struct Comeback
{
    const char* what;
    Settings start, startB; // chain A's and chain B's settings to play the chord with
    const char* id;         // the switch turned off and on again
    float on = 1.0f;        // its value when on
    float off = 0.0f;       // its value when off
};

} // namespace

TEST(StageComeback, AStageSwitchedOffWhileAChordRangComesBackQuiet)
{
    const Comeback cases[] = {
        { "cab off and on", {}, {}, "cabOn" },
        { "mic 1 off and on", {}, {}, "mic1On" },
        { "mic 2 off and on", {}, {}, "mic2On" },
        { "cab stereo off and on", {}, {}, "cabStereo" },
        { "cab B off and on", { { "cabBOn", 1.0f } }, {}, "cabBOn" },
        { "graphic EQ off and on", { { "eq1", 12.0f }, { "eq2", 12.0f }, { "eqHpf", 3.0f } }, {}, "eqOn" },
        { "dual rig off and on", { { "dualOn", 1.0f } }, {}, "dualOn" },
        { "BINARY doubler off and on", {}, {}, "dbOn" },
        { "KEYS mode off and on, through its rotary speaker", { { "rtOn", 1.0f } }, {}, "keysOn" },
        { "FX loop off and on, VIRIVU in it", { { "quOn", 1.0f } }, {}, "fxLoop" },
        { "FX loop off and on, CRESCENT in it", { { "ecOn", 1.0f } }, {}, "fxLoop" },
        { "FX loop off and on, ORBIT in it", { { "orOn", 1.0f } }, {}, "fxLoop" },
        { "FX loop off and on, CEPHEID in it", { { "cpOn", 1.0f } }, {}, "fxLoop" },
        // The loop takes VIRIVU off the board, and gives it back after the guitar fell quiet.
        { "FX loop on and off, VIRIVU back on the board", { { "quOn", 1.0f } }, {}, "fxLoop", 0.0f, 1.0f },
        { "VIRIVU off and on", {}, {}, "quOn" },
        { "VIRIVU off and on in BASS MODE", { { "bassOn", 1.0f } }, {}, "quOn" },
        { "transpose -3 to 0 and back", {}, {}, "transpose", -3.0f },
        { "transpose -12 to 0 and back", {}, {}, "transpose", -12.0f },
        { "transpose +5 to 0 and back", {}, {}, "transpose", 5.0f },
        // KEYS mode stops the guitar chain where it is: what it held comes back with the guitar.
        { "GUITAR, KEYS, GUITAR", {}, {}, "keysOn", 0.0f, 1.0f },
        { "BASS, KEYS, BASS", { { "bassOn", 1.0f } }, {}, "keysOn", 0.0f, 1.0f },
        { "GUITAR, KEYS, GUITAR, dual rig", { { "dualOn", 1.0f } }, {}, "keysOn", 0.0f, 1.0f },
        { "GUITAR, KEYS, GUITAR, transposed -3", { { "transpose", -3.0f } }, {}, "keysOn", 0.0f, 1.0f },
        { "GUITAR, KEYS, GUITAR, PLASMA fuzz", { { "fzOn", 1.0f } }, {}, "keysOn", 0.0f, 1.0f },
        { "GUITAR, KEYS, GUITAR, DAVODO before the amp",
          { { "auOn", 1.0f }, { "auPre", 1.0f } },
          {},
          "keysOn",
          0.0f,
          1.0f },
        { "GUITAR, KEYS, GUITAR, SPINAR GUITAR", { { "ampOn", 0.0f }, { "sgOn", 1.0f } }, {}, "keysOn", 0.0f, 1.0f },
        { "GUITAR, KEYS, GUITAR, VIRIVU in the FX loop",
          { { "quOn", 1.0f }, { "fxLoop", 1.0f } },
          {},
          "keysOn",
          0.0f,
          1.0f },
        // Chain B without amp and cab: what is left is the mix's own low-band split.
        { "dual rig off and on, chain B plain",
          { { "dualOn", 1.0f } },
          { { "ampOn", 0.0f }, { "cabOn", 0.0f } },
          "dualOn" },
    };

    // The chord rings for 1.5 s; the stage is switched off at 1 s and on again at 3.5 s.
    auto input = strummedChord(1.5);
    input.resize(size_t(5.0 * rate), 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makePrepared(rate, block);
        // Nothing that rings on by itself, on either chain: what comes out of the silence is the
        // stage's.
        for (auto* chain : { p.get(), p->getChainB() })
            for (const char* id : { "gateOn", "tlOn", "slOn" })
                setPlain(*chain, id, 0.0f);
        for (const auto& [id, value] : c.start)
            setPlain(*p, id, value);
        for (const auto& [id, value] : c.startB)
            setPlain(*p->getChainB(), id, value);
        setPlain(*p, c.id, c.on);
        deliverAudioThreadWork(*p);
        playUntilOpen(*p, block);

        const auto out = playWithSwitches(
            *p, input, rate, block,
            { { 1.0, [&] { setPlain(*p, c.id, c.off); } }, { 3.5, [&] { setPlain(*p, c.id, c.on); } } });
        // The chord played, the chain fell silent with the guitar, and stays silent when the
        // stage comes back.
        EXPECT_GT(peakDbBetween(out, rate, 0.2, 1.0), -20.0f);
        EXPECT_LT(peakDbBetween(out, rate, 2.5, 3.4), -100.0f);
        EXPECT_LT(peakDbBetween(out, rate, 3.4, 5.0), -100.0f);
    }
}
