// The CAPTURE amp's captures handled as a player handles them: the editor in a real window on
// the test's Xvfb, capture files written by the test dropped on the AMP page, its buttons pressed
// through the window's peer, and what the processor then plays measured on its output.
#include <gtest/gtest.h>

#include "support/AmpCaptureFiles.h"
#include "ui/editor/UndoHistory.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/CaptureBrowser.h"
#include "ui/panels/CaptureBrowserParts.h"

#include "support/ChordSignals.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// A one-tap Linear capture (a plain gain) made at `captureRate`, with optional metadata members.
juce::File writeGainCapture(const juce::File& dir, const juce::String& name, float gain, double captureRate,
                            const juce::String& metadata = {})
{
    auto file = dir.getChildFile(name);
    file.replaceWithText("{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 1, "
                         "\"bias\": false}, \"weights\": ["
                         + juce::String(gain, 9) + "], \"sample_rate\": " + juce::String(captureRate)
                         + ", \"metadata\": {" + metadata + "}}");
    return file;
}

struct CaptureWindow : test::EditorWindow
{
    CaptureWindow(double r, int block) : EditorWindow(ui::Page::amp, r), rate(r), blockSize(block)
    {
        processor.setPlayConfigDetails(2, 2, r, block);
        processor.prepareToPlay(r, block);
        setPlain("gateOn", 0.0f);
    }

    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    bool click(juce::Component& c, const std::function<bool()>& done)
    {
        return test::clickUntil(peer(), inWindow(c, c.getLocalBounds().toFloat().getCentre()), done);
    }

    // A file dropped on the AMP face, as the desktop drops it; the status line it gives, once the
    // page has its answer.
    juce::String drop(const juce::File& file)
    {
        const auto at = editor.getLocalPoint(page, juce::Point<int>(640, 470));
        editor.statusText = {};
        editor.filesDropped({ file.getFullPathName() }, at.x, at.y);
        EXPECT_TRUE(pumpUntil([&] { return editor.statusText.isNotEmpty() && !page->captureLoading; }, 5000))
            << file.getFileName();
        return editor.statusText;
    }
    // A player's next action comes after the history has made a step of the last one.
    void pause() { runLoopFor(int(ui::UndoHistory::touchCountsForMs + ui::UndoHistory::commitAfterReleaseMs) + 200); }
    juce::String playing() { return processor.captures().ampCaptureView().path; }

    // A chord of three notes with four harmonics each, on both inputs; the left output. The
    // message loop gets its turn between blocks, as the audio thread runs beside it.
    std::vector<float> play(double seconds)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> out;
        const int blocks = int(seconds * rate / blockSize) + 1;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = double(played++) / rate;
                const double v = test::heldChord(t);
                buffer.setSample(0, i, float(0.02 * v));
                buffer.setSample(1, i, float(0.02 * v));
            }
            processor.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
            if (b % 8 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        return out;
    }

    double rate;
    int blockSize;
    long long played = 0;
    ui::AmpPage* page = dynamic_cast<ui::AmpPage*>(shownPage);
};

double rmsOf(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += double(x[i]) * x[i];
    return std::sqrt(e / double(std::max<size_t>(to - from, 1)));
}
double rmsOfLast(const std::vector<float>& x, double seconds, double rate)
{
    return rmsOf(x, x.size() - std::min(x.size(), size_t(seconds * rate)), x.size());
}
double largestStep(const std::vector<float>& x)
{
    double step = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max(step, double(std::abs(x[i] - x[i - 1])));
    return step;
}
double dB(double ratio) { return 20.0 * std::log10(ratio); }

