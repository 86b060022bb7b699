// The dual mixer in a real window on the test's Xvfb, its knobs and PHASE B button handled through
// the window's own pointer path, and what they do read back from the real processor's output at
// the host rates and block sizes a player meets: levels and pans against the pan law worked out
// here, chain B's polarity and delay against the two chains measured alone, and no step in the
// output while the knobs turn and the switches flip under a ringing chord.
#include <gtest/gtest.h>

#include "processor/ProcessorProbe.h"
#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "ui/editor/DualMixer.h"
#include "ui/editor/VirnEditor.h"

#include "support/ChordSignals.h"
#include "support/ComponentSearch.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace virn::test
{
// The start rig levels itself with trims; a test that works levels out apart takes them out.
inline void neutraliseRigTrims(VirnProcessor& p)
{
    p.parameters.state.setProperty("rigTrimDb", 0.0, nullptr);
    p.parameters.state.setProperty("lrTrim", 0.0, nullptr);
    p.applyParamsToDsp();
}
// Plays a mono input block by block, copied to both input channels, or on the first alone with
// what a host leaves in the second output channel of a mono-in layout; the output as played.
inline std::vector<std::vector<float>> playMonoInput(VirnProcessor& p, const std::vector<float>& input, int block,
                                                     int inputs = 2)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> out(2);
    for (size_t at = 0; at < input.size(); at += size_t(block))
    {
        for (int i = 0; i < block; ++i)
        {
            const float v = at + size_t(i) < input.size() ? input[at + size_t(i)] : 0.0f;
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, inputs > 1 ? v : 0.37f);
        }
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[size_t(c)].insert(out[size_t(c)].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
    }
    return out;
}
// Blocks of silence until the chain has faded in.
inline void playUntilOpen(VirnProcessor& p, int block)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    auto internals = probe(p);
    for (int i = 0; i < 400 && !(internals.chainFadeGain() >= 1.0f && !internals.chainFadeHold()); ++i)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
}
} // namespace virn::test

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

constexpr double pi = 3.14159265358979323846;
constexpr double toneHz = 1000.0, toneAmplitude = 0.01;

struct MixerWindow
{
    MixerWindow()
    {
        test::showInTestWindow(editor);
        test::setPlain(processor, "dualOn", 1.0f);
        pumpUntil([&] { return editor.dualShown; });
        editor.selectDualView(ui::DualView::sideBySide);
        runLoopFor(100);
        // The window's first press can go to no control: spend it on the strip's empty plate.
        test::sendClick(peer(), inWindow(*editor.dualMixer, { 640.0f, 270.0f }));
    }
    ~MixerWindow() { test::closeTestWindow(editor); }

    juce::ComponentPeer& peer() { return *editor.getPeer(); }
    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    juce::Slider& knob(const juce::String& pid)
    {
        auto* found = test::findShowing(*editor.dualMixer, [&](juce::Component& c) {
            return dynamic_cast<juce::Slider*>(&c) != nullptr && c.getProperties()["pid"].toString() == pid;
        });
        EXPECT_NE(found, nullptr) << pid;
        return *dynamic_cast<juce::Slider*>(found);
    }
    // Pressed on the knob's centre, moved up by `up` pixels in eight steps and released; between
    // the steps `between` runs (the audio that plays while the hand turns the knob). Made again
    // when the window took the press away and nothing moved.
    void turn(juce::Slider& k, float up, const std::function<void()>& between = {})
    {
        const double before = k.getValue();
        const auto from = inWindow(k, k.getLocalBounds().toFloat().getCentre());
        for (int attempt = 0; attempt < 3 && k.getValue() == before; ++attempt)
        {
            test::sendPointer(peer(), from, false);
            test::sendPointer(peer(), from, true);
            for (int i = 1; i <= 8; ++i)
            {
                test::sendPointer(peer(), from + juce::Point<float>(0.0f, -up * float(i) / 8.0f), true);
                if (between)
                    between();
            }
            test::sendPointer(peer(), from + juce::Point<float>(0.0f, -up), false);
            juce::ModifierKeys::currentModifiers = {};
            runLoopFor(30);
        }
    }
    void doubleClick(juce::Slider& k)
    {
        const auto at = inWindow(k, k.getLocalBounds().toFloat().getCentre());
        test::sendPointer(peer(), at, false);
        for (int i = 0; i < 2; ++i)
        {
            test::sendPointer(peer(), at, true);
            test::sendPointer(peer(), at, false);
        }
        juce::ModifierKeys::currentModifiers = {};
        runLoopFor(60);
    }
    float value(const char* id) { return test::plain(processor, id); }

