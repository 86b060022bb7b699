/*
 * Takes the input set-up from raw window peaks to painted pixels: first the level analysis on
 * plain arrays, then panels and chips built on a real processor's editor model. Audio enters
 * through processBlock, a tick or a direct call turns it into a trim, and the result is read back
 * from the processor, its state properties and the status text. No test here pumps a message loop,
 * so clicks, ticks and search changes are called by hand. Row numbers such as 20 for MOTU M2 are
 * positions in the interface table.
 */
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempUserFolder.h"
#include "tests/ui/PanelShots.h"
#include "ui/panels/InputLevelAnalysis.h"
#include "ui/panels/InputSetupState.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/InterfaceTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace virn;
using namespace virn::ui;

namespace
{
float fromDb(double db) { return float(std::pow(10.0, db / 20.0)); }

// 250 window peaks: strums whose peaks sit at `db`, with a few quiet windows between them.
std::vector<float> strumPeaks(double db, int count = 250)
{
    std::vector<float> peaks;
    // Nine windows of ten count as playing, spread from db to 0.3 dB below it (i % 7 runs from 0
    // to 6); the tenth is at -60 dB, which makes 25 quiet ones in 250.
    for (int i = 0; i < count; ++i)
        peaks.push_back(i % 10 == 9 ? 0.001f : fromDb(db - 0.05 * (i % 7)));
    return peaks;
}

// Five seconds of picked notes at 48 kHz whose loudest 20 ms peaks reach `db`.
std::vector<float> strumSignal(double db)
{
    // The extra 4800 samples are 0.1 s of slack: 250 windows of 960 samples already need 240000.
    std::vector<float> x(size_t(48000 * 5 + 4800));
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Only the decay restarts with each pick; the sine runs on with i. At 110 Hz half a second
        // is 55 whole cycles, so the wave crosses zero at every pick and no jump adds a false
        // peak.
        const double t = double(i % 24000) / 48000.0; // a pick every half second
        x[i] = float(fromDb(db) * std::exp(-3.0 * t)
                     * std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * i / 48000.0));
    }
    return x;
}
} // namespace

TEST(InputLevelAnalysis, JudgesTheWindowPeaks)
{
    // The expected trims bring the peak to -6 dBFS in steps of 0.5 dB, up to +18: -20 needs 14,
    // -30 would need 24 and stops at 18, -6.2 needs 0.2 and rounds to 0, -6.3 needs 0.3 and rounds
    // to 0.5.
    const struct
    {
        double peakDb;
        InputLevelResult::Outcome outcome;
        float trim;
        const char* title;
    } cases[] = {
        { -30.0, InputLevelResult::Outcome::limited, 18.0f, "Quiet input: boosted as far as it goes" },
        { -20.0, InputLevelResult::Outcome::levelSet, 14.0f, "Level set. You're good." },
        { -6.2, InputLevelResult::Outcome::levelSet, 0.0f, "Level set. You're good." },
        { -6.3, InputLevelResult::Outcome::levelSet, 0.5f, "Level set. You're good." },
        { -1.0, InputLevelResult::Outcome::levelSet, -5.0f, "Level set. You're good." },
    };
    for (const auto& c : cases)
    {
        std::vector<float> peaks(250, fromDb(c.peakDb));
        const auto r = analyseInputLevel(peaks.data(), int(peaks.size()));
        EXPECT_EQ(r.outcome, c.outcome) << c.peakDb;
        EXPECT_FLOAT_EQ(r.trimDb, c.trim) << c.peakDb;
        EXPECT_EQ(r.title, c.title) << c.peakDb;
    }
    std::vector<float> hot(250, fromDb(-25.0));
    // One window of 250 at 0.95, about -0.4 dBFS, is enough for clipping, although the others
    // would ask for a boost.
    hot[100] = 0.95f;
    EXPECT_EQ(analyseInputLevel(hot.data(), 250).outcome, InputLevelResult::Outcome::clipping);
    std::vector<float> quiet(250, 0.001f);
    // Too little signal has to outrank clipping: these nine windows are at full scale and the
    // answer is still noSignal.
    for (int i = 0; i < 9; ++i)
        quiet[size_t(i)] = 1.0f;
    EXPECT_EQ(analyseInputLevel(quiet.data(), 250).outcome, InputLevelResult::Outcome::noSignal)
        << "nine loud windows are not enough, even clipping";
    // The temporary vector lives until the end of this statement, long enough for the call, but
    // the result must not point into it.
    const auto limited = analyseInputLevel(strumPeaks(-30.0).data(), 250);
    EXPECT_TRUE(limited.statusText().startsWith("Quiet input: boosted as far as it goes. Interface sends "));
    EXPECT_TRUE(limited.body.contains("VIRN added +18 dB (its limit)"));
}

