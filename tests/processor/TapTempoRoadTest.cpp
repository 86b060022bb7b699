// Tap tempo as a player uses it, pressed by the pointer in the real editor over a real processor:
// the tempo tapped on the practice page heard on both rigs of a dual rig in the standalone program,
// where no host gives a tempo; and the delay time tapped on the POST FX page as a host sees it and
// as it is heard while the audio runs on between the tap's writes.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "RigRoadSupport.h"

#include "processor/VirnProcessor.h"
#include "ui/editor/VirnEditor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

juce::MouseEvent pointerAt(juce::Component& c, bool down)
{
    const auto at = c.getLocalBounds().toFloat().getCentre();
    const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, at, now, 1, false);
}

// A press and a release of the pointer on a button, through its own mouse handlers.
void click(juce::Component& button)
{
    button.mouseDown(pointerAt(button, true));
    button.mouseUp(pointerAt(button, false));
}

// The first button below root that the predicate accepts, searched depth first.
juce::Button* findButton(juce::Component& root, const std::function<bool(juce::Button&)>& accept)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && accept(*button))
            return button;
        if (auto* found = findButton(*child, accept))
            return found;
    }
    return nullptr;
}

// The rate at which the level of a steady tone rises and falls, from the upward crossings of its
// mean by the 5 ms RMS envelope, over the last three quarters of the signal.
double pulseHz(const std::vector<float>& y)
{
    const size_t hop = size_t(rate * 0.005);
    std::vector<double> env;
    for (size_t i = 0; i + hop <= y.size(); i += hop)
    {
        double s = 0.0;
        for (size_t k = 0; k < hop; ++k)
            s += double(y[i + k]) * y[i + k];
        env.push_back(std::sqrt(s / double(hop)));
    }
    const size_t from = env.size() / 4;
    double mean = 0.0;
    for (size_t i = from; i < env.size(); ++i)
        mean += env[i];
    mean /= double(env.size() - from);
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < env.size(); ++i)
        if (env[i - 1] < mean && env[i] >= mean)
        {
            first = crossings++ == 0 ? i : first;
            last = i;
        }
    return crossings > 1 ? double(crossings - 1) / (double(last - first) * 0.005) : 0.0;
}
} // namespace

TEST(TapTempoRoad, ChainBsLockedTremoloFollowsTheTempoTappedOnThePracticePage)
{
    ScratchUser user;
    auto p = makeDryPrepared(rate, block);
    auto* b = p->getChainB();
    ASSERT_NE(b, nullptr);
    // Only chain B is heard, through its MIRA tremolo locked to quarter notes at full depth.
    setPlain(*p, "dualOn", 1.0f);
    setPlain(*p, "aLevel", -60.0f);
    for (const auto& [id, value] : { std::pair { "ampOn", 0.0f },
                                     { "cabOn", 0.0f },
                                     { "gateOn", 0.0f },
                                     { "miOn", 1.0f },
                                     { "miSync", 1.0f },
                                     { "miDiv", 3.0f },
                                     { "miDepth", 1.0f } })
        setPlain(*b, id, value);

    {
        std::unique_ptr<juce::AudioProcessorEditor> shell(p->createEditor());
        auto* editor = dynamic_cast<VirnEditor*>(shell.get());
        ASSERT_NE(editor, nullptr);
        editor->selectPage(ui::Page::practice);
        auto* page = editor->pages[ui::pageIndex(ui::Page::practice)];
        auto* tap = findButton(*page, [](juce::Button& b) { return b.getButtonText() == "TAP"; });
        ASSERT_NE(tap, nullptr);
        // Quick taps, the fastest tempo the page sets (or a little slower on a busy machine): more
        // than two when two came within one tick of the clock.
        for (int presses = 0; presses < 50 && p->practice().getTempoBpm() == 120.0; ++presses)
            click(*tap);
    }
    const double tempo = p->practice().getTempoBpm();
    ASSERT_GT(tempo, 200.0) << "the taps set no tempo";
    deliverAudioThreadWork(*p);

    std::vector<float> tone(size_t(rate * 4.0));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.2f * float(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * double(i) / rate));
    const auto out = playMonoInput(*p, tone, block);
    // A quarter-note pulse: one rise and fall per beat.
    EXPECT_NEAR(pulseHz(out[0]), tempo / 60.0, 0.05) << "tapped " << tempo << " BPM";
}

namespace
{
// What a host's listener receives of chain A's parameters: which were written while no change
// gesture of theirs was open, and which had gestures begun.
struct HostListener final : juce::AudioProcessorListener
{
    explicit HostListener(VirnProcessor& p) : processor(p) { p.addListener(this); }
    ~HostListener() override { processor.removeListener(this); }