// Captures of several rates dropped while a chord rings, at several host rates and block sizes:
// each plays at the level its gain gives whatever rate it was made at, the swap goes through
// the chain fade without a click, and the undo key takes an import back to the capture before.
TEST(AmpCaptureWindow, DroppedCapturesPlayAtTheirLevelSwapCleanlyAndUndo)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder folder;
    const auto quiet = writeGainCapture(folder.dir, "Quiet.nam", 0.25f, 48000.0, "\"name\": \"Quiet Amp\"");
    const auto loud44 = writeGainCapture(folder.dir, "Loud 44.nam", 1.0f, 44100.0);
    const auto loud96 = writeGainCapture(folder.dir, "Loud 96.nam", 1.0f, 96000.0);
    struct Setting
    {
        double rate;
        int block;
    };
    for (const auto s : { Setting { 48000.0, 128 }, Setting { 44100.0, 97 }, Setting { 96000.0, 512 },
                          Setting { 192000.0, 2048 }, Setting { 88200.0, 32 } })
    {
        SCOPED_TRACE(juce::String(s.rate) + " Hz / " + juce::String(s.block));
        CaptureWindow w(s.rate, s.block);
        ASSERT_NE(w.page, nullptr);
        EXPECT_EQ(w.drop(quiet), "Loaded Quiet Amp on the CAPTURE amp");
        EXPECT_EQ(int(w.raw("ampModel")), 3);
        w.pause();
        auto settle = w.play(2.0);
        const double quietRms = rmsOfLast(settle, 0.5, s.rate);
        ASSERT_GT(quietRms, 1e-4) << "the chord is heard";

        double loudRms[2] {};
        double swapStep = 0.0, steadyStep = 0.0;
        int k = 0;
        for (const auto& loud : { loud44, loud96 })
        {
            EXPECT_EQ(w.drop(loud), "Loaded " + loud.getFileNameWithoutExtension() + " on the CAPTURE amp");
            EXPECT_EQ(w.playing(), loud.getFullPathName());
            const auto swap = w.play(2.0);
            w.pause();
            swapStep = std::max(swapStep, largestStep(swap));
            steadyStep = std::max(
                steadyStep, largestStep(std::vector<float>(swap.end() - std::ptrdiff_t(0.5 * s.rate), swap.end())));
            loudRms[k++] = rmsOfLast(swap, 0.5, s.rate);
        }
        std::printf("%6.0f Hz /%5d: quiet %.5f, loud 44.1k %.5f, loud 96k %.5f, step at swaps %.5f, steady %.5f\n",
                    s.rate, s.block, quietRms, loudRms[0], loudRms[1], swapStep, steadyStep);
        EXPECT_NEAR(dB(loudRms[0] / quietRms), dB(4.0), 1.0) << "the gain of the weights";
        EXPECT_NEAR(dB(loudRms[1] / loudRms[0]), 0.0, 0.5) << "the capture's own rate does not change its level";
        EXPECT_LT(swapStep, 1.5 * steadyStep) << "a swap clicked";

        // The import is one step of the history: the undo key brings the capture before back.
        auto& history = *ui::editorSession(w.processor.editorModel()).undoHistory;
        ASSERT_TRUE(pumpUntil([&] { return history.canUndo(); }, 5000));
        EXPECT_TRUE(w.peer().handleKeyPress(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_TRUE(pumpUntil(
            [&] {
                w.play(0.02);
                return w.playing() == loud44.getFullPathName();
            },
            5000))
            << w.playing() << " amp " << w.raw("ampModel") << " steps " << history.undoableSteps();
        const auto undone = w.play(1.5);
        EXPECT_NEAR(dB(rmsOfLast(undone, 0.5, s.rate) / loudRms[0]), 0.0, 0.5);
        EXPECT_LT(largestStep(undone), 1.5 * steadyStep) << "the undo clicked";
    }
}

// Files that only look like captures, dropped on a page whose capture plays: each is refused with
// a reason within a second, the capture keeps playing at its level and the sound never dips.
TEST(AmpCaptureWindow, HostileCapturesDroppedAreRefusedAndTheCaptureKeepsPlaying)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder folder;
    const auto good = writeGainCapture(folder.dir, "Good.nam", 0.5f, 48000.0);
    const auto goodText = good.loadFileAsString();
    const auto linear = [](const juce::String& field, const juce::String& weights, const juce::String& extra = {}) {
        return "{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": " + field
               + ", \"bias\": false}, \"weights\": [" + weights + "], \"sample_rate\": 48000" + extra + "}";
    };
    struct Hostile
    {
        const char* name;
        juce::String text;
    };
    const Hostile hostile[] = {
        { "Truncated", goodText.substring(0, goodText.length() / 2) },
        { "Huge Count", linear("2147483647", "0.5") },
        { "Count Beyond Weights", linear("4096", "0.5, 0.5") },
        { "NaN Weight", linear("2", "NaN, 0.5") },
        { "Infinite Weight", linear("2", "1e400, 0.5") },
        { "Wrong Architecture", goodText.replace("\"Linear\"", "\"Transformer\"") },
        { "Rate Zero Point One", goodText.replace("48000", "0.1") },
        { "Absurd Rate", goodText.replace("48000", "1e300") },
        { "Negative Field", linear("-4", "0.5") },
    };
    CaptureWindow w(48000.0, 256);
    ASSERT_NE(w.page, nullptr);
    EXPECT_EQ(w.drop(good), "Loaded Good on the CAPTURE amp");
    const auto before = w.play(1.5);
    const double level = rmsOfLast(before, 0.5, 48000.0);
    ASSERT_GT(level, 1e-4);
    for (const auto& h : hostile)
    {
        SCOPED_TRACE(h.name);
        const auto file = folder.dir.getChildFile(juce::String(h.name) + ".nam");
        file.replaceWithText(h.text);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto status = w.drop(file);
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
        EXPECT_FALSE(status.startsWith("Loaded")) << status;
        EXPECT_GT(status.length(), 10) << "a reason is given";
        EXPECT_EQ(w.playing(), good.getFullPathName());
        EXPECT_EQ(int(w.raw("ampModel")), 3);
        const auto after = w.play(0.5);
        double quietest = 1e9;
        for (size_t i = 0; i + 4800 <= after.size(); i += 4800)
            quietest = std::min(quietest, rmsOf(after, i, i + 4800));
        EXPECT_NEAR(dB(quietest / level), 0.0, 1.0) << "the sound dipped for a refused file";
    }
}

