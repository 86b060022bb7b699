// The rig bar's buttons clicked as a player clicks them: the editor in a real window on the
// test's Xvfb, the pointer sent through the window's peer, the rigs in a user folder of the
// test's own.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "ui/editor/VirnEditor.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/NameDialog.h"

// Xlib's macros last: they would clash with the names above.
#include "support/TestWindow.h"

namespace
{
using namespace virn;
using test::pumpUntil;

// "Rig 1" and "Rig #1" share one file name, so saving the one replaces the other: the question
// that the SAVE button leads to names the rig that goes.
TEST(RigBarWindow, SavingOverARigOfTheSameFileNameAsksAboutThatRig)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::TempUserFolder folder;
    VirnProcessor processor { false };
    ASSERT_EQ(savePresetTree(rigsDir(), "Rig #1", ".virnrig", processor.rigs().makeRigTree("Rig #1"), false), "");
    auto editor = std::make_unique<VirnEditor>(processor);
    test::showInTestWindow(*editor);
    auto& bar = *editor->rigBar;
    auto& dialog = *editor->nameDialog;

    // SAVE is lit for a rig once it is edited after it settled.
    ASSERT_TRUE(pumpUntil([&] { return bar.baselineRig.isValid(); }, 60000));
    auto* gain = processor.parameters.getParameter("ampGain");
    gain->setValueNotifyingHost(gain->getValue() > 0.5f ? 0.1f : 0.9f);
    ASSERT_TRUE(pumpUntil([&] { return bar.dirty; }, 5000)) << int(bar.kind) << " " << bar.name;

    auto click = [&](juce::Point<float> local) {
        test::sendClick(*editor->getPeer(), editor->getPeer()->getComponent().getLocalPoint(&bar, local));
    };
    click(ui::RigBar::zoneArea(ui::RigBar::Zone::Save, bar.getWidth()).getCentre());
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.title, "SAVE RIG AS");
    dialog.field.setText("Rig 1", false);
    dialog.accept();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.title, "REPLACE RIG?");
    EXPECT_EQ(dialog.prompt, "A rig called \"Rig #1\" already exists. Replace it?");
    dialog.cancel();
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray("Rig #1")) << "cancelling keeps it";

    editor->setVisible(false);
    editor->removeFromDesktop();
}

} // namespace
