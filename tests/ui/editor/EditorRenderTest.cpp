// The editor painted headless: probes of the header, the status strip, the toast and the dual
// frame; the shared look and feel; the hover tips of the dual view and the hover-help switch.
#include <gtest/gtest.h>

#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/AudioThreadPlayer.h"
#include "tests/support/TempUserFolder.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "tests/ui/PanelShots.h"
#include "ui/editor/DualMixer.h"
#include "ui/editor/DualViewText.h"
#include "ui/look/Palette.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/AboutPanel.h"
#include "ui/panels/TunerPanel.h"

#include <atomic>
#include <cmath>

namespace
{
using namespace virn;
using virn::test::setPlain;

juce::Image snapshot(VirnEditor& editor, float scale = 1.0f)
{
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, scale);
}

bool near(juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

bool anyPixel(const juce::Image& image, juce::Rectangle<int> area, std::function<bool(juce::Colour)> test)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test(image.getPixelAt(x, y)))
                return true;
    return false;
}

TEST(EditorRender, HeaderStripAndToastAtScaleOneAndTwo)
{
    // plain pages, so that the page area and the toast over it read the page colour
    VirnProcessor processor(false);
    test::RecordingEditor recording(processor);
    auto& editor = recording.editor;
    editor.setSize(1280, 840);
    editor.showStatus("Loaded a capture");
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = snapshot(editor, scale);
        auto at = [&](int x, int y) { return image.getPixelAt(int(x * scale), int(y * scale)); };
        EXPECT_TRUE(near(at(640, 400), juce::Colour(0xff0b0b0d))) << "the AMP page place: " << at(640, 400).toString();
        // No audio processed: the CPU well reads NO AUDIO in amber.
        const juce::Rectangle<int> cpuText(int(452 * scale), int(38 * scale), int(46 * scale), int(12 * scale));
        EXPECT_TRUE(anyPixel(image, cpuText, [](juce::Colour c) { return near(c, juce::Colour(0xffe6b040), 40); }))
            << scale;
        // The toast: a dark box with an amber outline just above the status strip.
        const int toastY = 840 - 86 + 4;
        EXPECT_TRUE(near(at(640, toastY), juce::Colour(0xff141417), 8)) << at(640, toastY).toString();
        const juce::Rectangle<int> outline(0, int((840 - 86) * scale) - 1, int(1280 * scale), 3);
        EXPECT_TRUE(anyPixel(image, outline, [](juce::Colour c) { return c.getRed() > 150 && c.getBlue() < 110; }));
    }
    editor.statusUntilMs = 0.0;
    const auto image = snapshot(editor);
    EXPECT_TRUE(near(image.getPixelAt(640, 840 - 86 + 4), juce::Colour(0xff0b0b0d))) << "an expired toast is gone";
}

