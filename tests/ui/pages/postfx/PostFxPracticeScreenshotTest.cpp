// Both pages in a state worth looking at, painted headless through the program's look and feel
// and written into the build folder (ui-post-fx-page.png, ui-practice-page.png). Probes a few
// pixels the practice page must show, at scale 1 and 2.
#include "support/WavFiles.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/look/VirnLookAndFeel.h"
#include "ui/pages/postfx/PostFxPage.h"
#include "ui/pages/practice/PracticePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{

TEST(PageScreenshots, PostFxPage)
{
    test::TemporaryUserFolder user;
    VirnProcessor processor(false);
    test::RecordingServices services;
    ui::VirnLookAndFeel lnf;
    ui::PostPage page(processor.editorModel(), services);
    page.setLookAndFeel(&lnf);
    for (const char* id : { "tlOn", "slOn", "vlOn", "dbOn", "tlSync" })
        test::setPlain(processor, id, 1.0f);
    page.selectTimeLabPreset(2);
    page.applyHarmonyPreset(7);
    page.refreshFromState();
    const auto shot = page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(test::writeBuildPicture(shot, "ui-post-fx-page.png"));
    EXPECT_EQ(shot.getWidth(), 1280);
    // The lit ZADA ZAZ display prints amber on near-black.
    const auto display = page.rackCentred(718, 95, 436, 70).toNearestInt();
    int amber = 0;
    for (int x = display.getX(); x < display.getRight(); ++x)
        for (int y = display.getY(); y < display.getBottom(); ++y)
            if (const auto c = shot.getPixelAt(x, y); c.getRed() > 200 && c.getBlue() < 120)
                ++amber;
    EXPECT_GT(amber, 50);
    page.setLookAndFeel(nullptr);
}

// Bright print (cream lettering, legends) inside a page rectangle of a snapshot at the given scale.
int brightPixels(const juce::Image& shot, juce::Rectangle<float> area, float scale)
{
    const auto r = (area * scale).toNearestInt().getIntersection(shot.getBounds());
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += shot.getPixelAt(x, y).getBrightness() > 0.7f ? 1 : 0;
    return n;
}

// The rack art is among the program's pictures, and what it prints reads on the page at 1x and
// 2x: the module names, the knob captions, the button legends and the preset captions.
TEST(PageScreenshots, PostFxRackArtPrintsNamesCaptionsAndLegends)
{
    test::TemporaryUserFolder user;
    VirnProcessor processor(false);
    test::RecordingServices services;
    ui::VirnLookAndFeel lnf;
    ui::PostPage page(processor.editorModel(), services);
    page.setLookAndFeel(&lnf);
    ASSERT_TRUE(page.rackImage.isValid());
    ASSERT_TRUE(page.binaryImage.isValid());
    EXPECT_EQ(page.rackImage.getWidth(), 1280);
    EXPECT_EQ(page.rackImage.getHeight(), 1010);
    EXPECT_EQ(page.binaryImage.getWidth(), 1280);
    EXPECT_EQ(page.binaryImage.getHeight(), 154);
    for (const char* id : { "tlOn", "slOn", "vlOn", "dbOn" })
        test::setPlain(processor, id, 1.0f);
    page.refreshFromState();

    struct Print
    {
        const char* what;
        juce::Rectangle<float> area; // page px
        int least;                   // bright pixels at 1x
    };
    const Print prints[] = {
        { "ZADA ZAZ", page.rackRect(236, 272, 460, 312), 150 },
        { "DARUV EDO", page.rackRect(430, 602, 680, 642), 150 },
        { "VOICELAB", page.rackRect(250, 946, 470, 986), 150 },
        { "TIME", page.rackCentred(315, 235, 110, 18), 8 },
        { "LO CUT", page.rackCentred(957, 235, 110, 18), 8 },
        { "DECAY", page.rackCentred(441.5f, 564.5f, 110, 18), 8 },
        { "MOD", page.rackCentred(1054.4f, 564.5f, 110, 18), 8 },
        { "HARMONY", page.rackCentred(1061, 799, 110, 14), 8 },
        { "LEVEL of voice 4", page.rackCentred(1107, 889, 80, 16), 8 },
        { "MIX of VOICELAB", page.rackCentred(185, 923, 80, 18), 5 },
        { "PRESET of ZADA ZAZ", page.rackRect(740, 282, 812, 304), 8 },
        { "PRESET of DARUV EDO", page.rackCentred(376, 593, 64, 16), 8 },
        { "the previous preset's chevron", page.rackCentred(862.8f, 292.5f, 40, 30), 15 },
        { "the next preset's chevron", page.rackCentred(964.4f, 292.5f, 40, 30), 15 },
        { "TAP", page.rackCentred(1097, 118.9f, 40, 18), 5 },
        { "FREEZE", page.rackCentred(296.4f, 527.4f, 70, 24), 8 },
        { "V1", page.rackCentred(280, 867, 40, 28), 5 },
    };
    for (float scale : { 1.0f, 2.0f })
    {
        const auto shot = page.createComponentSnapshot(page.getLocalBounds(), true, scale);
        ASSERT_TRUE(test::writeBuildPicture(shot, scale == 1.0f ? "ui-post-fx-rack-1x.png" : "ui-post-fx-rack-2x.png"));
        for (const auto& print : prints)
            EXPECT_GE(brightPixels(shot, print.area, scale), int(float(print.least) * scale * scale))
                << print.what << " at scale " << scale;
        // Between the names, the panel stays dark: the print is lettering, not a light panel.
        EXPECT_LT(brightPixels(shot, page.rackRect(500, 140, 520, 150), scale), 4) << scale;
    }

    // Each module's lamp, lit and dark: the brightest pixel round the lamp's centre.
    const juce::Point<float> lamps[] = { page.stripPoint(215, 30), page.rackPoint(185.6f, 71.5f),
                                         page.rackPoint(184.2f, 401), page.rackPoint(186, 727.5f) };
    const auto lampLight = [&](const juce::Image& shot, juce::Point<float> at) {
        float most = 0.0f;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                most = std::max(
                    most, shot.getPixelAt(juce::roundToInt(at.x) + dx, juce::roundToInt(at.y) + dy).getBrightness());
        return most;
    };
    const auto lit = page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f);
    for (const char* id : { "tlOn", "slOn", "vlOn", "dbOn" })
        test::setPlain(processor, id, 0.0f);
    page.refreshFromState();
    const auto dark = page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(test::writeBuildPicture(dark, "ui-post-fx-rack-off-1x.png"));
    for (const auto& at : lamps)
    {
        EXPECT_GT(lampLight(lit, at), 0.85f) << at.toString();
        EXPECT_LT(lampLight(dark, at), 0.3f) << at.toString();
    }
    page.setLookAndFeel(nullptr);
}

