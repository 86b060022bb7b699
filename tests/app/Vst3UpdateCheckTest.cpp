// The update check of the VST3 bundle inside a plug-in validator, as JUCE's hosting code loads
// it: the validator is the host program, not the bundle's own library.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3BundleLoader.h"
#include "storage/UserDataStore.h"
#include "support/TempUserFolder.h"
#include "support/X11Screenshot.h"
#include "support/XvfbDisplay.h"

namespace
{

// This test program counts as a validator by its name. A player with rigs who has not seen this
// version's notes would get the what's-new card (and a forced check of the maker's feed) in any
// other host; a validator gets neither, and the player's settings stay as they were.
TEST(Vst3UpdateCheck, AValidatorHostGetsNoWhatsNewCardAndNoCheck)
{
    auto& xvfb = virn::test::XvfbDisplay::forProcess();
    ASSERT_TRUE(xvfb.ok());
    virn::test::ignoreXErrors();
    virn::test::TempUserFolder user;
    ASSERT_TRUE(user.dir.getChildFile("Rigs").createDirectory().wasOk());
    auto plugin = virn::test::loadVst3Bundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        // The decision is taken while the editor is built.
        EXPECT_TRUE(virn::readUiSetting("whatsNewSeen").isVoid())
            << user.dir.getChildFile("ui-settings.json").loadFileAsString();
    }
    plugin->editorBeingDeleted(nullptr);
    plugin.reset();
}

} // namespace
