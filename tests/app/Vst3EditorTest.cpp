// The VST3 bundle's editor, opened the way a host opens it: JUCE's hosting code creates the
// plug-in's view in a window of its own on the test's Xvfb, resizes it and closes it.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3BundleLoader.h"
#include "support/X11Screenshot.h"
#include "support/XvfbDisplay.h"

namespace
{

void runLoopUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!done() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

TEST(Vst3Editor, OpensResizesAndClosesInAHostWindow)
{
    auto& xvfb = virn::test::XvfbDisplay::forProcess();
    ASSERT_TRUE(xvfb.ok());
    virn::test::ignoreXErrors();
    auto plugin = virn::test::loadVst3Bundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1280) << "the player's own editor, at its full size on a large display";
        EXPECT_EQ(editor->getHeight(), 840);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        runLoopUntil([&] { return editor->isShowing() && editor->getPeer() != nullptr; });
        ASSERT_TRUE(editor->isShowing());
        runLoopUntil([] { return false; }, 300);

        editor->setSize(960, 630);
        runLoopUntil([&] { return editor->getWidth() == 960; });
        EXPECT_EQ(editor->getWidth(), 960);
        EXPECT_EQ(editor->getHeight(), 630);
        runLoopUntil([] { return false; }, 300);
        editor->setVisible(false);
        editor->removeFromDesktop();
        // The framework's X embedding answers a window's configure event with an asynchronous
        // call that holds its own address: the window's last events are handled, and their
        // calls made, before the editor goes.
        runLoopUntil([] { return false; }, 300);
    }
    plugin->editorBeingDeleted(nullptr);
    runLoopUntil([] { return false; }, 200);
    plugin.reset();
}

} // namespace

// A host on a 125 %, 150 % or 200 % screen scales the editor by its factor. The editor then opens
// at the size that screen allows at that scale, as it opens at the size a plain screen allows,
// and follows the factor back; a size the player dragged it to stays, only scaled.
TEST(Vst3Editor, OpensWithinTheScreenAtTheHostsScale)
{
    auto& xvfb = virn::test::XvfbDisplay::forProcess();
    ASSERT_TRUE(xvfb.ok());
    virn::test::ignoreXErrors();
    auto plugin = virn::test::loadVst3Bundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    const juce::Point<int> screen(1600, 1000); // the test's display
    // The canvas scaled to what the screen holds at the host's scale: the screen less 60 x 100
    // pixels of the host's own, within half and full size.
    const auto expected = [&](double hostScale) {
        const double w = screen.x / hostScale, h = screen.y / hostScale;
        const double s = juce::jlimit(0.5, 1.0, juce::jmin((w - 60.0) / 1280.0, (h - 100.0) / 840.0));
        return juce::Point<double>(int(1280 * s) * hostScale, int(840 * s) * hostScale);
    };
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        runLoopUntil([&] { return editor->isShowing() && editor->getPeer() != nullptr; });
        runLoopUntil([] { return false; }, 300);
        ASSERT_EQ(editor->getBounds(), juce::Rectangle<int>(1280, 840));

        for (const double hostScale : { 1.5, 2.0, 1.25, 1.0 })
        {
            editor->setScaleFactor(float(hostScale));
            const auto want = expected(hostScale);
            runLoopUntil(
                [&] {
                    return std::abs(editor->getWidth() - want.x) <= 3 && std::abs(editor->getHeight() - want.y) <= 3;
                },
                5000);
            EXPECT_NEAR(editor->getWidth(), want.x, 3) << "host scale " << hostScale;
            EXPECT_NEAR(editor->getHeight(), want.y, 3) << "host scale " << hostScale;
            EXPECT_LE(editor->getWidth(), screen.x) << "host scale " << hostScale;
            EXPECT_LE(editor->getHeight(), screen.y) << "host scale " << hostScale;
        }

        // Two factors in a row, before the loop runs: the last one counts.
        editor->setScaleFactor(1.5f);
        editor->setScaleFactor(2.0f);
        const auto last = expected(2.0);
        runLoopUntil(
            [&] { return std::abs(editor->getWidth() - last.x) <= 3 && std::abs(editor->getHeight() - last.y) <= 3; },
            5000);
        runLoopUntil([] { return false; }, 300);
        EXPECT_NEAR(editor->getWidth(), last.x, 3);
        EXPECT_NEAR(editor->getHeight(), last.y, 3);
        editor->setScaleFactor(1.0f);
        runLoopUntil([&] { return editor->getWidth() == 1280; }, 5000);
        ASSERT_EQ(editor->getBounds(), juce::Rectangle<int>(1280, 840));

        // Dragged to a size of the player's own, the editor keeps it when the factor changes.
        editor->setSize(1000, 657);
        runLoopUntil([&] { return editor->getWidth() == 1000; });
        runLoopUntil([] { return false; }, 300);
        editor->setScaleFactor(1.5f);
        runLoopUntil([&] { return editor->getWidth() != 1000; }, 5000);
        runLoopUntil([] { return false; }, 500);
        EXPECT_NEAR(editor->getWidth(), 1500, 3);
        EXPECT_NEAR(editor->getHeight(), 985, 3);

        editor->setVisible(false);
        editor->removeFromDesktop();
        runLoopUntil([] { return false; }, 300);
    }
    plugin->editorBeingDeleted(nullptr);
    runLoopUntil([] { return false; }, 200);
    plugin.reset();
}
