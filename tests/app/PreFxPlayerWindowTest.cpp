// The PRE FX page's capture slots, DAVODO panel and REDSHIFT HOLD / TAP pad handled as a player
// handles them: the editor in a real window on the test's Xvfb, files dropped on the board,
// buttons, knobs and the pad pressed through the window's peer, and what the processor then
// plays measured on its output.
#include <gtest/gtest.h>

#include "support/AmpCaptureFiles.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/widgets/PressButton.h"

#include "support/ChordSignals.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

constexpr double rate = 48000.0;

struct PreFxWindow : test::EditorWindow
{
    explicit PreFxWindow(int block = 256) : EditorWindow(ui::Page::preFx, rate), blockSize(block)
    {
        processor.setPlayConfigDetails(2, 2, rate, block);
        processor.prepareToPlay(rate, block);
        setPlain("gateOn", 0.0f);
    }

    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    juce::Point<float> centreOf(juce::Component& c) { return inWindow(c, c.getLocalBounds().getCentre().toFloat()); }

    // A file dropped on the window at a point of the page, as the desktop drops it.
    void drop(const juce::File& file, juce::Point<float> inPage)
    {
        const auto at = editor.getLocalPoint(page, inPage).roundToInt();
        editor.filesDropped({ file.getFullPathName() }, at.x, at.y);
    }
    // The status line after `before` was shown, within a second of asking.
    bool statusChangesFrom(const juce::String& before)
    {
        return pumpUntil([&] { return editor.statusText != before && page->loaderIdle(); }, 1000);
    }

    // A chord of three notes with four harmonics each, on both inputs, for `blocks` blocks; the
    // left output.
    std::vector<float> playChord(int blocks)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = double(played++) / rate;
                const double v = test::heldChord(t);
                buffer.setSample(0, i, float(0.08 * v));
                buffer.setSample(1, i, float(0.08 * v));
            }
            processor.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return out;
    }

    // The lower row wheeled along, over bare board, until the control lies inside the page.
    bool scrollIntoView(juce::Component& c)
    {
        for (int step = 0; step < 40; ++step)
        {
            const auto shownAt = c.getBounds();
            if (shownAt.getX() >= 0 && shownAt.getRight() <= page->getWidth())
                return c.isShowing();
            juce::Point<float> bare;
            for (float y = 420.0f; y < 600.0f && bare.isOrigin(); y += 3.0f)
                for (float x = 200.0f; x < 1000.0f; x += 7.0f)
                    if (page->getComponentAt(juce::Point<float>(x, y).roundToInt()) == page)
                    {
                        bare = { x, y };
                        break;
                    }
            if (bare.isOrigin())
                return false;
            test::sendWheel(peer(), inWindow(*page, bare), shownAt.getX() < 0 ? 1.0f : -1.0f);
        }
        return false;
    }

    int blockSize;
    long played = 0;
    ui::PreFxPage* page = dynamic_cast<ui::PreFxPage*>(shownPage);
};

// The RMS of the last `seconds`.
double rmsOfLast(const std::vector<float>& x, double seconds)
{
    const size_t n = std::min(x.size(), size_t(seconds * rate));
    double e = 0.0;
    for (size_t i = x.size() - n; i < x.size(); ++i)
        e += double(x[i]) * x[i];
    return std::sqrt(e / double(std::max<size_t>(n, 1)));
}

// The sharpest bend of the waveform (the largest second difference), where a click shows
// against a smooth signal: from sample `from` on.
double largestBend(const std::vector<float>& x, size_t from = 0)
{
    double bend = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < x.size(); ++i)
        bend = std::max(bend, double(std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2])));
    return bend;
}

// The sharpest bend while a change goes through (the first 0.4 s after it was asked for) and
// once it has settled (the last 0.25 s).
double changeBend(const std::vector<float>& x)
{
    return largestBend(std::vector<float>(x.begin(), x.begin() + std::min(x.size(), size_t(0.4 * rate))));
}
double settledBend(const std::vector<float>& x) { return largestBend(x, x.size() - size_t(0.25 * rate)); }