    juce::String idOf(int index) const
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        return withId != nullptr ? withId->getParameterID() : juce::String(index);
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (open[index] <= 0)
            outside.addIfNotAlreadyThere(idOf(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++open[index];
        begun.addIfNotAlreadyThere(idOf(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { --open[index]; }

    VirnProcessor& processor;
    std::map<int, int> open;
    juce::StringArray outside, begun;
};
} // namespace

TEST(TapTempoRoad, TheDelayTimeTappedOnThePostFxPageReachesTheHostInsideGestures)
{
    ScratchUser user;
    struct Case
    {
        const char* what;
        std::function<bool(juce::Button&)> accept;
    };
    const Case cases[] {
        { "the rack's Tap button", [](juce::Button& b) { return b.getTooltip() == "Tap tempo"; } },
        { "the plain column's TAP", [](juce::Button& b) { return b.getButtonText() == "TAP"; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VirnProcessor p(false);
        setPlain(p, "tlSync", 1.0f);
        std::unique_ptr<juce::AudioProcessorEditor> shell(p.createEditor());
        auto* editor = dynamic_cast<VirnEditor*>(shell.get());
        ASSERT_NE(editor, nullptr);
        editor->selectPage(ui::Page::postFx);
        auto* tap = findButton(*editor->pages[ui::pageIndex(ui::Page::postFx)], c.accept);
        ASSERT_NE(tap, nullptr);
        HostListener host(p);
        for (int presses = 0; presses < 50 && plain(p, "tlSync") > 0.5f; ++presses)
            click(*tap);
        ASSERT_EQ(plain(p, "tlSync"), 0.0f) << "the taps set no delay time";
        EXPECT_EQ(host.outside.joinIntoString(", ").toStdString(), "") << "written outside a gesture";
        host.begun.sort(false);
        EXPECT_EQ(host.begun.joinIntoString(", ").toStdString(), "tlSync, tlTime");
        for (const auto& [index, n] : host.open)
            EXPECT_EQ(n, 0) << host.idOf(index) << ": gestures left open";
    }
}

namespace
{
// A host whose answer to the first change of the tap's parameters takes long enough for the
// audio thread to play a block before the editor's next write: the block is played from the
// listener.
struct BlockAfterFirstWrite final : juce::AudioProcessorListener
{
    BlockAfterFirstWrite(VirnProcessor& p, std::function<void()> f) : processor(p), play(std::move(f))
    {
        for (const char* id : { "tlSync", "tlTime" })
            watched.push_back(p.parameters.getParameter(id)->getParameterIndex());
        p.addListener(this);
    }
    ~BlockAfterFirstWrite() override { processor.removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int changed, float) override
    {
        if (!played && std::find(watched.begin(), watched.end(), changed) != watched.end())
        {
            played = true;
            play();
        }
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    VirnProcessor& processor;
    std::vector<int> watched;
    std::function<void()> play;
    bool played = false;
};
} // namespace

TEST(TapTempoRoad, TappingASyncedDelayNeverPlaysTheOldFreeTime)
{
    ScratchUser user;
    // Clicks every 100 ms into a delay locked to 1/8D at 120 BPM (375 ms) whose free time was
    // left at 960 ms; the tap then asks for a free time a few milliseconds long.
    auto p = makeDryPrepared(rate, block);
    for (const auto& [id, value] : { std::pair { "rtOn", 0.0f },
                                     { "slOn", 0.0f },
                                     { "dbOn", 0.0f },
                                     { "tlOn", 1.0f },
                                     { "tlFb", 0.0f },
                                     { "tlMix", 1.0f },
                                     { "tlMod", 0.0f },
                                     { "tlPingPong", 0.0f },
                                     { "tlTime", 960.0f },
                                     { "tlSync", 1.0f },
                                     { "tlNote", 6.0f } })
        setPlain(*p, id, value);
    deliverAudioThreadWork(*p);
    playUntilOpen(*p, block);

    const size_t period = size_t(0.1 * rate);
    std::vector<float> clicks(size_t(rate * 2.5), 0.0f);
    for (size_t i = 0; i < clicks.size(); i += period)
        clicks[i] = 0.5f;
    std::vector<float> heard;
    size_t at = 0;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const auto playBlock = [&] {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, clicks.data() + at, block);
        p->processBlock(buffer, midi);
        heard.insert(heard.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        at += size_t(block);
    };
    while (at < size_t(rate))
        playBlock();

    std::unique_ptr<juce::AudioProcessorEditor> shell(p->createEditor());
    auto* editor = dynamic_cast<VirnEditor*>(shell.get());
    ASSERT_NE(editor, nullptr);
    editor->selectPage(ui::Page::postFx);
    auto* tap = findButton(*editor->pages[ui::pageIndex(ui::Page::postFx)],
                           [](juce::Button& b) { return b.getTooltip() == "Tap tempo"; });
    ASSERT_NE(tap, nullptr);
    {
        BlockAfterFirstWrite host(*p, playBlock);
        for (int presses = 0; presses < 50 && plain(*p, "tlSync") > 0.5f; ++presses)
            click(*tap);
    }
    ASSERT_EQ(plain(*p, "tlSync"), 0.0f) << "the taps set no delay time";
    while (at + size_t(block) <= clicks.size())
        playBlock();

    // An echo 960 ms after a click lands 60 ms after the next grid click, where neither the
    // synced echo (75 ms) nor the tapped one (under 60 ms at the taps' pace: 20 ms) falls.
    float stale = 0.0f;
    for (size_t i = size_t(rate); i < heard.size(); ++i)
        if (const auto phase = i % period; phase + 48 >= size_t(0.06 * rate) && phase <= size_t(0.06 * rate) + 48)
            stale = std::max(stale, std::abs(heard[i]));
    EXPECT_LT(stale, 0.01f) << "an echo at the old free time";
}