TEST(InputSetupPanel, FiveSecondsOfPlayingThroughTheProcessorSetTheLevel)
{
    VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, 48000.0, 480);
    processor.prepareToPlay(48000.0, 480);
    InterfaceSetupPanel panel(processor.editorModel());
    const juce::MouseEvent release(juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f }, {}, 0.0f, 0.0f,
                                   0.0f, 0.0f, 0.0f, &panel.playButton, &panel.playButton, juce::Time(),
                                   { 50.0f, 50.0f }, juce::Time(), 1, false);
    // The button gets its release directly, as one undragged click. It must both start the
    // processor's measure and mark the panel as waiting for the result.
    panel.playButton.mouseUp(release);
    EXPECT_TRUE(processor.inputPanels().isInputMeasureActive());
    EXPECT_TRUE(panel.awaitingResult);

    const auto signal = strumSignal(-20.0);
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    // Blocks are 10 ms, so two fill a window and 500 fill the measure; the signal holds 510. The
    // size check ends the loop even if the measure never finishes, and the next expectation then
    // fails.
    for (size_t start = 0; start + 480 <= signal.size() && processor.inputPanels().isInputMeasureActive(); start += 480)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, signal.data() + start, 480);
        processor.processBlock(buffer, midi);
    }
    EXPECT_FALSE(processor.inputPanels().isInputMeasureActive()) << "250 windows of 20 ms end the measure";
    EXPECT_EQ(processor.inputPanels().inputMeasureCount(), 250);
    // The tick finds the measure finished, ends the wait and stores the result as mode 2 under the
    // name PLAY TEST.
    panel.tick();
    EXPECT_FALSE(panel.awaitingResult);
    EXPECT_EQ(getInterfaceMode(processor.editorModel()), 2);
    EXPECT_EQ(processor.parameters.state.getProperty("ifName").toString(), "PLAY TEST");
    // The loudest windows sit near -20 dBFS, the 95th percentile just below: about +14 dB.
    EXPECT_NEAR(processor.inputPanels().getInputTrimDb(), 14.0f, 0.51f);
    EXPECT_EQ(panel.statusText, "Level set. You're good.");
    EXPECT_TRUE(panel.statusDetail.endsWith("dB APPLIED"));
    panel.tick();
    EXPECT_EQ(panel.statusText, "Level set. You're good.") << "the analysis runs once per measure";
}