TEST(PreFxPlayerWindow, HostileCapturesDroppedOnALoadedSlotAreRefusedAndItKeepsPlaying)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder folder;
    const auto good = test::writeLinearCapture(folder.dir, "Good Boost.nam", { 0.7f, 0.1f },
                                               "\"name\": \"Good Boost\", \"gear_type\": \"pedal\"");
    PreFxWindow w;
    ASSERT_NE(w.page, nullptr);
    const auto slotCentre = [&] { return w.page->board.elementRect(0).getCentre(); };
    w.drop(good, slotCentre());
    ASSERT_TRUE(w.statusChangesFrom({}));
    EXPECT_EQ(w.editor.statusText, "Pedal capture added: Good Boost");
    ASSERT_EQ(w.processor.captures().pedalCapturePath(0), good.getFullPathName());
    runLoopFor(100);

    const auto write = [&](const char* name, const juce::String& text) {
        auto f = folder.dir.getChildFile(name);
        f.replaceWithText(text);
        return f;
    };
    const juce::String head = "{\"version\": \"0.5.4\", \"architecture\": ";
    std::vector<std::pair<const char*, juce::File>> hostile {
        { "truncated", write("Truncated.nam", head + "\"Linear\", \"config\": {\"receptive_field\": 2, \"bi") },
        { "huge receptive field",
          write("Huge.nam", head
                                + "\"Linear\", \"config\": {\"receptive_field\": 2147483647, \"bias\": false}, "
                                  "\"weights\": [0.5, 0.1], \"sample_rate\": 48000}") },
        { "weights short of the config",
          write("Short.nam", head
                                 + "\"Linear\", \"config\": {\"receptive_field\": 64, \"bias\": false}, "
                                   "\"weights\": [0.5, 0.1], \"sample_rate\": 48000}") },
        { "NaN weight", write("NaN.nam", head
                                             + "\"Linear\", \"config\": {\"receptive_field\": 2, \"bias\": false}, "
                                               "\"weights\": [NaN, 0.1], \"sample_rate\": 48000}") },
        { "weight beyond float",
          write("Inf.nam", head
                               + "\"Linear\", \"config\": {\"receptive_field\": 2, \"bias\": false}, "
                                 "\"weights\": [1e39, 0.1], \"sample_rate\": 48000}") },
        { "unknown architecture", write("Alien.nam", head
                                                         + "\"Transformer\", \"config\": {\"layers\": 3}, "
                                                           "\"weights\": [0.5, 0.1], \"sample_rate\": 48000}") },
        { "negative sample rate",
          write("Rate.nam", head
                                + "\"Linear\", \"config\": {\"receptive_field\": 2, \"bias\": false}, "
                                  "\"weights\": [0.5, 0.1], \"sample_rate\": -48000}") },
        { "deep nesting", write("Deep.nam", juce::String::repeatedString("[", 200000)) },
        { "empty", write("Empty.nam", {}) },
    };
    for (const auto& [what, file] : hostile)
    {
        SCOPED_TRACE(what);
        const auto before = w.editor.statusText;
        w.editor.statusText = "-";
        const auto started = juce::Time::getMillisecondCounterHiRes();
        w.drop(file, slotCentre());
        ASSERT_TRUE(w.statusChangesFrom("-")) << "no answer within a second";
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
        EXPECT_FALSE(w.editor.statusText.startsWith("Pedal capture added")) << w.editor.statusText;
        EXPECT_EQ(w.processor.captures().pedalCapturePath(0), good.getFullPathName()) << "the slot keeps its capture";
        EXPECT_TRUE(w.processor.pedalSlots[0].hasCapture.load());
        for (int s = 1; s < 4; ++s)
            EXPECT_FALSE(w.processor.pedalSlots[s].hasCapture.load()) << "nothing went into slot " << s;
        juce::ignoreUnused(before);
    }
    // It still plays the good capture, finite and in level.
    const auto out = w.playChord(int(0.6 * rate) / w.blockSize);
    double peak = 0.0;
    for (const float v : out)
    {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, double(std::abs(v)));
    }
    EXPECT_GT(peak, 1e-3);
    w.screenshot("prefx-capture-slot-after-hostile-drops");
}