    VirnProcessor processor { false };
    VirnEditor editor { processor };
};

// Both chains on a plain gain (every switchable stage off: no amp, cab, gate, pedal or post
// effect, no oversampling), so that what the mixer does to them can be worked out apart from it.
void makeChainsPlain(VirnProcessor& a)
{
    for (auto* p : { &a, a.getChainB() })
    {
        for (auto* param : p->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
                if (const auto id = ranged->getParameterID(); id.endsWith("On") && id != "dualOn")
                    test::setPlain(*p, id.toRawUTF8(), 0.0f);
        test::setPlain(*p, "oversample", 0.0f);
        test::neutraliseRigTrims(*p);
    }
}

struct Played
{
    std::vector<float> left, right;
};

Played play(VirnProcessor& p, const std::vector<float>& input, int block)
{
    auto out = test::playMonoInput(p, input, block, p.getTotalNumInputChannels());
    // The last block's padding is not part of what was played.
    for (auto& ch : out)
        ch.resize(input.size());
    return { out[0], out[1] };
}

std::vector<float> tone(double rate, double seconds)
{
    std::vector<float> x(size_t(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(toneAmplitude * std::sin(2.0 * pi * toneHz * double(i) / rate));
    return x;
}

// The tone's phasor (amplitude and phase against the input's sine) over the last half second.
std::complex<double> phasor(const std::vector<float>& y, double rate)
{
    std::complex<double> sum;
    const size_t from = y.size() - size_t(0.5 * rate);
    for (size_t i = from; i < y.size(); ++i)
        sum += double(y[i]) * std::polar(1.0, -2.0 * pi * toneHz * double(i) / rate);
    // sin(w t) = (e^{jwt} - e^{-jwt}) / 2j: the sine's own phasor is -j / 2 per unit amplitude.
    return sum / double(y.size() - from) / std::complex<double>(0.0, -0.5) / toneAmplitude;
}

double db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

struct MixSetting
{
    float aLevel, aPan, bLevel, bPan, bPhase, bDelay;
};

const char* const mixIds[] { "aLevel", "aPan", "bLevel", "bPan", "bPhase", "bDelay" };

MixSetting settingOf(VirnProcessor& p)
{
    return { test::plain(p, "aLevel"), test::plain(p, "aPan"),   test::plain(p, "bLevel"),
             test::plain(p, "bPan"),   test::plain(p, "bPhase"), test::plain(p, "bDelay") };
}

void apply(VirnProcessor& p, const MixSetting& s)
{
    const float values[] { s.aLevel, s.aPan, s.bLevel, s.bPan, s.bPhase, s.bDelay };
    for (int i = 0; i < 6; ++i)
        test::setPlain(p, mixIds[i], values[i]);
}

// The left and right phasors the pan law gives for chains whose own gains (phasors) are ca and cb.
std::pair<std::complex<double>, std::complex<double>> predicted(const MixSetting& s, std::complex<double> ca,
                                                                std::complex<double> cb)
{
    const double gA = std::pow(10.0, s.aLevel / 20.0), gB = std::pow(10.0, s.bLevel / 20.0);
    const double ph = s.bPhase > 0.5f ? -1.0 : 1.0;
    const double thA = (s.aPan + 1.0) * pi / 4.0, thB = (s.bPan + 1.0) * pi / 4.0;
    const auto late = std::polar(1.0, -2.0 * pi * toneHz * s.bDelay * 0.001);
    const auto b = gB * ph * cb * late;
    return { std::sqrt(2.0) * (gA * std::cos(thA) * ca + std::cos(thB) * b),
             std::sqrt(2.0) * (gA * std::sin(thA) * ca + std::sin(thB) * b) };
}

// Largest second difference of either channel between two times: a step in one sample stands out
// of a ringing chord's smooth wave.
double roughness(const Played& y, double rate, double from, double to)
{
    double most = 0.0;
    for (const auto* ch : { &y.left, &y.right })
        for (size_t i = std::max<size_t>(2, size_t(from * rate)); i < size_t(to * rate) && i < ch->size(); ++i)
            most = std::max(most, double(std::abs((*ch)[i] - 2.0f * (*ch)[i - 1] + (*ch)[i - 2])));
    return most;
}

} // namespace

// Each knob turned and double-clicked in the window does what its caption says on the output: the
// levels, the pans and B DELAY set the tone's level and phase on each side as the pan law works
// them out from the two chains measured alone, PHASE B clicked turns chain B over, and all of it
// holds at every host rate and at odd block sizes.
TEST(DualMixerWindow, TheKnobsAndPhaseBDoWhatTheyLabelOnTheOutput)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    MixerWindow w;
    ASSERT_NE(w.editor.dualMixer, nullptr);
    ASSERT_TRUE(w.editor.dualMixer->isShowing());
    makeChainsPlain(w.processor);
    // Double-clicks bring every knob back to its default, wherever the host left it.
    for (const auto& [id, moved, byDefault] :
         { std::tuple { "aLevel", -20.0f, 0.0f }, std::tuple { "aPan", 0.3f, -1.0f },
           std::tuple { "bLevel", -20.0f, 0.0f }, std::tuple { "bPan", -0.3f, 1.0f },
           std::tuple { "bDelay", 12.0f, 0.0f } })
    {
        test::setPlain(w.processor, id, moved);
        auto& k = w.knob(id);
        ASSERT_TRUE(pumpUntil([&] { return std::abs(k.getValue() - moved) < 1e-3; })) << id;
        w.doubleClick(k);
        EXPECT_NEAR(w.value(id), byDefault, 1e-4) << id;
        runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
    }

    // The player's mix: each knob turned some way by the pointer, PHASE B pressed.
    w.turn(w.knob("aLevel"), -40.0f);
    w.turn(w.knob("aPan"), 45.0f);
    w.turn(w.knob("bLevel"), -25.0f);
    w.turn(w.knob("bPan"), -60.0f);
    w.turn(w.knob("bDelay"), 20.0f);
    ASSERT_NE(w.editor.dualMixer->phaseButton, nullptr);
    ASSERT_EQ(test::clickButton(w.peer(), *w.editor.dualMixer->phaseButton,
                                w.editor.dualMixer->phaseButton->getLocalBounds().toFloat().getCentre()),
              1);
    const auto mix = settingOf(w.processor);
    EXPECT_LT(mix.aLevel, -0.5f);
    EXPECT_GT(mix.aPan, -0.95f);
    EXPECT_LT(mix.bLevel, -0.5f);
    EXPECT_LT(mix.bPan, 0.95f);
    EXPECT_GT(mix.bDelay, 0.05f);
    EXPECT_GT(mix.bPhase, 0.5f) << "PHASE B lit by the click";
    EXPECT_TRUE(w.editor.dualMixer->phaseButton->getToggleState());

    struct Host
    {
        double rate;
        int block, inputs;
    };
    std::complex<double> stereoIn;
    for (const auto& [rate, block, inputs] :
         { Host { 44100.0, 97, 2 }, Host { 48000.0, 32, 2 }, Host { 88200.0, 512, 2 }, Host { 96000.0, 127, 2 },
           Host { 192000.0, 2048, 2 }, Host { 48000.0, 97, 1 } })
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block << ", " << inputs << " in");
        auto& p = w.processor;
        p.setPlayConfigDetails(inputs, 2, rate, block);
        p.prepareToPlay(rate, block);
        test::playUntilOpen(p, block);
        // Past the 800 ms glide of chain B's delay.
        const auto x = tone(rate, 1.5);

        // Chain A alone, then chain B on its own side with A all but silent, both centred.
        test::setPlain(p, "dualOn", 0.0f);
        const auto alone = play(p, x, block);
        const auto ca = phasor(alone.left, rate);
        // A mono input plays as that signal on both inputs does.
        if (inputs == 2 && rate == 48000.0)
            stereoIn = ca;
        if (inputs == 1)
        {
            EXPECT_LT(std::abs(ca - stereoIn), 0.002 * std::abs(stereoIn)) << ca << " against " << stereoIn;
        }
        test::setPlain(p, "dualOn", 1.0f);
        apply(p, { -60.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        const auto withB = play(p, x, block);
        const auto cb = phasor(withB.left, rate) - 0.001 * ca;
        ASSERT_GT(std::abs(ca), 0.1);
        ASSERT_GT(std::abs(cb), 0.1);

        apply(p, mix);
        const auto out = play(p, x, block);
        const auto [wantL, wantR] = predicted(mix, ca, cb);
        const auto gotL = phasor(out.left, rate), gotR = phasor(out.right, rate);
        EXPECT_NEAR(db(std::abs(gotL)), db(std::abs(wantL)), 0.01) << "left level";
        EXPECT_NEAR(db(std::abs(gotR)), db(std::abs(wantR)), 0.01) << "right level";
        EXPECT_LT(std::abs(gotL - wantL), 0.002 * std::abs(wantL) + 1e-5) << "left phase";
        EXPECT_LT(std::abs(gotR - wantR), 0.002 * std::abs(wantR) + 1e-5) << "right phase";
        // The knobs of the window keep their values through every preparation.
        EXPECT_NEAR(w.knob("aLevel").getValue(), mix.aLevel, 1e-4);
        EXPECT_NEAR(w.knob("bDelay").getValue(), mix.bDelay, 1e-4);
    }
}

// Under a ringing chord on two real rigs (chain A's amp and cab, chain B on another amp), the
// pointer turns every knob of the strip, flips PHASE B and switches DUAL MODE off and on: the
// output glides through each change, with no step in one sample beyond what the chord alone makes,
// at every host rate and at odd block sizes.
TEST(DualMixerWindow, TurningAndSwitchingUnderARingingChordDoesNotClick)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    MixerWindow w;
    auto& p = w.processor;
    test::setPlain(*p.getChainB(), "ampModel", 1.0f);
    for (auto* chain : { &p, p.getChainB() })
        test::setPlain(*chain, "gateOn", 0.0f);
    test::setPlain(p, "aPan", 0.0f);
    test::setPlain(p, "bPan", 0.0f);
    struct Host
    {
        double rate;
        int block;
    };
    for (const auto& [rate, block] :
         { Host { 44100.0, 97 }, Host { 48000.0, 64 }, Host { 96000.0, 511 }, Host { 192000.0, 2048 } })
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
        p.setPlayConfigDetails(2, 2, rate, block);
        p.prepareToPlay(rate, block);
        test::playUntilOpen(p, block);
        const auto chord = test::strummedChord(rate, 30.0, 0.12);
        size_t at = 0;
        Played out;
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        const auto blocks = [&](double seconds) {
            for (int n = int(seconds * rate / block); n > 0 && at + size_t(block) <= chord.size(); --n)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom(ch, 0, chord.data() + at, block);
                p.processBlock(buffer, midi);
                out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
                out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
                at += size_t(block);
            }
        };
        const auto now = [&] { return double(at) / rate; };
        blocks(0.6);
        // Each change under the chord: its stretch of output against the same length just before.
        struct Change
        {
            const char* what;
            std::function<void()> make;
        };
        const std::vector<Change> changes {
            { "A LEVEL down", [&] { w.turn(w.knob("aLevel"), -60.0f, [&] { blocks(0.01); }); } },
            { "B LEVEL down", [&] { w.turn(w.knob("bLevel"), -80.0f, [&] { blocks(0.01); }); } },
            { "A PAN right", [&] { w.turn(w.knob("aPan"), 70.0f, [&] { blocks(0.01); }); } },
            { "B PAN left", [&] { w.turn(w.knob("bPan"), -70.0f, [&] { blocks(0.01); }); } },
            { "B DELAY up", [&] { w.turn(w.knob("bDelay"), 60.0f, [&] { blocks(0.01); }); } },
            { "PHASE B",
              [&] {
                  test::clickButton(w.peer(), *w.editor.dualMixer->phaseButton,
                                    w.editor.dualMixer->phaseButton->getLocalBounds().toFloat().getCentre());
              } },
            { "DUAL MODE off",
              [&] {
                  test::clickButton(w.peer(), *w.editor.dualModeButton, { 52.0f, 14.0f });
              } },
            { "DUAL MODE on",
              [&] {
                  test::clickButton(w.peer(), *w.editor.dualModeButton, { 52.0f, 14.0f });
              } },
        };
        for (const auto& change : changes)
        {
            SCOPED_TRACE(change.what);
            const double before = now();
            blocks(0.3);
            const double still = roughness(out, rate, before, now());
            const double start = now();
            const auto setting = settingOf(p);
            const float dual = w.value("dualOn");
            change.make();
            blocks(0.8);
            const double during = roughness(out, rate, start, now());
            const double settled = now();
            blocks(0.3);
            const double steady = std::max(still, roughness(out, rate, settled, now()));
            ASSERT_GT(steady, 0.0);
            const auto after = settingOf(p);
            EXPECT_TRUE(dual != w.value("dualOn") || after.aLevel != setting.aLevel || after.bLevel != setting.bLevel
                        || after.aPan != setting.aPan || after.bPan != setting.bPan || after.bPhase != setting.bPhase
                        || after.bDelay != setting.bDelay)
                << "the pointer changed something";
            // Against the stretches just before and after the change: a blend of the two rigs
            // on its way across may be a little rougher than either end, a step in one sample
            // stands out of both.
            EXPECT_LT(during, 2.0 * steady) << "still " << still << ", during " << during;
            if (std::string(change.what) == "DUAL MODE on")
                w.editor.selectDualView(ui::DualView::sideBySide);
        }
        // Back to the default mix for the next host.
        apply(p, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        test::setPlain(p, "dualOn", 1.0f);
        w.editor.selectDualView(ui::DualView::sideBySide);
        runLoopFor(100);
    }
}