TEST(PageScreenshots, PracticePage)
{
    test::TemporaryUserFolder user;
    VirnProcessor processor(false);
    processor.prepareToPlay(48000.0, 512);
    test::RecordingServices services;
    ui::VirnLookAndFeel lnf;
    ui::PracticePage page(processor.editorModel(), services);
    page.setLookAndFeel(&lnf);

    const auto song = user.root.getChildFile("Practice tune.wav");
    juce::AudioBuffer<float> audio(2, 48000 * 3);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, 0.3f * float(std::sin(0.05 * i)));
    audio.copyFrom(1, 0, audio, 0, 0, audio.getNumSamples());
    test::writeWav(song, audio);
    page.loadSong(song);
    ASSERT_TRUE(test::pumpUntil([&] { return !page.isWorking(); }));
    test::setPlain(processor, "mtOn", 1.0f);
    page.refreshFromState();

    for (float scale : { 1.0f, 2.0f })
    {
        const auto shot = page.createComponentSnapshot(page.getLocalBounds(), true, scale);
        if (scale == 1.0f)
        {
            ASSERT_TRUE(test::writeBuildPicture(shot, "ui-practice-page.png"));
        }
        auto at = [&](int x, int y) { return shot.getPixelAt(int(float(x) * scale), int(float(y) * scale)); };
        // The bars: the player's empty trough at the start of a loaded song, the looper's too.
        EXPECT_LT(at(1200, 238).getBrightness(), 0.1f) << scale;
        EXPECT_LT(at(300, 238).getBrightness(), 0.1f) << scale;
        // The player's progress mark is at least 4 px of green at the bar's start.
        const auto mark = at(902, 238);
        EXPECT_GT(mark.getGreen(), 180) << scale;
        EXPECT_GT(mark.getGreen(), mark.getBlue() + 40) << scale;
        // The panel titles print light on the plates.
        int light = 0;
        for (int x = 46; x < 150; ++x)
            light += at(x, 68).getBrightness() > 0.75f ? 1 : 0;
        EXPECT_GT(light, 5) << "the ECLIPSE title at scale " << scale;
    }
    page.setLookAndFeel(nullptr);
}

} // namespace
} // namespace virn