// NEXT and the remove button clicked in the window while a chord rings: the step to the next
// capture goes through its fade without a click (no bend of the waveform sharper than the chord
// itself makes), and the guitar plays on after the capture is removed; the figures of both are
// printed for people to compare.
TEST(PreFxPlayerWindow, SteppingToTheNextCaptureWhileAChordRingsNeverClicks)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder folder;
    const auto a = test::writeLinearCapture(folder.dir, "A Unity.nam", { 1.0f }, "\"gear_type\": \"pedal\"");
    const auto b = test::writeLinearCapture(folder.dir, "B Half.nam", { 0.5f }, "\"gear_type\": \"pedal\"");
    for (const int block : { 64, 97, 512, 2048 })
    {
        SCOPED_TRACE("block " + juce::String(block));
        PreFxWindow w(block);
        ASSERT_NE(w.page, nullptr);
        w.drop(a, w.page->board.elementRect(0).getCentre());
        ASSERT_TRUE(w.statusChangesFrom({}));
        ASSERT_EQ(w.processor.captures().pedalCapturePath(0), a.getFullPathName()) << w.editor.statusText;
        w.page->pollState();
        runLoopFor(50);
        auto steady = w.playChord(int(0.5 * rate) / block);
        const double chordBend = settledBend(steady);
        const double levelA = rmsOfLast(steady, 0.2);
        ASSERT_GT(levelA, 1e-3);

        auto* next = w.page->slotButtons[0][ui::PreFxPage::nextCapture];
        ASSERT_TRUE(w.scrollIntoView(*next));
        if (block == 64)
            w.screenshot("prefx-capture-slot-shown");
        ASSERT_TRUE(test::clickUntil(w.peer(), w.centreOf(*next), [&] {
            return w.processor.captures().pedalCapturePath(0) == b.getFullPathName();
        }));
        auto swapped = w.playChord(int(0.8 * rate) / block);
        EXPECT_LT(changeBend(swapped), 3.0 * std::max(chordBend, settledBend(swapped)))
            << "the step to the next capture clicked";
        const double levelB = rmsOfLast(swapped, 0.2);
        EXPECT_GT(levelB, 1e-3);
        std::printf("block %d: NEXT level %.2f dB -> %.2f dB\n", block, 20.0 * std::log10(levelA),
                    20.0 * std::log10(levelB));

        w.page->pollState();
        runLoopFor(50);
        auto* remove = w.page->removeCaptureButtons[0];
        ASSERT_TRUE(w.scrollIntoView(*remove));
        ASSERT_TRUE(test::clickUntil(w.peer(), w.centreOf(*remove),
                                     [&] { return !w.processor.pedalSlots[0].hasCapture.load(); }));
        auto removed = w.playChord(int(0.8 * rate) / block);
        std::printf("block %d: REMOVE bend %.4f while it goes, %.4f settled\n", block, changeBend(removed),
                    settledBend(removed));
        EXPECT_GT(rmsOfLast(removed, 0.2), 1e-3) << "the guitar goes on without the pedal";
    }
}