// The capture buttons in the window at several sizes: a dropped folder steps with the arrows,
// REMOVE empties the slot, AUDITION opens the panel inside the page and closes it again, and
// nothing of the capture controls overlaps or runs off the page.
TEST(AmpCaptureWindow, ArrowsRemoveAndAuditionAnswerClicksAtEverySize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder folder;
    std::vector<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(
            writeGainCapture(folder.dir, "Amp " + juce::String(i + 1) + ".nam", 0.3f + 0.2f * float(i), 48000.0));
    CaptureWindow w(48000.0, 256);
    ASSERT_NE(w.page, nullptr);
    for (const int width : { 640, 960, 1280, 1920 })
    {
        SCOPED_TRACE(width);
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        EXPECT_EQ(w.drop(folder.dir), "Capture folder " + folder.dir.getFileName() + ": 3 captures");
        EXPECT_EQ(w.playing(), files[0].getFullPathName());
        ASSERT_TRUE(pumpUntil([&] { return w.page->nextButton->isShowing(); }, 3000));
        EXPECT_TRUE(w.click(*w.page->nextButton, [&] { return w.playing() == files[1].getFullPathName(); }));
        EXPECT_TRUE(w.click(*w.page->previousButton, [&] { return w.playing() == files[0].getFullPathName(); }));
        EXPECT_TRUE(w.click(*w.page->previousButton, [&] { return w.playing() == files[2].getFullPathName(); }));
        runLoopFor(200);
        w.screenshot("amp-capture-" + juce::String(width));

        // Every capture control that shows lies inside the page and clear of the others.
        std::vector<juce::Component*> shown;
        for (auto* c : std::initializer_list<juce::Component*> {
                 w.page->importButton, w.page->removeButton, w.page->fullButton, w.page->liteButton,
                 w.page->getCapturesButton, w.page->previousButton, w.page->nextButton, w.page->bypassCabButton,
                 w.page->keepCabButton, w.page->changeCabButton, w.page->auditionButton })
            if (c != nullptr && c->isVisible())
                shown.push_back(c);
        EXPECT_GE(shown.size(), 5u);
        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_TRUE(w.page->getLocalBounds().contains(shown[i]->getBounds()))
                << shown[i]->getName() << " " << shown[i]->getBounds().toString();
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->getBounds().intersects(shown[j]->getBounds()))
                    << shown[i]->getName() << " / " << shown[j]->getName();
        }

        // AUDITION opens the panel within the page, its buttons inside it; a second press closes it.
        EXPECT_TRUE(w.click(*w.page->auditionButton,
                            [&] { return w.page->captureBrowser != nullptr && w.page->captureBrowser->isVisible(); }));
        auto& panel = *w.page->captureBrowser;
        runLoopFor(200);
        EXPECT_TRUE(w.page->getLocalBounds().contains(panel.getBounds())) << panel.getBounds().toString();
        std::vector<juce::Component*> parts { panel.list.get(),  &panel.chooseFolderButton, &panel.prevButton,
                                              &panel.nextButton, &panel.keepButton,         &panel.restoreButton,
                                              &panel.closeButton };
        for (size_t i = 0; i < parts.size(); ++i)
        {
            EXPECT_TRUE(panel.getLocalBounds().contains(parts[i]->getBounds())) << parts[i]->getBounds().toString();
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i]->getBounds().intersects(parts[j]->getBounds())) << i << " / " << j;
        }
        w.screenshot("amp-capture-audition-" + juce::String(width));
        EXPECT_TRUE(w.click(*w.page->auditionButton, [&] { return !panel.isVisible(); }));
        EXPECT_FALSE(w.page->auditionButton->getToggleState());

        // REMOVE empties the slot; the CAPTURE amp stays chosen on chain A.
        ASSERT_TRUE(pumpUntil([&] { return w.page->removeButton->isShowing(); }, 3000));
        EXPECT_TRUE(w.click(*w.page->removeButton, [&] { return !w.processor.captures().ampCaptureView().loaded; }));
        EXPECT_EQ(int(w.raw("ampModel")), 3);
        runLoopFor(200);
        w.screenshot("amp-capture-removed-" + juce::String(width));
    }
}