// The gate's bar beside its knob, with the audio on a thread of its own: a hiss far below the
// threshold shuts the gate and the bar stands full and red; a loud note opens it and the bar is
// gone; with the gate off there is no bar whatever the input. In both gate modes.
TEST(EditorRender, GateMeterShowsHowFarTheGateIsClosing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    const juce::Rectangle<int> slot(202, 16, 6, 40);
    auto meterPixels = [&](const juce::Image& image) {
        return test::countPixels(image, slot.toFloat(), 1.0f, [](juce::Colour c) {
            return near(c, juce::Colour(0xffe0503c), 30) || near(c, juce::Colour(0xffe6b040), 30)
                   || near(c, juce::Colour(0xff6fdc78), 30);
        });
    };
    for (const bool track : { false, true })
    {
        SCOPED_TRACE(track ? "TRACK" : "classic");
        VirnProcessor processor(false);
        processor.setPlayConfigDetails(2, 2, rate, block);
        processor.prepareToPlay(rate, block);
        test::RecordingEditor recording(processor);
        auto& editor = recording.editor;
        editor.setSize(1280, 840);
        setPlain(processor, "gateOn", 1.0f);
        setPlain(processor, "gateTrack", track ? 1.0f : 0.0f);
        setPlain(processor, "gateThresh", -40.0f);
        std::atomic<bool> loud { false };
        const test::AudioThreadPlayer audio(processor, block, [&loud](long n, juce::AudioBuffer<float>& buffer) {
            uint32_t noise = uint32_t(n) * 2654435761u + 1u;
            for (int i = 0; i < block; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const double t = double(n * block + i) / rate;
                const float x = loud.load() ? float(0.5 * std::sin(6.283185307179586 * 220.0 * t))
                                            : 1.0e-4f * (float(noise >> 8) / 8388608.0f - 1.0f);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
        });
        const auto& stats = processor.blockStats;
        ASSERT_TRUE(test::pumpUntil([&] { return audio.blocks() > 20 && stats.gateGain.load() < 0.05f; }))
            << stats.gateGain.load();
        EXPECT_GT(meterPixels(snapshot(editor)), 6 * 36) << "a shut gate: a full bar";
        EXPECT_TRUE(near(snapshot(editor).getPixelAt(205, 30), juce::Colour(0xffe0503c), 30));

        loud.store(true);
        ASSERT_TRUE(test::pumpUntil([&] { return stats.gateGain.load() > 0.99f; })) << stats.gateGain.load();
        EXPECT_EQ(meterPixels(snapshot(editor)), 0) << "an open gate: no bar";

        loud.store(false);
        ASSERT_TRUE(test::pumpUntil([&] { return stats.gateGain.load() < 0.05f; })) << stats.gateGain.load();
        setPlain(processor, "gateOn", 0.0f);
        ASSERT_TRUE(test::pumpUntil([&] { return stats.gateGain.load() == 1.0f; }));
        EXPECT_EQ(meterPixels(snapshot(editor)), 0) << "the gate off: no bar";
    }
}

// What the header asks to be repainted, as a cached image of the root hears it.
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back({ 0, 0, 1280, 840 });
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}
};

// A processor prepared at 48 kHz in blocks of 10 ms, under a full-size editor whose meters the
// tests read.
struct MeteredEditor
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;
    static VirnProcessor& prepared(VirnProcessor& p)
    {
        p.setPlayConfigDetails(2, 2, rate, block);
        p.prepareToPlay(rate, block);
        return p;
    }
    MeteredEditor() { recording.editor.setSize(1280, 840); }

    VirnProcessor processor { false };
    test::RecordingEditor recording { prepared(processor) };
};

// The IN meter follows a steady input from one level to another: when the new level lights or
// darkens an LED, the meter is repainted, also when the two levels lie within a thousandth of
// full scale of each other (a steady hum just below and just above the lowest LED, a peak just
// below and just above the red one). The rig is muted by the tuner so that only the input moves.
TEST(EditorRender, LevelMetersRepaintWhenALedChanges)
{
    MeteredEditor f;
    constexpr int block = MeteredEditor::block;
    auto& processor = f.processor;
    auto& editor = f.recording.editor;
    setPlain(processor, "tunerOn", 1.0f);
    setPlain(processor, "tunerMute", 1.0f);
    auto* recorder = new RepaintRecorder;
    editor.root->setCachedComponentImage(recorder);
    const juce::Rectangle<int> inLeds(1214, 8, 12, 41);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    auto playSteady = [&](float level) {
        for (int n = 0; n < 40; ++n)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c), level, block);
            processor.processBlock(buffer, midi);
        }
    };
    auto repainted = [&] {
        return std::any_of(recorder->areas.begin(), recorder->areas.end(),
                           [&](const auto& area) { return area.intersects(inLeds); });
    };
    // Pairs of steady levels on both sides of an LED's threshold (-18 dB far off; -48, -36, -24
    // and -0.5 dB close by).
    const std::pair<float, float> crossings[] = {
        { 0.1f, 0.2f }, { 0.0037f, 0.0043f }, { 0.01551f, 0.0162f }, { 0.0626f, 0.0634f }, { 0.9437f, 0.9444f }
    };
    for (const auto& [below, above] : crossings)
        for (const bool rising : { true, false })
        {
            SCOPED_TRACE(juce::String(below, 5) + (rising ? " up to " : " down from ") + juce::String(above, 5));
            playSteady(rising ? below : above);
            test::runLoopFor(120);
            recorder->areas.clear();
            playSteady(rising ? above : below);
            EXPECT_TRUE(test::pumpUntil(repainted, 400));
        }
}

