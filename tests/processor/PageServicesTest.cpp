// The page services on the live processor: pedal-order edits, tap tempo, MIDI learn's indexes,
// the calibration state, the MIDI map's text and the rig snapshot key.
#include "RigRoadSupport.h"
#include "session/SessionMigration.h"

#include <gtest/gtest.h>

using namespace virn;
using namespace virn::test;

namespace
{

// A move to the front marks the rig as edited; repeating it, or setting the order the board
// already has, must leave that mark alone.
TEST(PageServices, CapturePedalMovesToTheFrontOnce)
{
    ScratchUser user;
    VirnProcessor p(false);
    // With no stored order, the move starts from the order the processor falls back on.
    p.parameters.state.removeProperty("pedalOrder", nullptr);
    p.parameters.state.setProperty("rigEdited", false, nullptr);
    p.captures().movePedalCaptureToFront(2);
    // The front is the place behind rs and fz: pc2 lands third and the other pedals keep their
    // order among themselves.
    EXPECT_EQ(p.parameters.state["pedalOrder"].toString(), "rs,fz,pc2,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc3");
    EXPECT_TRUE(bool(p.parameters.state["rigEdited"]));
    // Cleared by hand, so that a write by either of the next two calls would show.
    p.parameters.state.setProperty("rigEdited", false, nullptr);
    p.captures().movePedalCaptureToFront(2);
    p.setPedalOrder(p.rigs().getPedalOrder());
    EXPECT_FALSE(bool(p.parameters.state["rigEdited"])) << "the same order changes nothing";
}

// Each case taps at given milliseconds and reads the delay time. A tap that sets a time also turns
// tlSync off; a lone tap, or one that starts a new series, leaves both parameters as they were.
TEST(PageServices, TapTempoAveragesTheLastTaps)
{
    ScratchUser user;
    struct Case
    {
        const char* what;
        std::vector<double> taps;
        float time; // -1: left as it was
    };
    // The last row shows the window: of six taps the latest five count, so (1400 - 100) / 4 = 325
    // ms, where all six would give 280. In the 3 s row each tap starts a new series, so there is
    // never an interval to measure.
    const Case cases[] {
        { "three taps 500 ms apart", { 0, 500, 1000 }, 500.0f },
        { "a pause longer than 2 s starts anew", { 0, 2500 }, -1.0f },
        { "exactly 2 s keeps the series", { 0, 2000 }, 2000.0f },
        { "10 ms apart: the shortest time", { 0, 10 }, 20.0f },
        { "3 s apart never sets anything", { 0, 3000, 6000, 9000 }, -1.0f },
        { "the last five taps are averaged", { 0, 100, 200, 300, 400, 1400 }, 325.0f },
    };
    double clock = 100000.0;
    for (const auto& c : cases)
    {
        // A new processor for each case, so no taps carry over from the one before.
        VirnProcessor p(false);
        setPlain(p, "tlSync", 1.0f);
        // No case expects 700, so a time that was set can't be mistaken for one left alone.
        setPlain(p, "tlTime", 700.0f);
        const float before = plain(p, "tlTime");
        // The largest tap offset is 9000 ms, so a step of 10000 keeps the clock from running
        // backwards between cases.
        clock += 10000.0;
        for (double t : c.taps)
            p.practice().tapTempoAt(clock + t);
        if (c.time < 0.0f)
        {
            EXPECT_EQ(plain(p, "tlTime"), before) << c.what;
            EXPECT_EQ(plain(p, "tlSync"), 1.0f) << c.what;
        }
        else
        {
            EXPECT_NEAR(plain(p, "tlTime"), c.time, 1.0f) << c.what;
            EXPECT_EQ(plain(p, "tlSync"), 0.0f) << c.what;
        }
    }
}

TEST(PageServices, ParameterIndexesOfBothChains)
{
    ScratchUser user;
    VirnProcessor p(false);
    const int a = p.midi().findParameterIndex("ampGain", false);
    // Stops here on -1, which would turn the sums below into a plausible 9999.
    ASSERT_GE(a, 0);
    EXPECT_EQ(p.midi().findParameterIndex("ampGain", true), a + 10000);
    // IDs are matched with regard to case, and an unknown one gives -1.
    EXPECT_EQ(p.midi().findParameterIndex("ampgain", false), -1);
    // The flag picks the chain, not the processor asked: chain B's own service gives the same
    // index.
    EXPECT_EQ(p.getChainB()->midi().findParameterIndex("ampGain", true), a + 10000);
}

TEST(PageServices, CalibrationStateIsHeldInRange)
{
    ScratchUser user;
    VirnProcessor p(false);
    auto& s = p.parameters.state;
    struct Case
    {
        int mode;
        float trim;
        int storedMode;
        const char* name;
        double storedTrim;
    };
    // Modes are held to 0..2 and the trim to -18..18 dB, with NaN stored as 0. The row that ends
    // up in mode 0 keeps neither name nor trim.
    const Case cases[] {
        { -1, 6.0f, 0, "", 0.0 },
        { 5, 3.0f, 2, "Box", 3.0 },
        { 1, 25.0f, 1, "Box", 18.0 },
        { 1, -40.0f, 1, "Box", -18.0 },
        { 1, std::numeric_limits<float>::quiet_NaN(), 1, "Box", 0.0 },
    };
    for (const auto& c : cases)
    {
        p.inputPanels().setInputSetup(c.mode, "Box", c.trim, true);
        EXPECT_EQ(int(s["ifMode"]), c.storedMode) << c.mode;
        EXPECT_EQ(s["ifName"].toString(), c.name) << c.mode;
        EXPECT_EQ(double(s["ifTrimDb"]), c.storedTrim) << c.mode;
        // The stored property and the live trim value must agree after each call.
        EXPECT_EQ(probe(p).inputTrimDb().load(), float(c.storedTrim)) << c.mode;
    }
    EXPECT_FALSE(user.root.getChildFile("user/ui-settings.json").exists()) << "only the standalone program saves";

    setPlain(p, "inCal", 20.0f);
    p.inputPanels().setInputSetup(1, "Box", 0.0f, false);
    EXPECT_EQ(plain(p, "inCal"), 20.0f) << "untouched without calSet";
    // calSet works once: the next setup call brings inCal from 20 to 12 and clears the flag.
    s.setProperty("calSet", true, nullptr);
    p.inputPanels().setInputSetup(1, "Box", 0.0f, false);
    EXPECT_EQ(plain(p, "inCal"), 12.0f);
    EXPECT_FALSE(bool(s["calSet"]));

    // Chain B's own trim stays at 0 even when 6 dB is asked for through its panel.
    p.getChainB()->inputPanels().setInputSetup(1, "Box", 6.0f, true);
    EXPECT_EQ(probe(*p.getChainB()).inputTrimDb().load(), 0.0f);
}

TEST(PageServices, MidiMapTextAndItsReading)
{
    ScratchUser user;
    VirnProcessor p(false);
    p.midi().resetMidiMap();
    EXPECT_EQ(p.parameters.state["midiMap"].toString(),
              "80=hzOn;81=puOn;82=quOn;83=orOn;84=cpOn;85=mgOn;86=ncOn;87=eqOn;88=tlOn;89=slOn;90=vlOn;91=tunerOn;"
              "92=rtFast;93=ecOn;");

    // The parser knows no parameters itself; it hands each ID and chain side to this lookup, and
    // an ID that isn't found binds nothing.
    auto find = [&](const juce::String& id, ChainSide side) { return p.midi().findParameterTarget(id, side); };
    struct Case
    {
        const char* text;
        int controller; // -1: nothing bound
        const char* id;
        bool chainB;
    };
    // Later entries win over earlier ones for the same controller. A missing or non-numeric number
    // reads as 0, while numbers outside 0..127 are dropped rather than wrapped. White space is
    // accepted before the number but not around the equals sign, and broken entries don't stop the
    // ones after them.
    const Case cases[] {
        { "none", -1, "", false },
        { "7=hzOn;7=puOn;", 7, "puOn", false },
        { "x=hzOn;", 0, "hzOn", false },
        { "128=hzOn;", -1, "", false },
        { "-1=hzOn;", -1, "", false },
        { "80 = hzOn;", -1, "", false },
        { " 80=hzOn;", 80, "hzOn", false },
        { "80=B:hzOn;", 80, "hzOn", true },
        { "99999999999999999999=hzOn;", -1, "", false },
        { "5=noSuchId;", -1, "", false },
        { "=hzOn;", 0, "hzOn", false },
        { "80=hzOn", 80, "hzOn", false },
        { "80=hzOn=x;", -1, "", false },
        { ";;;=;80;81=B:;82=puOn;;", 82, "puOn", false },
        { "+83=puOn;", 83, "puOn", false },
        { "\r\n\t84=puOn;", 84, "puOn", false },
    };
    for (const auto& c : cases)
    {
        ParameterTarget entries[128];
        session::parseMidiMap(c.text, entries, find);
        // Counted over the whole table, so a binding at a wrong controller fails the case too.
        int bound = 0;
        for (const auto& e : entries)
            bound += e.isValid() ? 1 : 0;
        if (c.controller < 0)
        {
            EXPECT_EQ(bound, 0) << c.text;
            // Also keeps -1 from being used as an index below.
            continue;
        }
        EXPECT_EQ(bound, 1) << c.text;
        const auto& e = entries[c.controller];
        ASSERT_TRUE(e.isValid()) << c.text;
        EXPECT_EQ(p.midi().parameterFor(e)->getParameterID(), c.id) << c.text;
        EXPECT_EQ(e.side == ChainSide::b, c.chainB) << c.text;
    }
}

TEST(PageServices, SnapshotKeyFollowsTheRigAndNothingElse)
{
    ScratchUser user;
    VirnProcessor p(false);
    auto& b = *p.getChainB();
    const auto base = p.rigs().rigSnapshotKey();
    EXPECT_EQ(p.rigs().rigSnapshotKey(), base);
    // At most eight lower-case hex digits, so the key fits in 32 bits.
    EXPECT_TRUE(base.isNotEmpty() && base.length() <= 8 && base.containsOnly("0123456789abcdef")) << base;

    struct Case
    {
        const char* what;
        std::function<void()> change, undo;
        bool changesKey;
    };
    // Builds a pair of actions for a parameter, taking normalised 0..1 values; the old value is
    // read when this is called, not when the action runs.
    auto param = [&](VirnProcessor& chain, const char* id, float normalised) {
        auto* q = chain.parameters.getParameter(id);
        const float before = q->getValue();
        return std::make_pair(std::function<void()>([q, normalised] { q->setValueNotifyingHost(normalised); }),
                              std::function<void()>([q, before] { q->setValueNotifyingHost(before); }));
    };
    juce::String error;
    const auto ir = user.wav("irs/mic2.wav");
    // The undo values are read while this table is built, before any change has run, so they are
    // the ones the base key was taken with. For chain B the amp gain counts, but its output gain
    // and the cab B IR don't.
    const Case cases[] {
        { "tuner", param(p, "tunerOn", 1.0f).first, param(p, "tunerOn", 0.0f).first, false },
        { "metronome", param(p, "mtOn", 1.0f).first, param(p, "mtOn", 0.0f).first, false },
        { "chain A amp gain", param(p, "ampGain", 0.91f).first,
          param(p, "ampGain", p.parameters.getParameter("ampGain")->getValue()).first, true },
        { "chain B output gain", param(b, "outGain", 0.9f).first,
          param(b, "outGain", b.parameters.getParameter("outGain")->getValue()).first, false },
        { "chain B amp gain", param(b, "ampGain", 0.93f).first,
          param(b, "ampGain", b.parameters.getParameter("ampGain")->getValue()).first, true },
        { "cab A mic 2 IR", [&] { p.cabinets().loadCabIr(error, 1, ir); }, [&] { p.cabinets().clearCabIr(1); }, true },
        { "cab B IR", [&] { p.cabinets().loadCabBIr(error, ir, 0); }, [&] { p.cabinets().clearCabBIr(0); }, false },
        { "tempo (no plug-in wrapper)", [&] { p.transport.tempoBpm.store(97.0); },
          [&] { p.transport.tempoBpm.store(120.0); }, true },
    };
    for (const auto& c : cases)
    {
        c.change();
        EXPECT_EQ(p.rigs().rigSnapshotKey() != base, c.changesKey) << c.what;
        c.undo();
        // All cases share one processor, so the key must be back at its base before the next
        // change is judged.
        EXPECT_EQ(p.rigs().rigSnapshotKey(), base) << c.what << " undone";
    }
}

} // namespace
