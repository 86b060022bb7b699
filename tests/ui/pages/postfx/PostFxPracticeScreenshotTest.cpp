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