// The gain the input section gives a steady tone, read from the tuner feed it writes.
double inputSectionGainDb(VirnProcessor& processor)
{
    constexpr float amplitude = 0.05f;
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    for (int b = 0; b < 30; ++b)
    {
        for (int i = 0; i < 480; ++i)
        {
            // Counting b * 480 + i keeps the phase running over block edges; restarting it would
            // put jumps into the tone.
            const float x =
                amplitude * float(std::sin(2.0 * juce::MathConstants<double>::pi * 441.0 * (b * 480 + i) / 48000.0));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        processor.processBlock(buffer, midi);
    }
    std::vector<float> fed(4800);
    processor.inputPanels().copyTunerSamples(fed.data(), int(fed.size()));
    float peak = 0.0f;
    for (const float v : fed)
        peak = std::max(peak, std::abs(v));
    // A silent feed gives minus infinity, which no tolerance accepts, so a tuner that was never
    // fed cannot pass as 0 dB.
    return 20.0 * std::log10(peak / amplitude);
}

// A host restores a session whose calibration lies outside what the panel stores (an edited or
// damaged state): the panel and the chip name the trim that plays, and a mode below 1 is off.
TEST(InputSetupPanel, ARestoredSessionShowsTheTrimThatPlays)
{
    // Each row gives a stored mode and trim, then the gain heard and the texts shown. 40 and -30
    // are held to +18 and -18; mode 7 acts like mode 2, and mode -1 is off, so its stored 6 dB
    // neither plays nor shows.
    const struct
    {
        juce::var mode, trim;
        const char* name;
        double playsDb;
        const char* detail; // empty: no status box
        const char* chip;
    } cases[] = {
        { 2, 9.0, "PLAY TEST", 9.0, "+9.0 dB APPLIED", "MY LEVEL" },
        { 2, 40.0, "PLAY TEST", 18.0, "+18.0 dB APPLIED", "MY LEVEL" },
        { 1, -30.0, "MOTU M2", -18.0, "-18.0 dB APPLIED", "MOTU M2" },
        { 7, 6.0, "PLAY TEST", 6.0, "+6.0 dB APPLIED", "MY LEVEL" },
        { -1, 6.0, "PLAY TEST", 0.0, "", "AUTO" },
    };
    for (const auto& c : cases)
    {
        const auto context = "mode " + c.mode.toString() + ", trim " + c.trim.toString();
        VirnProcessor stored(false);
        stored.parameters.state.setProperty("ifMode", c.mode, nullptr);
        stored.parameters.state.setProperty("ifName", c.name, nullptr);
        stored.parameters.state.setProperty("ifTrimDb", c.trim, nullptr);
        juce::MemoryBlock session;
        stored.getStateInformation(session);

        // A second processor takes the session, so the set-up has to come from the saved bytes. It
        // is prepared first, so the trim must also reach a processor that is ready to play.
        VirnProcessor processor(false);
        processor.setPlayConfigDetails(2, 2, 48000.0, 480);
        processor.prepareToPlay(48000.0, 480);
        processor.setStateInformation(session.getData(), int(session.getSize()));
        // The gain is read from the tuner feed, so the tuner goes on before the tone is played.
        auto* tuner = processor.parameters.getParameter("tunerOn");
        tuner->setValueNotifyingHost(1.0f);
        EXPECT_NEAR(inputSectionGainDb(processor), c.playsDb, 0.05) << context;

        InterfaceSetupPanel panel(processor.editorModel());
        panel.syncWithState();
        EXPECT_EQ(panel.statusShown ? panel.statusDetail : juce::String(), juce::String(c.detail)) << context;
        InterfaceChip chip(processor.editorModel());
        EXPECT_EQ(chip.labelText(), juce::String(c.chip)) << context;
    }
}

// A host in the player's language may run the plug-in with a C library locale whose decimal
// mark is a comma; the trim reads as every other number of the player does.
TEST(InputSetupPanel, TheTrimShowsAFullStopUnderACommaLocale)
{
    VirnProcessor stored(false);
    stored.parameters.state.setProperty("ifMode", 2, nullptr);
    stored.parameters.state.setProperty("ifName", "PLAY TEST", nullptr);
    stored.parameters.state.setProperty("ifTrimDb", 3.5, nullptr);
    juce::MemoryBlock session;
    stored.getStateInformation(session);

    // The session is saved before the locale changes, so only reading and showing it run under the
    // comma. Without the locale in force the rest would prove nothing, hence the ASSERT.
    test::CommaLocale comma;
    ASSERT_TRUE(comma.inForce());
    VirnProcessor processor(false);
    processor.setStateInformation(session.getData(), int(session.getSize()));
    InterfaceSetupPanel panel(processor.editorModel());
    panel.syncWithState();
    EXPECT_EQ(panel.statusDetail, juce::String("+3.5 dB APPLIED"));
    // The sign follows the value and not its rounded text: -0.04 rounds to 0.0 and keeps its
    // minus, while zero gets a plus.
    EXPECT_EQ(signedTrimText(-0.04f), "-0.0 dB");
    EXPECT_EQ(signedTrimText(0.0f), "+0.0 dB");
    EXPECT_EQ(signedTrimText(-18.0f), "-18.0 dB");
}

TEST(InputSetupPanel, ChoosingRowsAndButtons)
{
    VirnProcessor processor(false);
    InterfaceSetupPanel panel(processor.editorModel());
    EXPECT_EQ(panel.rowNames.size(), 54);
    panel.searchField.setText("zen", false);
    panel.filterRows(); // what the field's change message does
    EXPECT_EQ(panel.rowNames, juce::StringArray({ "Antelope Zen Go Synergy Core", "Antelope Zen Q Synergy Core",
                                                  "Other / not listed" }));

    // The argument is a row of the whole table, not a place in the filtered list, which has three
    // entries now. Row 53 implies no trim, so the mode stays 0.
    panel.selectInterface(53);
    EXPECT_EQ(panel.statusText, "Not listed? Use PLAY FOR 5 SECONDS.");
    EXPECT_EQ(panel.statusDetail, "OPTION 2");
    EXPECT_EQ(getInterfaceMode(processor.editorModel()), 0);

    // The modeler's trim is a starting point, so its detail ends in START instead of APPLIED, and
    // the play button carries a tip until an ordinary interface is chosen.
    panel.selectInterface(modelerRow);
    EXPECT_EQ(panel.statusText, "Modeler picked. Now play for 5 seconds to set it exactly.");
    EXPECT_EQ(panel.statusDetail, "+2.0 dB START");
    EXPECT_EQ(panel.playButton.getTooltip(), InterfaceSetupPanel::modelerTip);

    panel.startOrCancelMeasure();
    EXPECT_TRUE(processor.inputPanels().isInputMeasureActive());
    // The choice must clear awaitingResult as well as stop the measure, so that the panel no
    // longer waits for a dropped result.
    panel.selectInterface(20);
    EXPECT_FALSE(processor.inputPanels().isInputMeasureActive()) << "choosing a row stops a running measure";
    EXPECT_FALSE(panel.awaitingResult);
    EXPECT_EQ(panel.statusDetail, "+4.0 dB APPLIED");
    EXPECT_EQ(processor.inputPanels().getInputTrimDb(), 4.0f);
    EXPECT_TRUE(panel.playButton.getTooltip().isEmpty());

    // Mode 0 is also what the detection below needs: a device name gives a suggestion only while
    // no interface is set.
    panel.useDefault();
    EXPECT_EQ(getInterfaceMode(processor.editorModel()), 0);
    EXPECT_EQ(panel.statusKind, InterfaceSetupPanel::statusNeutral);

    // A detected interface is applied by DONE while nothing is set up; the panel then closes.
    int closes = 0;
    panel.onClose = [&] { ++closes; };
    panel.syncWithDevice("MOTU M4");
    EXPECT_EQ(panel.suggestedRow, 21);
    panel.done();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(processor.parameters.state.getProperty("ifName").toString(), "MOTU M4");
    panel.syncWithDevice("MOTU M2");
    EXPECT_EQ(panel.suggestedRow, -1) << "no detection once an interface is set";
}

// The standalone program remembers the set-up for its next start. When the settings file cannot
// be written the set-up still applies now, and the status says that it will not be remembered
// instead of that all is good.
TEST(InputSetupPanel, ASetUpTheSettingsFileCannotTakeIsNotReportedAsRemembered)
{
    test::TempUserFolder user;
    // The wrapper type is a static of the whole process. It is set before the processor is built
    // and reset once the inner block has destroyed processor and panel, so later tests don't run
    // as standalone.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    {
        VirnProcessor processor(false);
        InterfaceSetupPanel panel(processor.editorModel());
        const juce::String notRemembered = "Set now, but not remembered: couldn't write the settings file.";
        const struct
        {
            const char* what;
            std::function<void()> action;
            int mode;
            const char* detail;
        } rows[] = {
            { "a listed interface", [&] { panel.selectInterface(20); }, 1, "+4.0 dB APPLIED" },
            { "the modeler", [&] { panel.selectInterface(modelerRow); }, 1, "+2.0 dB START" },
            { "USE DEFAULT", [&] { panel.useDefault(); }, 0, "0 dB" },
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.what);
            // Kept as JSON text because two juce::var objects compare by identity and not by
            // content. A failed write must leave the old entry whole.
            const auto before = juce::JSON::toString(readUiSetting("inputSetup"));
            {
                test::FileSizeLimit limit(1);
                row.action();
            }
            EXPECT_EQ(getInterfaceMode(processor.editorModel()), row.mode) << "applied all the same";
            EXPECT_EQ(juce::JSON::toString(readUiSetting("inputSetup")), before);
            EXPECT_EQ(panel.statusText, notRemembered);
            EXPECT_EQ(panel.statusKind, InterfaceSetupPanel::statusAttention);
            EXPECT_EQ(panel.statusDetail, row.detail);
        }
        // The same choice without the limit is saved and gets the normal text, so an earlier
        // failure leaves no lasting mark on the panel.
        panel.selectInterface(20);
        EXPECT_EQ(panel.statusText, "Interface set. You're good.");
        EXPECT_EQ(int(readUiSetting("inputSetup")["mode"]), 1);
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
}