// A capture whose name says it holds a cab asks whether the program's cab stays: BYPASS takes the
// cab out while the chord rings without a click, CHANGE puts it back, and the choice comes back
// with the next load of the same file.
TEST(AmpCaptureWindow, TheCabChoiceOfACaptureWithACabIsClickedAndRemembered)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder folder;
    const auto rig = writeGainCapture(folder.dir, "Plexi Full Rig.nam", 0.5f, 48000.0);
    const auto plain = writeGainCapture(folder.dir, "Plexi.nam", 0.5f, 48000.0);
    CaptureWindow w(48000.0, 256);
    ASSERT_NE(w.page, nullptr);
    w.setPlain("cabAuto", 1.0f);
    w.setPlain("cabOn", 1.0f);
    EXPECT_EQ(w.drop(rig), "Loaded Plexi Full Rig on the CAPTURE amp");
    ASSERT_TRUE(
        pumpUntil([&] { return w.page->bypassCabButton->isShowing() && w.page->keepCabButton->isShowing(); }, 3000));
    for (const int width : { 640, 1280 })
    {
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        w.screenshot("amp-capture-cab-choice-" + juce::String(width));
        for (auto* c : { w.page->bypassCabButton, w.page->keepCabButton })
            EXPECT_TRUE(w.page->getLocalBounds().contains(c->getBounds())) << c->getBounds().toString();
        EXPECT_FALSE(w.page->bypassCabButton->getBounds().intersects(w.page->keepCabButton->getBounds()));
    }
    w.pause();
    const auto withCab = w.play(1.5);
    const double cabLevel = rmsOfLast(withCab, 0.5, 48000.0);
    const double cabStep = largestStep(std::vector<float>(withCab.end() - 24000, withCab.end()));

    EXPECT_TRUE(
        w.click(*w.page->bypassCabButton, [&] { return w.processor.captures().ampCaptureView().fullRigChoice == 1; }));
    EXPECT_EQ(w.editor.statusText, "VIRN cab bypassed for this capture (remembered)");
    const auto bypassed = w.play(1.5);
    const double bareLevel = rmsOfLast(bypassed, 0.5, 48000.0);
    const double bareStep = largestStep(std::vector<float>(bypassed.end() - 24000, bypassed.end()));
    std::printf("cab kept %.5f (step %.5f), bypassed %.5f (step %.5f), step at the switch %.5f\n", cabLevel, cabStep,
                bareLevel, bareStep, largestStep(bypassed));
    EXPECT_GT(std::abs(dB(bareLevel / cabLevel)) + std::abs(dB(bareStep / cabStep)), 1.0) << "the cab went out";
    EXPECT_LT(largestStep(bypassed), 1.5 * std::max(cabStep, bareStep)) << "the bypass clicked";

    ASSERT_TRUE(pumpUntil([&] { return w.page->changeCabButton->isShowing(); }, 3000));
    EXPECT_FALSE(w.page->bypassCabButton->isVisible());
    EXPECT_TRUE(w.page->getLocalBounds().contains(w.page->changeCabButton->getBounds()));
    EXPECT_TRUE(
        w.click(*w.page->changeCabButton, [&] { return w.processor.captures().ampCaptureView().fullRigChoice == 0; }));
    const auto kept = w.play(1.5);
    EXPECT_NEAR(dB(rmsOfLast(kept, 0.5, 48000.0) / cabLevel), 0.0, 0.5) << "the cab is back";
    EXPECT_LT(largestStep(kept), 1.5 * std::max(cabStep, bareStep)) << "the cab's return clicked";

    // Another capture, then this one again: the stored choice comes back with it.
    w.pause();
    EXPECT_EQ(w.drop(plain), "Loaded Plexi on the CAPTURE amp");
    ASSERT_TRUE(pumpUntil([&] { return !w.page->changeCabButton->isVisible(); }, 3000));
    EXPECT_EQ(w.processor.captures().ampCaptureView().fullRigChoice, -1);
    w.pause();
    EXPECT_EQ(w.drop(rig), "Loaded Plexi Full Rig on the CAPTURE amp");
    EXPECT_EQ(w.processor.captures().ampCaptureView().fullRigChoice, 0);
    EXPECT_TRUE(pumpUntil([&] { return w.page->changeCabButton->isShowing(); }, 3000));
}