// The strip in the window at the sizes a player drags to: every caption, knob and switch inside
// the window and none over another; a screenshot of each in the build folder.
TEST(DualMixerWindow, TheStripFitsTheWindowAtEverySize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    MixerWindow w;
    auto& strip = *w.editor.dualMixer;
    for (const auto& size : { juce::Point<int> { 1280, 840 }, juce::Point<int> { 640, 420 },
                              juce::Point<int> { 1600, 1050 }, juce::Point<int> { 2560, 1680 } })
    {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        w.editor.setSize(size.x, size.y);
        ASSERT_TRUE(pumpUntil([&] { return w.editor.getWidth() == size.x && w.editor.getHeight() == size.y; }));
        runLoopFor(150);
        ASSERT_TRUE(strip.isShowing());
        test::saveScreenshot(w.editor, "dual-mixer-" + juce::String(size.x) + "x" + juce::String(size.y));

        const auto window = w.editor.getLocalBounds();
        std::vector<juce::Rectangle<int>> controls;
        for (auto* c : strip.getChildren())
        {
            if (!c->isVisible())
                continue;
            const auto inEditor = w.editor.getLocalArea(c, c->getLocalBounds());
            EXPECT_TRUE(window.contains(inEditor)) << c->getName() << " " << inEditor.toString();
            controls.push_back(c->getBoundsInParent());
        }
        EXPECT_TRUE(window.contains(w.editor.getLocalArea(&strip, strip.getLocalBounds())));
        EXPECT_EQ(controls.size(), 7u) << "five knobs, PHASE B and LINK A+B";
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(controls[i].intersects(controls[j]))
                    << controls[i].toString() << " and " << controls[j].toString();
        // The captions' boxes under the knobs stay clear of the controls above them.
        for (const int x : { 230, 330, 480, 630, 730, 830 })
            for (const auto& c : controls)
                EXPECT_FALSE(c.intersects(juce::Rectangle<int>(x + 20, 228, 60, 16))) << "caption at " << x;
    }
}

