// The EQ page's construction and views, the "EQ PRESETS" box, the state signature and the band
// refresh, on a chain of fakes.
#include <gtest/gtest.h>

#include "tests/ui/EqPageTestSupport.h"
#include "ui/pages/eq/TenPresetBar.h"
#include "ui/pages/eq/TenValueParser.h"

#include <cmath>

namespace
{
using namespace virn;
using test::rawValue;
using test::setPlain;

// The page picks its view once, in its constructor, from teqOn, so the test builds two pages on
// one chain with the switch off and then on. After that selectEqView moves between the views,
// hiding the controls of the view it leaves. An open value edit belongs to the TEN view and is
// lost on the way out, neither applied nor restored.
TEST(EqPage, OpensInTheViewTeqOnNames)
{
    test::FakeChain chain;
    test::RecordingServices services;
    {
        ui::EqPage page(chain.editorModel(), services);
        EXPECT_FALSE(page.tenViewShown);
        EXPECT_FALSE(page.tenPresetBar->isVisible());
        EXPECT_TRUE(page.eqPresetCombo->isVisible());
        // Id 0 is JUCE's "nothing selected", which is why the box shows its title text.
        EXPECT_EQ(page.eqPresetCombo->getSelectedId(), 0);
        EXPECT_EQ(page.eqPresetCombo->getTextWhenNothingSelected(), "EQ PRESETS");
        EXPECT_TRUE(page.viewButtons[0]->getToggleState());
        EXPECT_EQ(page.eqPresetCombo->getBounds(), juce::Rectangle<int>(1080, 16, 180, 28));
    }
    // The first page is gone by now, so only the new one's constructor can act on this change.
    setPlain(chain, "teqOn", 1.0f);
    ui::EqPage page(chain.editorModel(), services);
    EXPECT_TRUE(page.tenViewShown);
    EXPECT_TRUE(page.tenPresetBar->isVisible());
    EXPECT_FALSE(page.eqPresetCombo->isVisible()) << "the 9-band controls are hidden";
    EXPECT_TRUE(page.viewButtons[1]->getToggleState());
    EXPECT_FALSE(page.viewButtons[0]->getToggleState());
    EXPECT_TRUE(page.viewButtons[0]->isVisible());
    EXPECT_FALSE(page.valueEditor->isVisible());

    page.openValueEditor(ui::tenValueGain, 2);
    page.valueEditor->setText({});
    // insertTextAtCaret passes through the editor's input filter as typing does, while setText
    // bypasses it; the length limit would not show with setText.
    page.valueEditor->insertTextAtCaret(juce::String::repeatedString("9", 20));
    EXPECT_EQ(page.valueEditor->getText().length(), 16) << "more than 16 characters are refused";
    page.selectEqView(false);
    EXPECT_FALSE(page.valueEditor->isVisible()) << "leaving the TEN view drops the edit";
    // The editor was opened on band index 2, which is teqG3. Its sixteen nines must not reach the
    // parameter.
    EXPECT_EQ(rawValue(chain, "teqG3"), 0.0f) << "without applying it";
    EXPECT_TRUE(page.eqPresetCombo->isVisible());
    EXPECT_FALSE(page.tenPresetBar->isVisible());
    page.selectEqView(true);
    EXPECT_FALSE(page.valueEditor->isVisible()) << "coming back does not reopen it";
}

TEST(EqPage, GraphicPresetsWriteTheBandsAndCutsAsOwnGestures)
{
    test::FakeChain chain;
    test::RecordingServices services;
    ui::EqPage page(chain.editorModel(), services);
    // Attached before the first choice, so the count below covers exactly one preset.
    test::GestureHost host(chain.host);
    // The synchronous notification runs the preset load before the call returns, so the values can
    // be read at once.
    page.eqPresetCombo->setSelectedItemIndex(5, juce::sendNotificationSync); // DARK JAZZ
    const float gains[9] = { 1.5f, 2, 1, 0, -1, -2.5f, -4, -6, -8 };
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rawValue(chain, ("eq" + std::to_string(i + 1)).c_str()), gains[i], 1e-4f) << i;
    EXPECT_NEAR(rawValue(chain, "eqHpf"), 20.0f, 0.01f);
    EXPECT_NEAR(rawValue(chain, "eqLpf"), 7096.3f, 0.5f);
    // Nine bands and two cuts, one gesture each. A preset writes the cuts even where one rests at
    // 20 Hz, so no cut of the preset before it stays behind.
    EXPECT_EQ(host.begins, 11);
    EXPECT_TRUE(host.balanced());