// The IN and OUT meters go dark when the audio stops (the interface unplugged, the host no
// longer playing): they stood lit at the last block's levels, beside the CPU well's NO AUDIO.
TEST(EditorRender, LevelMetersGoDarkWhenTheAudioStops)
{
    MeteredEditor f;
    constexpr double rate = MeteredEditor::rate;
    constexpr int block = MeteredEditor::block;
    auto& processor = f.processor;
    auto& editor = f.recording.editor;
    const juce::Rectangle<int> meters(1206, 5, 50, 47);
    auto meterImage = [&] { return snapshot(editor).getClippedImage(meters).createCopy(); };
    auto differing = [&](const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < meters.getHeight(); ++y)
            for (int x = 0; x < meters.getWidth(); ++x)
                n += near(a.getPixelAt(x, y), b.getPixelAt(x, y), 8) ? 0 : 1;
        return n;
    };
    const auto dark = meterImage();

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    long played = 0;
    // Plays a tone, the message loop running, until `done` or the time-out.
    auto playUntil = [&](auto done, int timeoutMs) {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (!done() && juce::Time::getMillisecondCounterHiRes() < end)
        {
            for (int i = 0; i < block; ++i, ++played)
            {
                const float x = float(0.5 * std::sin(6.283185307179586 * 1000.0 * double(played) / rate));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            processor.processBlock(buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
    };
    const auto lit = [&] { return differing(meterImage(), dark) > 100; };
    playUntil(lit, 3000);
    ASSERT_FALSE(editor.noAudio);
    EXPECT_GT(differing(meterImage(), dark), 100) << "the meters light while the audio runs";

    ASSERT_TRUE(test::pumpUntil([&] { return editor.noAudio; }, 3000));
    EXPECT_EQ(differing(meterImage(), dark), 0) << "no audio: the meters are dark";

    playUntil(lit, 3000);
    EXPECT_GT(differing(meterImage(), dark), 100) << "and light again when it comes back";
}

// The strip's latency keeps its unit whatever its digits (three from 96 kHz up or with the
// transposer on): the last letters of "smp", with the p's tail below the line, stand as tall as at
// two digits, where a cut text would end in the low dots of an ellipsis.
TEST(EditorRender, StatusStripLatencyKeepsItsUnit)
{
    VirnProcessor processor(false);
    test::RecordingEditor recording(processor);
    auto& editor = recording.editor;
    editor.setSize(1280, 840);
    constexpr float scale = 2.0f;
    auto inkRows = [&](int latency) {
        processor.setLatencySamples(latency);
        const auto image = snapshot(editor, scale);
        int rows = 0;
        for (int y = int((840 - 16) * scale); y < int(840 * scale); ++y)
        {
            bool ink = false;
            for (int x = int(1246 * scale); x < int(1256 * scale) && !ink; ++x)
                ink = image.getPixelAt(x, y).getBrightness() > 0.45f;
            rows += ink ? 1 : 0;
        }
        return rows;
    };
    const int twoDigits = inkRows(65);
    EXPECT_GE(twoDigits, 10);
    for (const int latency : { 100, 288, 2047 })
        EXPECT_GE(inkRows(latency), twoDigits * 3 / 4) << "LAT " << latency << " smp";
}

TEST(EditorRender, StatusStripDescribesEachViewOfTheDualRig)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    setPlain(processor, "ampModel", 1.0f);
    setPlain(*processor.getChainB(), "ampModel", 4.0f);
    EXPECT_TRUE(editor.statusStripRightText().startsWith("DAZU   ")) << editor.statusStripRightText();
    setPlain(processor, "dualOn", 1.0f);
    editor.selectDualView(1);
    const auto dot = juce::String::fromUTF8("\xc2\xb7");
    EXPECT_TRUE(editor.statusStripRightText().startsWith("A: DAZU  " + dot + "  B: VIRIVU BX"))
        << editor.statusStripRightText();
    editor.selectDualView(2);
    EXPECT_TRUE(editor.statusStripRightText().startsWith("B: VIRIVU BX")) << editor.statusStripRightText();
    setPlain(processor, "ampModel", 3.0f);
    editor.selectDualView(0);
    EXPECT_TRUE(editor.statusStripRightText().startsWith("CAPTURE " + dot + " empty")) << editor.statusStripRightText();
    // Never prepared, there is no rate to show or to estimate a round trip over; once prepared, in
    // the plug-in the round trip is estimated from twice the block plus the latency.
    EXPECT_TRUE(editor.statusStripRightText().endsWith("-- kHz  " + dot + "  BUF 512  " + dot + "  -- ms"))
        << editor.statusStripRightText();
    processor.setPlayConfigDetails(2, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    const auto roundTrip = (2.0 * 256 + processor.getLatencySamples()) * 1000.0 / 48000.0;
    EXPECT_TRUE(editor.statusStripRightText().endsWith("48.0 kHz  " + dot + "  BUF 256  " + dot + "  "
                                                       + juce::String(roundTrip, 1) + " ms"))
        << editor.statusStripRightText();
}

// The strip's texts are repainted when what they say changes, not only with a whole repaint:
// three amp picks in a row each show their own name. The whole editor is written at 1x and 2x.
TEST(EditorRender, StatusStripRepaintsWhenItsTextChanges)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    editor.setSize(1280, 840);
    editor.refreshStatusStrip();
    EXPECT_FALSE(editor.refreshStatusStrip()) << "nothing changed";
    for (const auto& [model, name] :
         { std::pair { 2.0f, "ZOZEROZOVO" }, { 1.0f, "DAZU" }, { 4.0f, "VIRIVU BX" }, { 0.0f, "DOVUDO" } })
    {
        setPlain(processor, "ampModel", model);
        EXPECT_TRUE(editor.refreshStatusStrip()) << name;
        EXPECT_TRUE(editor.shownStatusStrip.startsWith(name)) << editor.shownStatusStrip;
        EXPECT_FALSE(editor.refreshStatusStrip()) << name;
    }
    processor.parameters.state.setProperty("rigName", "Another Rig", nullptr);
    EXPECT_TRUE(editor.refreshStatusStrip()) << "the rig's name is on the strip too";

    // The pictures show the editor as a player sees it: after its timer has brought the pages up
    // to the last amp pick.
    auto* ampPage = dynamic_cast<ui::AmpPage*>(editor.pages[0]);
    ASSERT_NE(ampPage, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return ampPage->placedModel == 0; }));
    test::writeShot(snapshot(editor, 1.0f), "editor-1x.png");
    test::writeShot(snapshot(editor, 2.0f), "editor-2x.png");
}

