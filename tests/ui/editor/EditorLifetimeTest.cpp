// Editors of two players opened and closed again and again while both players' audio runs, as a
// host does when the player opens and closes plug-in windows: each editor busy when it goes (the
// dual view up, panels and dialogs open, a rig load on its way, a status line showing), closed in
// either order. Whatever reaches a closed editor afterwards (the players' change messages, an
// update message, a rig load's answer, parameter changes) must find nothing of it; the address
// sanitizer build runs this for reads of an editor that is gone.
#include <gtest/gtest.h>

#include "processor/UpdateCheck.h"
#include "rig/FactoryRig.h"
#include "tests/support/AudioThreadPlayer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TempUserFolder.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/RigLoadWait.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/AboutPanel.h"
#include "ui/widgets/NameDialog.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
using namespace virn;

struct PlayedProcessor
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 128;

    PlayedProcessor()
    {
        processor.setPlayConfigDetails(2, 2, rate, block);
        processor.prepareToPlay(rate, block);
        audio = std::make_unique<test::AudioThreadPlayer>(processor, block, test::pluckEveryHalfSecond,
                                                          [this](const juce::AudioBuffer<float>& output) {
                                                              for (int ch = 0; ch < 2; ++ch)
                                                                  for (int i = 0; i < block; ++i)
                                                                      if (!std::isfinite(output.getSample(ch, i)))
                                                                          nonFinite.fetch_add(1);
                                                          });
    }
    ~PlayedProcessor() { audio.reset(); }

    VirnProcessor processor { false };
    std::atomic<long> nonFinite { 0 };
    std::unique_ptr<test::AudioThreadPlayer> audio;
};

// Leaves the editor as a player in the middle of something leaves it.
void keepBusy(VirnEditor& editor, VirnProcessor& processor, int round)
{
    editor.setSize(1280, 840);
    test::setPlain(processor, "dualOn", 1.0f);
    editor.selectPage(round % 3);
    editor.selectDualView(ui::DualView::sideBySide);
    test::setPlain(processor, "tunerOn", round % 2 == 0 ? 1.0f : 0.0f);
    editor.aboutButton->onClick();
    editor.showStatus("Round " + juce::String(round));
    if (round % 3 == 1)
        editor.askText("SAVE RIG", "Name of the rig", "My rig", "SAVE", [](const juce::String&) {});
    else if (round % 3 == 2)
        editor.togglePresetMenu();
    // A rig load whose answer comes after the editor may have gone.
    editor.loadFactoryRig(round % int(factoryRigs().size()));
}

TEST(EditorLifetime, EditorsOfTwoPlayersOpenAndCloseWhileTheirAudioRuns)
{
    const test::TempUserFolder user;
    PlayedProcessor a, b;
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE("round " + juce::String(round));
        auto first = std::make_unique<VirnEditor>(a.processor);
        auto second = std::make_unique<VirnEditor>(b.processor);
        EXPECT_EQ(VirnEditor::openEditorCount(), 2);
        keepBusy(*first, a.processor, round);
        keepBusy(*second, b.processor, round + 1);
        // The refresh timers run with the audio, the pages follow it.
        const long until = a.audio->blocks() + 40;
        ASSERT_TRUE(test::pumpUntil([&] { return a.audio->blocks() >= until; }));
        test::runLoopFor(round % 2 == 0 ? 0 : 150);

        // Closed in either order; the one left keeps working, then goes too.
        auto& goesFirst = round % 2 == 0 ? first : second;
        auto& goesLast = round % 2 == 0 ? second : first;
        goesFirst.reset();
        EXPECT_EQ(VirnEditor::openEditorCount(), 1);
        test::runLoopFor(60);
        goesLast->selectPage(ui::Page::cab);
        goesLast->showStatus("Still here");
        test::runLoopFor(60);
        goesLast.reset();
        EXPECT_EQ(VirnEditor::openEditorCount(), 0);

        // What still reaches the editors' old addresses: change messages, an update message,
        // the rig loads' answers, a host moving parameters the editors showed.
        for (auto* p : { &a.processor, &b.processor })
        {
            p->sendChangeMessage();
            test::setPlain(*p, "dualOn", 0.0f);
            test::setPlain(*p, "tunerOn", 0.0f);
            test::setPlain(*p, "ampGain", float(round));
        }
        update::broadcaster().sendChangeMessage();
        ASSERT_TRUE(test::waitForRigFiles(a.processor));
        ASSERT_TRUE(test::waitForRigFiles(b.processor));
        test::runLoopFor(100);
    }
    EXPECT_EQ(dynamic_cast<ui::VirnLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the framework's own default look is back with the last editor";
    const long before = a.audio->blocks();
    ASSERT_TRUE(test::pumpUntil([&] { return a.audio->blocks() > before + 10; })) << "the audio plays on";
    EXPECT_EQ(a.nonFinite.load(), 0);
    EXPECT_EQ(b.nonFinite.load(), 0);
}

} // namespace