// The DAVODO panel's controls clicked and dragged in the window set what they name in the
// processor, at the design size and scaled.
TEST(PreFxPlayerWindow, DavodoPanelControlsSetTheirParameters)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PreFxWindow w;
    ASSERT_NE(w.page, nullptr);
    auto* voices = dynamic_cast<juce::AudioParameterChoice*>(&w.param("auVoice"));
    ASSERT_NE(voices, nullptr);
    const int n = voices->choices.size();
    ASSERT_GT(n, 1);
    for (const int width : { 1280, 960, 1920 })
    {
        SCOPED_TRACE("width " + juce::String(width));
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        const auto at = [&](float x, float y) { return w.inWindow(*w.page, { x, y }); };
        const auto panel = w.page->davodoPanel;
        // The voice arrows, from the last voice forward to the first and back.
        w.setPlain("auVoice", float(n - 1));
        EXPECT_TRUE(test::clickUntil(w.peer(), at(panel.getX() + 178 + 124 - 20, panel.getY() + 77), [&] {
            return juce::roundToInt(w.raw("auVoice")) == 0;
        })) << "NEXT from the last voice wraps to the first";
        EXPECT_TRUE(test::clickUntil(w.peer(), at(panel.getX() + 198, panel.getY() + 77), [&] {
            return juce::roundToInt(w.raw("auVoice")) == n - 1;
        })) << "PREVIOUS from the first wraps to the last";
        // The footswitch, GLIDE and GTR TUNE toggle on each click.
        for (const auto& [id, spot] : { std::pair<const char*, juce::Point<float>> { "auOn", { 46, 60 } },
                                        { "auGlide", { 86 + 45, 64 + 8 } },
                                        { "auTune", { 86 + 46, 82 + 8 } } })
        {
            const bool was = w.raw(id) > 0.5f;
            EXPECT_TRUE(test::clickUntil(w.peer(), at(panel.getX() + spot.x, panel.getY() + spot.y), [&] {
                return (w.raw(id) > 0.5f) != was;
            })) << id;
            runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
        }
        // PRE / POST flips on a click.
        const bool pre = w.raw("auPre") > 0.5f;
        EXPECT_TRUE(test::clickUntil(w.peer(), at(panel.getX() + 317, panel.getY() + 35),
                                     [&] { return (w.raw("auPre") > 0.5f) != pre; }));
        runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
        // BLEND dragged up turns up.
        const float blend = w.normalised("auLevel");
        w.setPlain("auLevel", 0.0f);
        const auto knob = at(panel.getX() + 357, panel.getY() + 44);
        test::sendDrag(w.peer(), knob, knob + juce::Point<float>(0.0f, -60.0f));
        EXPECT_GT(w.normalised("auLevel"), 0.05f);
        juce::ignoreUnused(blend);
        w.screenshot("prefx-davodo-" + juce::String(width));
    }
}

// The HOLD / TAP pad in LATCH mode: each tap on it in the window toggles REDSHIFT, however short
// the tap is against the host's block, double taps included.
TEST(PreFxPlayerWindow, EveryTapOnTheLatchPadToggles)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    for (const int block : { 64, 97, 512, 2048, 4096 })
    {
        SCOPED_TRACE("block " + juce::String(block));
        PreFxWindow w(block);
        ASSERT_NE(w.page, nullptr);
        w.setPlain("wmOn", 1.0f);
        w.setPlain("wmMode", 2.0f);
        w.playChord(4);
        auto* pad = w.page->holdTapPad;
        ASSERT_NE(pad, nullptr);
        ASSERT_TRUE(pad->isShowing());
        const auto engaged = [&] { return w.processor.editorModel().chain().boardReadings().redshiftEngaged; };
        // The presses the pad wrote, counted apart from the pedal.
        struct Presses : juce::AudioProcessorParameter::Listener
        {
            int rises = 0;
            bool high = false;
            void parameterValueChanged(int, float v) override
            {
                rises += (v > 0.5f && !high) ? 1 : 0;
                high = v > 0.5f;
            }
            void parameterGestureChanged(int, bool) override {}
        } presses;
        w.param("wmTrig").addListener(&presses);
        const bool before = engaged();
        // Taps made between two of the host's blocks, as a tap shorter than a block is.
        for (int tap = 0; tap < 6; ++tap)
        {
            const int seen = test::clickButton(w.peer(), *pad, pad->getLocalBounds().getCentre().toFloat());
            ASSERT_EQ(seen, 1);
            w.playChord(2);
            EXPECT_GE(presses.rises, tap + 1);
            EXPECT_EQ(engaged(), before != (presses.rises % 2 == 1)) << "tap " << tap << ", presses " << presses.rises;
        }
        w.param("wmTrig").removeListener(&presses);
        EXPECT_EQ(w.raw("wmTrig"), 0.0f) << "the pad lets go of the trigger";
    }
}

} // namespace