// The strip's left text gives way to the right one: a capture with a long name, dropped on the
// AMP page, and an artist rig whose name, artist and link are long, each leave a clear gap
// before the right text begins, at 1x and 2x.
TEST(EditorRender, StatusStripTextsNeverRunIntoEachOther)
{
    test::TempUserFolder user;
    test::CaptureFolder captures;
    VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    VirnEditor editor(processor);
    editor.setSize(1280, 840);
    auto state = processor.parameters.state;

    // The brightest pixel of a band of the strip (canvas coordinates).
    auto brightest = [](const juce::Image& image, float scale, int x0, int x1) {
        int most = 0;
        for (int y = int((840 - 16 + 2) * scale); y < int((840 - 2) * scale); ++y)
            for (int x = int(float(x0) * scale); x < int(float(x1) * scale); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                most = std::max(most, (c.getRed() + c.getGreen() + c.getBlue()) / 3);
            }
        return most;
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "a capture with a long name",
          [&] {
              const auto file = test::writeLinearCapture(captures.dir,
                                                         juce::String::fromUTF8("\xc3\x9c"
                                                                                "berdrive \xc3\x84"
                                                                                "mp \xc3\x87"
                                                                                "apture \xe2\x80\x94 Tr\xc3\xa8"
                                                                                "s Long Name "
                                                                                "\xce\xa9"
                                                                                "mega Edition 2027 Deluxe.nam"),
                                                         { 0.5f, 0.2f, 0.1f });
              setPlain(processor, "ampModel", 3.0f);
              editor.selectPage(0);
              editor.filesDropped({ file.getFullPathName() }, 640, 400);
              ASSERT_TRUE(test::pumpUntil([&] { return processor.captures().ampCaptureView().loaded; }));
          } },
        { "an artist rig with long names",
          [&] {
              setPlain(processor, "ampModel", 0.0f);
              state.setProperty("rigKind", "artist", nullptr);
              state.setProperty("rigName", "Saturday Night Gig Lead With The Long Delay And Hall Reverbs", nullptr);
              state.setProperty("rigArtist", "The Extraordinarily Long Named Touring Guitarist", nullptr);
              state.setProperty("rigArtistUrl", "https://www.extraordinarily-long-named-guitarist.example.com/rigs",
                                nullptr);
          } },
    };
    for (const auto& [what, arrange] : cases)
    {
        SCOPED_TRACE(what);
        arrange();
        const float rightWidth = juce::Font(10.0f).getStringWidthFloat(editor.statusStripRightText());
        const int rightStart = 10 + 1066 - int(std::ceil(rightWidth));
        ASSERT_GT(rightStart, 400) << "the right text leaves the left one room";
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = snapshot(editor, scale);
            // Between the right text's end and the CPU label only the strip itself shows.
            const int background = brightest(image, scale, 1078, 1088);
            EXPECT_LE(brightest(image, scale, rightStart - 10, rightStart - 1), background + 12)
                << "the left text runs into the right one at x " << rightStart << ", scale " << scale;
            EXPECT_GT(brightest(image, scale, 10, 60), background + 40) << "the left text is there, scale " << scale;
        }
    }
}