// A million and a half characters pasted into the search by mistake: the field keeps a
// search's length, so it paints (the framework's drawing of a one-line field crashes once the
// line runs millions of pixels wide) and the list filters at once (the matching of every row
// against such a search took minutes).
TEST(InputSetupPanel, AHugePasteIntoTheSearchIsCutToASearchsLength)
{
    VirnProcessor processor(false);
    InterfaceSetupPanel panel(processor.editorModel());
    // A paste reaches a JUCE text field through insertTextAtCaret, which applies the field's input
    // filter; setText would go past it.
    panel.searchField.insertTextAtCaret("zen " + juce::String::repeatedString("WM", 750000));
    EXPECT_TRUE(test::paintsWithoutCrashing(panel, 1.0f));
    // ASSERT and not EXPECT, because filterRows on an uncut search could keep the test busy for
    // minutes.
    ASSERT_LE(panel.searchField.getText().length(), 256);
    EXPECT_TRUE(panel.searchField.getText().startsWith("zen WMWM"));
    panel.filterRows(); // what the field's change message does
    // Every word of a search must match, so zen no longer brings up the two Zen rows here. The
    // last row stays listed even when nothing matches.
    EXPECT_EQ(panel.rowNames, juce::StringArray({ "Other / not listed" })) << "no interface has a word like it";
    panel.searchField.setText("zen", false);
    panel.filterRows();
    EXPECT_EQ(panel.rowNames.size(), 3) << "a short search still finds its rows";
}