// The audition panel opened and driven by clicks while a chord rings: each capture it names is
// the one heard, at the level its gain gives, and closing it puts the rig's capture back at its
// own level, every change without a click.
TEST(AmpCaptureWindow, TheAuditionPlaysWhatItNamesAndClosingPutsTheRigBack)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder rigFolder, tryFolder;
    const auto rig = writeGainCapture(rigFolder.dir, "Rig Amp.nam", 0.25f, 48000.0);
    const float gains[] = { 0.5f, 1.0f };
    std::vector<juce::File> tries;
    for (int i = 0; i < 2; ++i)
        tries.push_back(writeGainCapture(tryFolder.dir, "Try " + juce::String(i + 1) + ".nam", gains[i],
                                         i == 0 ? 44100.0 : 96000.0));
    for (const int block : { 64, 2048 })
    {
        SCOPED_TRACE(block);
        CaptureWindow w(48000.0, block);
        ASSERT_NE(w.page, nullptr);
        EXPECT_EQ(w.drop(rig), "Loaded Rig Amp on the CAPTURE amp");
        const double rigLevel = rmsOfLast(w.play(1.5), 0.5, 48000.0);
        ASSERT_GT(rigLevel, 1e-4);

        EXPECT_TRUE(w.click(*w.page->auditionButton,
                            [&] { return w.page->captureBrowser != nullptr && w.page->captureBrowser->isVisible(); }));
        auto& panel = *w.page->captureBrowser;
        panel.setFolder(tryFolder.dir);
        ASSERT_TRUE(pumpUntil([&] { return !panel.isReadingFolder() && panel.getFiles().size() == 2; }, 3000));
        std::vector<float> all;
        double steady = 0.0;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(w.click(panel.nextButton, [&] { return panel.getHearingFile() == tries[size_t(i)]; }))
                << panel.getStatusText();
            EXPECT_TRUE(panel.getStatusText().startsWith("Hearing Try " + juce::String(i + 1) + ". "));
            EXPECT_EQ(w.playing(), tries[size_t(i)].getFullPathName());
            const auto heard = w.play(1.5);
            all.insert(all.end(), heard.begin(), heard.end());
            steady = std::max(steady, largestStep(std::vector<float>(heard.end() - 24000, heard.end())));
            EXPECT_NEAR(dB(rmsOfLast(heard, 0.5, 48000.0) / rigLevel), dB(gains[i] / 0.25), 1.0) << i;
        }
        EXPECT_TRUE(w.click(panel.closeButton, [&] { return !panel.isVisible() && !panel.isBusy(); }));
        EXPECT_FALSE(w.page->auditionButton->getToggleState());
        EXPECT_TRUE(pumpUntil([&] { return w.playing() == rig.getFullPathName(); }, 3000));
        const auto back = w.play(1.5);
        all.insert(all.end(), back.begin(), back.end());
        EXPECT_NEAR(dB(rmsOfLast(back, 0.5, 48000.0) / rigLevel), 0.0, 0.5) << "the rig sounds as before";
        EXPECT_LT(largestStep(all), 1.5 * steady) << "a change clicked";
    }
}