TEST(EditorRender, DualFrameDrawsOnlySideBySideOnTheChainPages)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    editor.setSize(1280, 840);
    setPlain(processor, "dualOn", 1.0f);
    auto divider = [&] { return snapshot(editor).getPixelAt(640, 300); };
    editor.selectPage(0);
    editor.selectDualView(1);
    EXPECT_GT(divider().getBrightness(), 0.5f) << "the glowing divider: " << divider().toString();
    editor.selectPage(3);
    EXPECT_TRUE(near(divider(), juce::Colour(0xff0b0b0d))) << "no frame over the EQ page";
    editor.selectPage(1);
    editor.selectDualView(2);
    const auto fullSize = divider();
    setPlain(processor, "dualOn", 0.0f);
    EXPECT_TRUE(near(fullSize, divider())) << "none over a chain shown full size: the page's own pixel";
}

TEST(EditorLookAndFeel, EditorsShareOneDefaultAndReleaseItWithTheLast)
{
    VirnProcessor a(false), b(false);
    auto first = std::make_unique<VirnEditor>(a);
    auto second = std::make_unique<VirnEditor>(b);
    EXPECT_EQ(first->defaultLookAndFeel, second->defaultLookAndFeel);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), first->defaultLookAndFeel.get());
    std::weak_ptr<ui::VirnLookAndFeel> shared = first->defaultLookAndFeel;
    first.reset();
    EXPECT_FALSE(shared.expired());
    EXPECT_EQ(VirnEditor::openEditorCount(), 1);
    second.reset();
    EXPECT_TRUE(shared.expired());
    EXPECT_EQ(dynamic_cast<ui::VirnLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the framework's own default is back";
    auto third = std::make_unique<VirnEditor>(a);
    EXPECT_NE(third->defaultLookAndFeel, nullptr);
}

