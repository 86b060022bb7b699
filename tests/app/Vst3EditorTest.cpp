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