TEST(InputSetupPanel, PaintsMeterStatusAndRowsAtBothScales)
{
    VirnProcessor processor(false);
    InterfaceSetupPanel panel(processor.editorModel());
    panel.selectInterface(20);
    // Set by hand, as no audio runs. The probes at x 490 and 520 lie on either side of the bar's
    // end for this level, so another level or meter range needs new probe points.
    panel.meterDb = -24.0f;
    panel.peakHoldDb = -100.0f;
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = test::paintAt(panel, scale);
        EXPECT_TRUE(test::isGreenish(test::pixelAt(image, scale, 490.0f, 381.0f))) << "bar up to x 501";
        EXPECT_LT(test::pixelAt(image, scale, 520.0f, 381.0f).getBrightness(), 0.1f) << "dark track beyond it";
        EXPECT_GT(test::pixelAt(image, scale, 200.0f, 700.0f).getAlpha(), 0xa0) << "the veil";
        EXPECT_LT(test::pixelAt(image, scale, 60.0f, 30.0f).getAlpha(), 0x10) << "the chip's corner stays clear";
        // The status box of a set interface is green-tinted.
        const auto box = test::pixelAt(image, scale, 460.0f, 440.0f);
        EXPECT_GT(box.getGreen(), box.getRed()) << scale;
        // Both scales would write to the same file name, so one of them is kept.
        if (scale == 1.0f)
            test::writeShot(image, "input-setup-panel.png");
    }
}