// A knob of a half names its chain and its own chain's value; outside the side-by-side view
// its own tip comes back. A double-click on a half's empty spot opens it full size.
TEST(DualHover, KnobTipsFollowTheHalfAndDoubleClickOpensIt)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    setPlain(processor, "dualOn", 1.0f);
    editor.selectPage(2);
    editor.selectDualView(1);
    setPlain(processor, "ampGain", 2.0f);
    setPlain(*processor.getChainB(), "ampGain", 8.0f);
    juce::Slider knob;
    knob.getProperties().set("pid", "ampGain");
    knob.setTooltip("GAIN: drives the preamp");
    knob.setRange(0.0, 10.0);
    editor.pagesB[2]->addAndMakeVisible(knob);
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &knob, &knob, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                 false);
    editor.hoverB.mouseEnter(event);
    const auto valueB = processor.getChainB()->parameters.getParameter("ampGain")->getCurrentValueAsText();
    const auto shown = ui::tidyHoverValue(valueB, { 0.0, 10.0 });
    EXPECT_EQ(knob.getTooltip(), ui::dualHoverTip(true, "GAIN: drives the preamp", {}, shown));
    EXPECT_TRUE(shown.startsWith("8")) << "chain B's value, not chain A's: " << shown;
    editor.selectDualView(0);
    editor.hoverB.mouseEnter(event);
    EXPECT_EQ(knob.getTooltip(), "GAIN: drives the preamp");

    editor.selectDualView(1);
    editor.hoverB.mouseDoubleClick(event);
    EXPECT_EQ(editor.dualView, ui::DualView::sideBySide) << "a double-click on a knob keeps the view";
    const juce::MouseEvent onPage(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, editor.pagesB[2], editor.pagesB[2], juce::Time::getCurrentTime(), {},
                                  juce::Time::getCurrentTime(), 2, false);
    editor.hoverB.mouseDoubleClick(onPage);
    EXPECT_EQ(editor.dualView, ui::DualView::chainB);
    EXPECT_TRUE(editor.pagesB[2]->isVisible());
    EXPECT_FALSE(editor.pages[2]->isVisible());
    editor.pagesB[2]->removeChildComponent(&knob);
}

TEST(EditorPanels, HoverHelpSwitchAndAboutButton)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    EXPECT_NE(editor.tooltipWindow, nullptr) << "tips are on when no setting says otherwise";
    editor.aboutPanel->showTipsToggle.setToggleState(false, juce::sendNotification);
    editor.aboutPanel->showTipsToggle.onClick();
    EXPECT_EQ(editor.tooltipWindow, nullptr);
    {
        VirnEditor again(processor);
        EXPECT_EQ(again.tooltipWindow, nullptr) << "the choice is kept in ui-settings.json";
        EXPECT_FALSE(again.aboutPanel->showTipsToggle.getToggleState());
    }
    editor.aboutPanel->showTipsToggle.setToggleState(true, juce::dontSendNotification);
    editor.aboutPanel->showTipsToggle.onClick();
    EXPECT_NE(editor.tooltipWindow, nullptr);

    editor.aboutButton->onClick();
    EXPECT_TRUE(editor.aboutPanel->isVisible());
    editor.aboutButton->onClick();
    EXPECT_FALSE(editor.aboutPanel->isVisible());
    editor.aboutButton->onClick();
    editor.aboutPanel->closeButton.onClick();
    EXPECT_FALSE(editor.aboutPanel->isVisible());

    setPlain(processor, "tunerOn", 1.0f);
    EXPECT_TRUE(editor.tunerButton->getToggleState()) << "the TUNER button follows tunerOn";
}

} // namespace

namespace
{
using namespace virn;

TEST(EditorPanels, TunerFollowsTunerOnAndKeepsItsReferenceInRange)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    ASSERT_NE(editor.tunerPanel, nullptr);
    EXPECT_EQ(editor.tunerPanel->getBounds(), juce::Rectangle<int>(260, 254, 760, 300));
    test::setPlain(processor, "tunerOn", 1.0f);
    for (int i = 0; i < 200 && !editor.tunerPanel->isVisible(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_TRUE(editor.tunerPanel->isVisible());
    for (int i = 0; i < 15; ++i)
        editor.tunerPanel->refUp.onClick();
    EXPECT_EQ(processor.parameters.getRawParameterValue("tunerRef")->load(), 450.0f);
    for (int i = 0; i < 30; ++i)
        editor.tunerPanel->refDown.onClick();
    EXPECT_EQ(processor.parameters.getRawParameterValue("tunerRef")->load(), 430.0f);
    editor.tunerPanel->chromaticButton.setToggleState(true, juce::dontSendNotification);
    editor.tunerPanel->chromaticButton.onClick();
    EXPECT_EQ(processor.parameters.state.getProperty("tunerMode").toString(), "chromatic");
    editor.tunerPanel->closeButton.onClick();
    EXPECT_EQ(processor.parameters.getRawParameterValue("tunerOn")->load(), 0.0f);
    for (int i = 0; i < 200 && editor.tunerPanel->isVisible(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(editor.tunerPanel->isVisible());
    EXPECT_FALSE(editor.tunerButton->getToggleState()) << "the TUNER button goes dark with it";
}

} // namespace