// LINK A+B clicked in the window: A LEVEL turned by the pointer takes B LEVEL along by the same
// step, keeping their offset; the pans and B DELAY stay where they were. Clicked again, the
// levels move apart.
TEST(DualMixerWindow, TheLinkMovesBLevelAlongWithALevel)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    MixerWindow w;
    auto* link = test::findShowing(
        *w.editor.dualMixer, [](juce::Component& c) { return c.getProperties()["pid"].toString() == "dualLink"; });
    ASSERT_NE(link, nullptr);
    test::setPlain(w.processor, "aLevel", -6.0f);
    test::setPlain(w.processor, "bLevel", -10.0f);
    runLoopFor(100);
    ASSERT_TRUE(test::clickUntil(w.peer(), w.inWindow(*link, link->getLocalBounds().toFloat().getCentre()),
                                 [&] { return w.value("dualLink") > 0.5f; }));
    const auto before = settingOf(w.processor);
    w.turn(w.knob("aLevel"), -30.0f);
    const auto after = settingOf(w.processor);
    EXPECT_LT(after.aLevel, before.aLevel - 0.5f);
    EXPECT_NEAR(after.bLevel - after.aLevel, before.bLevel - before.aLevel, 0.051f) << "the offset kept";
    EXPECT_EQ(after.aPan, before.aPan);
    EXPECT_EQ(after.bPan, before.bPan);
    EXPECT_EQ(after.bDelay, before.bDelay);

    ASSERT_TRUE(test::clickUntil(w.peer(), w.inWindow(*link, link->getLocalBounds().toFloat().getCentre()),
                                 [&] { return w.value("dualLink") < 0.5f; }));
    const float bLevel = w.value("bLevel");
    w.turn(w.knob("aLevel"), 30.0f);
    EXPECT_EQ(w.value("bLevel"), bLevel);
}