    page.eqPresetCombo->setSelectedItemIndex(1, juce::sendNotificationSync); // TIGHT METAL
    EXPECT_NEAR(rawValue(chain, "eqHpf"), 62.37f, 0.05f);
    EXPECT_NEAR(rawValue(chain, "eqLpf"), 13213.9f, 1.0f);
    page.eqPresetCombo->setSelectedItemIndex(3, juce::sendNotificationSync); // MID PUSH
    EXPECT_NEAR(rawValue(chain, "eqHpf"), 39.36f, 0.05f);
    EXPECT_NEAR(rawValue(chain, "eqLpf"), 15886.6f, 1.0f);
    EXPECT_NEAR(rawValue(chain, "eq5"), 4.0f, 1e-4f);

    setPlain(chain, "eq5", -3.0f);
    // A combo box sends no change when its selected item is set again, so the preset is not
    // reloaded and the edit of eq5 survives.
    page.eqPresetCombo->setSelectedItemIndex(3, juce::sendNotificationSync);
    EXPECT_NEAR(rawValue(chain, "eq5"), -3.0f, 1e-4f) << "choosing the shown item again changes nothing";
}

// stateSignature does two jobs: it sums up the parameters of the shown view, and it notices teqOn
// going from off to on and then switches the view. The second job is why the test calls it below
// without using its result.
TEST(EqPage, SignatureFollowsTheShownViewAndSwitchesOnceWhenTenComesOn)
{
    test::FakeChain chain;
    test::RecordingServices services;
    ui::EqPage page(chain.editorModel(), services);
    const auto nineBand = page.stateSignature();
    setPlain(chain, "teqG4", 6.0f);
    EXPECT_EQ(page.stateSignature(), nineBand) << "TEN edits do not repaint the 9-band view";
    setPlain(chain, "eqHpf", 100.0f);
    const auto a = page.stateSignature();
    // Values count in thousandths: 100.0004 rounds to 100.000 as before, 100.0006 rounds to
    // 100.001.
    setPlain(chain, "eqHpf", 100.0004f);
    EXPECT_EQ(page.stateSignature(), a) << "below half a thousandth";
    setPlain(chain, "eqHpf", 100.0006f);
    EXPECT_NE(page.stateSignature(), a);

    setPlain(chain, "teqOn", 1.0f);
    page.stateSignature();
    EXPECT_TRUE(page.tenViewShown) << "the TEN EQ switched on shows its view";
    // teqOn is still on here. The next call finds no change since the last one, so the user's
    // choice of view stands.
    page.selectEqView(false);
    page.stateSignature();
    EXPECT_FALSE(page.tenViewShown) << "only a rise switches";
    setPlain(chain, "teqOn", 0.0f);
    page.selectEqView(true);
    page.stateSignature();
    EXPECT_TRUE(page.tenViewShown) << "a fall never switches back";

    const auto ten = page.stateSignature();
    setPlain(chain, "eq2", 5.0f);
    EXPECT_EQ(page.stateSignature(), ten);
    setPlain(chain, "teqThr10", -30.0f);
    EXPECT_NE(page.stateSignature(), ten);
}

TEST(EqPage, BandRefreshCopiesTheTenParameters)
{
    test::FakeChain chain;
    test::RecordingServices services;
    ui::EqPage page(chain.editorModel(), services);
    // Set by hand before the refresh, to show that the refresh leaves an inner band's shelf flag
    // alone instead of clearing it.
    page.tenModel.bands[3].shelf = true;
    setPlain(chain, "teqMode", 1.0f);
    // Parameter numbers start at 1, the model's bands at 0: teqF7 ends up in bands[6].
    setPlain(chain, "teqF7", 3000.0f);
    setPlain(chain, "teqG7", -4.5f);
    setPlain(chain, "teqQ7", 2.5f);
    setPlain(chain, "teqDyn7", 1.0f);
    setPlain(chain, "teqThr7", -40.0f);
    setPlain(chain, "teqShelfLo", 0.0f);
    setPlain(chain, "teqLpfOn", 1.0f);
    setPlain(chain, "teqLpf", 6000.0f);
    setPlain(chain, "teqOut", -2.0f);
    // The model is filled by this call, so the parameters are set first and the model is read
    // after it.
    page.refreshTenBands();
    const auto& m = page.tenModel;
    EXPECT_TRUE(m.parametric);
    EXPECT_NEAR(m.bands[6].frequency, 3000.0f, 1.0f);
    EXPECT_NEAR(m.bands[6].gain, -4.5f, 1e-4f);
    EXPECT_NEAR(m.bands[6].q, 2.5f, 0.01f);
    EXPECT_TRUE(m.bands[6].dynamic);
    EXPECT_NEAR(m.bands[6].threshold, -40.0f, 1e-4f);
    EXPECT_FALSE(m.bands[0].shelf);
    EXPECT_TRUE(m.bands[3].shelf) << "no parameter exists for the inner bands' shelves";
    EXPECT_TRUE(m.lowPassOn);
    EXPECT_NEAR(m.lowPassFrequency, 6000.0f, 1.0f);
    EXPECT_NEAR(m.outputGainDb, -2.0f, 1e-4f);
}

} // namespace
