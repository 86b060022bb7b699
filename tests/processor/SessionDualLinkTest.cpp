// The dual-rig link and chain A's guard timer on a real processor pair: relative amp-knob
// and mixer moves, absolute pedal copies, the pedal mirror, the ROVAVURAD start and the
// CPU guard.
#include "ProcessorProbe.h"
#include "processor/VirnProcessor.h"
#include "rig/DualRigLink.h"

#include <gtest/gtest.h>

using namespace virn;

namespace
{

float plain(VirnProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter(id);
    return param == nullptr ? -999.0f : param->convertFrom0to1(param->getValue());
}

void set(VirnProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// A page drag: begin, the value moves, end.
void drag(VirnProcessor& p, const char* id, float to, bool fromChainB = false)
{
    auto& chain = fromChainB ? *p.getChainB() : p;
    p.midi().applyDualLink(id, LinkPhase::gestureStart, fromChainB);
    set(chain, id, to);
    p.midi().applyDualLink(id, LinkPhase::valueChanged, fromChainB);
    p.midi().applyDualLink(id, LinkPhase::gestureEnd, fromChainB);
}

} // namespace

TEST(SessionDualLink, ParameterFamilies)
{
    for (auto* id : { "hzOn", "ncThresh", "puComp", "quMix", "orRate", "cpOn", "ecMix", "mgOn", "pcap3On", "fxLoopOn" })
        EXPECT_TRUE(isPedalParamId(id)) << id;
    for (auto* id : { "ampGain", "slOn", "eqOn", "tlMix", "Hz" })
        EXPECT_FALSE(isPedalParamId(id)) << id;
    EXPECT_TRUE(isAmpKnobParamId("ampPresence"));
    EXPECT_FALSE(isAmpKnobParamId("ampBright"));
    EXPECT_FALSE(isAmpKnobParamId("ampgain"));
}

TEST(SessionDualLink, AmpKnobsMoveByTheSameAmount)
{
    VirnProcessor a;
    auto& b = *a.getChainB();
    set(a, "dualLink", 1.0f);
    set(a, "ampGain", 4.0f);
    set(b, "ampGain", 7.5f);
    drag(a, "ampGain", 6.0f);
    const float top = a.parameters.getParameter("ampGain")->getNormalisableRange().end;
    EXPECT_NEAR(plain(b, "ampGain"), std::min(9.5f, top), 1e-3f);
    EXPECT_FALSE(test::probe(a).linkGestureActive()) << "the release closes the gesture";

    set(a, "aLevel", 0.0f);
    set(a, "bLevel", -2.0f);
    drag(a, "aLevel", -3.0f);
    EXPECT_NEAR(plain(a, "bLevel"), -5.0f, 1e-3f);
    const float bLevelBefore = plain(b, "bLevel");
    drag(a, "aLevel", -6.0f, true);
    EXPECT_NEAR(plain(a, "bLevel"), -5.0f, 1e-3f) << "chain B's mixer controls move nothing";
    EXPECT_NEAR(plain(b, "bLevel"), bLevelBefore, 1e-3f);

    set(a, "dualLink", 0.0f);
    drag(a, "ampGain", 2.0f);
    EXPECT_NEAR(plain(b, "ampGain"), std::min(9.5f, top), 1e-3f) << "unlinked, nothing follows";
}

TEST(SessionDualLink, PedalEditsCopyBothWays)
{
    VirnProcessor a;
    auto& b = *a.getChainB();
    set(a, "dualLink", 1.0f);
    set(a, "hzOn", 0.0f);
    set(b, "hzOn", 1.0f);
    a.midi().applyDualLink("hzOn", LinkPhase::valueChanged, true); // a click on chain B's pedal switch
    EXPECT_FLOAT_EQ(plain(a, "hzOn"), 1.0f);

    set(a, "dualLink", 0.0f);
    set(b, "hzOn", 0.0f);
    a.midi().applyDualLink("hzOn", LinkPhase::valueChanged, true);
    EXPECT_FLOAT_EQ(plain(a, "hzOn"), 1.0f) << "unlinked";
}

TEST(SessionGuardTimer, PedalMirrorFollowsChainA)
{
    VirnProcessor a;
    auto& b = *a.getChainB();
    set(a, "dualLink", 0.0f);
    set(a, "hzOn", 1.0f);
    set(b, "hzOn", 0.0f);
    a.timerCallback();
    EXPECT_FLOAT_EQ(plain(b, "hzOn"), 0.0f) << "unlinked, the mirror changes nothing";
    EXPECT_EQ(test::probe(a).pedalLinkSignature(), 0u);

    set(a, "dualLink", 1.0f);
    a.timerCallback();
    EXPECT_FLOAT_EQ(plain(b, "hzOn"), 1.0f) << "relinking mirrors the pedal board at the next tick";

    set(a, "hzOn", 0.0f); // host automation, no page involved
    a.timerCallback();
    EXPECT_FLOAT_EQ(plain(b, "hzOn"), 0.0f);

    set(b, "hzOn", 1.0f); // chain B automated on its own
    a.timerCallback();
    EXPECT_FLOAT_EQ(plain(b, "hzOn"), 1.0f) << "kept until chain A's board changes";

    test::probe(b).pedalCapturePath(2) = "/somewhere/fuzz.nam";
    test::probe(a).pedalCapturePath(2) = "/x/a.nam";
    a.timerCallback();
    test::probe(a).pedalCapturePath(2).clear();
    a.timerCallback();
    EXPECT_TRUE(b.captures().pedalCapturePath(2).isEmpty()) << "an emptied chain A slot empties chain B's";
}

TEST(SessionGuardTimer, StartsTheRovavuradLoadOnceWhenSwitchedOn)
{
    VirnProcessor a;
    set(a, "anOn", 0.0f);
    a.timerCallback();
    EXPECT_EQ(test::probe(a).rovavuradLoadState().load(), RovavuradLoader::LoadState::idle);
    set(a, "anOn", 1.0f);
    a.timerCallback();
    EXPECT_NE(test::probe(a).rovavuradLoadState().load(), RovavuradLoader::LoadState::idle);
    EXPECT_EQ(test::probe(*a.getChainB()).rovavuradLoadState().load(), RovavuradLoader::LoadState::idle)
        << "chain B never loads";
}

TEST(SessionGuardTimer, CpuGuardSwitchesToLiteWhenTheLoadStaysHigh)
{
    VirnProcessor a;
    set(a, "dualOn", 1.0f);
    a.blockStats.cpuLoad.store(0.95f);
    for (int tick = 0; tick < 29; ++tick)
        a.timerCallback();
    EXPECT_FALSE(test::probe(a).cpuGuardFired()) << "a short peak does not fire it";
    a.blockStats.cpuLoad.store(0.5f);
    a.timerCallback();
    a.blockStats.cpuLoad.store(0.95f);
    for (int tick = 0; tick < 29; ++tick)
        a.timerCallback();
    EXPECT_FALSE(test::probe(a).cpuGuardFired()) << "the count starts again after a low tick";
    a.timerCallback();
    EXPECT_TRUE(test::probe(a).cpuGuardFired());
    EXPECT_TRUE(test::probe(*a.getChainB()).forceLite().load());
    EXPECT_FALSE(test::probe(a).forceLite().load()) << "chain A keeps its quality";
    const auto events = a.getEvents().joinIntoString("\n");
    EXPECT_TRUE(events.contains("CPU guard: dual mode switched to A2 LITE to stay glitch-free")) << events;
    const int lines = a.getEvents().size();
    for (int tick = 0; tick < 40; ++tick)
        a.timerCallback();
    EXPECT_EQ(a.getEvents().size(), lines) << "fires once in the processor's life";
}

// The single rig is never switched down: a long overload leaves both chains' quality alone
// until the dual rig is switched on.
TEST(SessionGuardTimer, CpuGuardLeavesTheSingleRigAlone)
{
    VirnProcessor a;
    set(a, "dualOn", 0.0f);
    a.blockStats.cpuLoad.store(0.95f);
    for (int tick = 0; tick < 60; ++tick)
        a.timerCallback();
    EXPECT_FALSE(test::probe(a).cpuGuardFired());
    EXPECT_FALSE(test::probe(a).forceLite().load());
    EXPECT_FALSE(test::probe(*a.getChainB()).forceLite().load());
    EXPECT_FALSE(a.getEvents().joinIntoString("\n").contains("CPU guard"));
    set(a, "dualOn", 1.0f);
    a.timerCallback();
    EXPECT_TRUE(test::probe(a).cpuGuardFired());
    EXPECT_TRUE(test::probe(*a.getChainB()).forceLite().load());
}

// An overload that has passed is no reason to give up quality later: a heavy single rig that
// was lightened, then the dual rig switched on with the machine quiet, keeps chain B's quality.
TEST(SessionGuardTimer, CpuGuardActsOnlyOnALoadThatStillLasts)
{
    VirnProcessor a;
    set(a, "dualOn", 0.0f);
    a.blockStats.cpuLoad.store(0.95f);
    for (int tick = 0; tick < 60; ++tick)
        a.timerCallback();
    a.blockStats.cpuLoad.store(0.3f);
    a.timerCallback();
    set(a, "dualOn", 1.0f);
    for (int tick = 0; tick < 60; ++tick)
        a.timerCallback();
    EXPECT_FALSE(test::probe(a).cpuGuardFired()) << "the load fell before the dual rig came on";
    EXPECT_FALSE(test::probe(*a.getChainB()).forceLite().load());
}

// A host's offline render (an export) may run slower than real time: nothing can glitch there,
// and the render must sound as the rig is set however fast the machine is.
TEST(SessionGuardTimer, CpuGuardNeverActsInAnOfflineRender)
{
    VirnProcessor a;
    set(a, "dualOn", 1.0f);
    a.setNonRealtime(true);
    a.blockStats.cpuLoad.store(1.5f); // blocks taking one and a half times their real time
    for (int tick = 0; tick < 90; ++tick)
        a.timerCallback();
    EXPECT_FALSE(test::probe(a).cpuGuardFired());
    EXPECT_FALSE(test::probe(*a.getChainB()).forceLite().load());

    a.setNonRealtime(false); // played live again at the same load, the guard counts from there
    for (int tick = 0; tick < 29; ++tick)
        a.timerCallback();
    EXPECT_FALSE(test::probe(a).cpuGuardFired());
    a.timerCallback();
    EXPECT_TRUE(test::probe(a).cpuGuardFired());
}