// A capture that claims it was made at an absurdly low input level asks for more drive than a
// float holds: the capture plays driven as hard as the calibration goes, as one made at a merely
// very low level does, instead of turning the whole chain silent while the page says it loaded.
TEST(AmpCaptureWindow, ACaptureMadeAtAnAbsurdInputLevelStillPlays)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    // A one-cell LSTM: its output stays bounded however hard it is driven, as a real amp's does.
    test::CaptureFolder folder;
    const auto withLevel = [&](const juce::String& name, const juce::String& dbu) {
        auto file = folder.dir.getChildFile(name + ".nam");
        file.replaceWithText("{\"version\": \"0.5.4\", \"architecture\": \"LSTM\", \"config\": {\"num_layers\": 1, "
                             "\"input_size\": 1, \"hidden_size\": 1}, \"weights\": [0.5, 0.5, 0.5, 0.5, 0.5, 0.5, "
                             "0.5, 0.5, 0, 1, 0, 0, 0, 0, 0.5, 0], \"sample_rate\": 48000, \"metadata\": "
                             "{\"input_level_dbu\": "
                             + dbu + "}}");
        return file;
    };
    const auto low = withLevel("Low", "-150"), absurd = withLevel("Absurd", "-1e30");
    CaptureWindow w(48000.0, 256);
    ASSERT_NE(w.page, nullptr);
    EXPECT_EQ(w.drop(low), "Loaded Low on the CAPTURE amp");
    const double lowLevel = rmsOfLast(w.play(2.0), 0.5, 48000.0);
    ASSERT_GT(lowLevel, 1e-3);
    EXPECT_EQ(w.drop(absurd), "Loaded Absurd on the CAPTURE amp");
    const auto heard = w.play(2.0);
    const double absurdLevel = rmsOfLast(heard, 0.5, 48000.0);
    std::printf("made at -150 dBu %.5f, at -1e30 dBu %.5f\n", lowLevel, absurdLevel);
    EXPECT_NEAR(dB(std::max(absurdLevel, 1e-9) / lowLevel), 0.0, 1.5) << "the absurd capture is heard";
}
} // namespace