TEST(InterfaceChip, Labels)
{
    // Different rows may share a label, as the two Scarlett 2i2 rows 2 and 5 do. Table names keep
    // their own lower case, as in 2i2 and iD4.
    const struct
    {
        int row;
        const char* label;
    } cases[] = { { 20, "MOTU M2" },      { 18, "APOGEE BOOM" }, { 24, "AUDIENT iD4" },
                  { 2, "SCARLETT 2i2" },  { 5, "SCARLETT 2i2" }, { 43, "SSL 2+" },
                  { 48, "UMC22" },        { 10, "VOLT 2" },      { 38, "KOMPLETE AUDIO 6 MK2" },
                  { 25, "AUDIENT iD14" }, { 35, "IXO22" },       { 0, "MODELER" } };
    for (const auto& c : cases)
        EXPECT_EQ(chipLabelForInterface(interfaceDisplayName(interfaceTable()[size_t(c.row)])), c.label) << c.row;
    // This text contains a model's name but is no table name itself, so nothing is shortened and
    // even 2i2 becomes 2I2.
    EXPECT_EQ(chipLabelForInterface("Old Scarlett 2i2 Box"), "OLD SCARLETT 2I2 BOX")
        << "unknown names only upper-cased";

    VirnProcessor processor(false);
    InterfaceChip chip(processor.editorModel());
    chip.setSize(68, 42);
    EXPECT_EQ(chip.labelText(), "AUTO");
    const auto amberLight = test::paintAt(chip, 2.0f);
    EXPECT_TRUE(test::isOrangeish(test::pixelAt(amberLight, 2.0f, 9.0f, 35.0f))) << "DEFAULT LEVEL: amber light";
    processor.inputPanels().setInputSetup(2, "PLAY TEST", 3.0f, false);
    EXPECT_EQ(chip.labelText(), "MY LEVEL");
    const auto greenLight = test::paintAt(chip, 1.0f);
    EXPECT_TRUE(test::isGreenish(test::pixelAt(greenLight, 1.0f, 8.0f, 34.0f)))
        << test::pixelAt(greenLight, 1.0f, 8.0f, 34.0f).toString();

    // A settings file may name the interface with megabytes of text; the chip, painted on every
    // tick of the editor, labels only what it can show of it.
    const auto folder = juce::File::createTempFile("virn-input-setup");
    ASSERT_TRUE(folder.createDirectory());
    const char* oldUser = std::getenv("VIRN_USER_DIR");
    // Copied because setenv may invalidate the pointer from getenv; afterwards oldUser is only
    // tested for null.
    const std::string keptUser = oldUser != nullptr ? oldUser : "";
    setenv("VIRN_USER_DIR", folder.getFullPathName().toRawUTF8(), 1);
    const auto longName = juce::String::repeatedString("Scarlett 2i2 ", 250000);
    ASSERT_TRUE(folder.getChildFile("ui-settings.json")
                    .replaceWithText(R"({"inputSetup": {"mode": 1, "name": ")" + longName + R"(", "trimDb": 3}})"));
    // The file, the folder variable and the wrapper type must be in place before the processor is
    // built, since its trim is checked straight after construction.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    {
        VirnProcessor restored(false);
        EXPECT_EQ(restored.inputPanels().getInputTrimDb(), 3.0f) << "the set-up itself is kept";
        InterfaceChip named(restored.editorModel());
        EXPECT_LE(named.labelText().length(), 64);
        EXPECT_TRUE(named.labelText().startsWith("SCARLETT 2I2 SCARLETT 2I2"));
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    // A variable that was unset is removed again, because an empty value would still count as set
    // for getenv.
    if (oldUser != nullptr)
        setenv("VIRN_USER_DIR", keptUser.c_str(), 1);
    else
        unsetenv("VIRN_USER_DIR");
    folder.deleteRecursively();

    CalPrompt prompt;
    prompt.captureDbu = 14.0;
    EXPECT_EQ(prompt.messageText(),
              "It was captured at 14.0 dBu. Pick your interface once and it will feel like the real amp.");
}
