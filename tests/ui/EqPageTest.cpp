// What building the EQ page makes: its controls, and the view "teqOn" names.
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "ui/EqPage.h"

namespace
{
using namespace virn;

// Answers nothing: both rig loaders return false, and the callbacks handed to chooseFile, askText
// and confirm are dropped uncalled.
struct NoServices : ui::EditorServices
{
    void chooseFile(const juce::String&, const juce::String&, std::function<void(const juce::File&)>) override {}
    void showStatus(const juce::String&) override {}
    void askText(const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                 std::function<void(const juce::String&)>) override
    {
    }
    void confirm(const juce::String&, const juce::String&, const juce::String&, std::function<void()>) override {}
    bool loadRigForAmp(int) override { return false; }
    bool loadFactoryRigByName(const juce::String&) override { return false; }
};

TEST(EqPage, OpensInTheViewTeqOnNames)
{
    VirnProcessor processor(false);
    NoServices services;
    {
        // This page is gone before teqOn changes, so the second one shows the view its own
        // construction picks, not how an open page reacts.
        ui::EqPage page(processor, services);
        EXPECT_FALSE(page.tenView);
        EXPECT_FALSE(page.tenPresetBar->isVisible());
        EXPECT_TRUE(page.presetCombo->isVisible());
        // A ComboBox uses id 0 for no selection, which is why the placeholder text is what it
        // shows.
        EXPECT_EQ(page.presetCombo->getSelectedId(), 0);
        EXPECT_EQ(page.presetCombo->getTextWhenNothingSelected(), "EQ PRESETS");
        EXPECT_TRUE(page.graphicViewButton->getToggleState());
        EXPECT_EQ(page.presetCombo->getBounds(), juce::Rectangle<int>(1080, 16, 180, 28));
    }
    test::setPlain(processor, "teqOn", 1.0f);
    ui::EqPage page(processor, services);
    EXPECT_TRUE(page.tenView);
    EXPECT_TRUE(page.tenPresetBar->isVisible());
    EXPECT_FALSE(page.presetCombo->isVisible()) << "the 9-band controls are hidden";
    EXPECT_TRUE(page.tenViewButton->getToggleState());
    EXPECT_FALSE(page.graphicViewButton->getToggleState());
    EXPECT_FALSE(page.valueEditor->isVisible());

    page.valueEditor->setVisible(true);
    page.valueEditor->setText({});
    // Inserted text passes the editor's input filter as typing does, which setText skips; 20
    // characters go in and 16 stay.
    page.valueEditor->insertTextAtCaret(juce::String::repeatedString("9", 20));
    EXPECT_EQ(page.valueEditor->getText().length(), 16) << "more than 16 characters are refused";
    page.selectEqView(false);
    EXPECT_FALSE(page.valueEditor->isVisible()) << "leaving the TEN view drops the edit";
    EXPECT_TRUE(page.presetCombo->isVisible());
}

TEST(EqPage, PresetsWriteTheBandsAndCuts)
{
    VirnProcessor processor(false);
    NoServices services;
    ui::EqPage page(processor, services);
    // The index counts from 0, so this is the sixth preset; the synchronous notification runs the
    // change handler before the values are read below.
    page.presetCombo->setSelectedItemIndex(5, juce::sendNotificationSync);
    // Raw values are in the parameter's own units, not 0 to 1, so they compare directly with the
    // figures below.
    auto value = [&](const char* id) { return processor.parameters.getRawParameterValue(id)->load(); };
    EXPECT_NEAR(value("eq9"), -8.0f, 0.05f);
    EXPECT_NEAR(value("eq2"), 2.0f, 0.05f);
    EXPECT_NEAR(value("eqHpf"), 20.0f, 0.5f);
    // 2000 * 10^0.55 is about 7096, below the 20000 ceiling, so the limit does not act here; the
    // tolerance is 60 either way.
    EXPECT_NEAR(value("eqLpf"), juce::jmin(2000.0f * std::pow(10.0f, 0.55f), 20000.0f), 60.0f);
}

} // namespace
