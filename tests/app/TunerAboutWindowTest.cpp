// The tuner and the about panel in a real window on the test's Xvfb, handled through the
// window's own pointer path: the TUNER button opens the tuner over the pages, the real
// processor is fed played notes (guitar and bass strings, drop tunings, a 24th-fret high E, a
// decaying pluck) at the rates and odd block sizes hosts use, and what the panel shows is
// checked against pitches worked out here; MUTE, the reference pitch at both ends, the display
// switches and CLOSE are clicked; ABOUT, WHAT'S NEW and GOT IT likewise. Screenshots of each at
// several window sizes go to build/screenshots.
#include <gtest/gtest.h>

#include "processor/UpdateCheck.h"
#include "processor/UpdateVersion.h"
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/AboutPanel.h"
#include "ui/panels/TunerPanel.h"
#include "ui/panels/WhatsNewCard.h"
#include "ui/widgets/UpdatePill.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <cmath>
#include <vector>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// The processor prepared before its editor exists, as a host does it.
struct Prepared
{
    Prepared(VirnProcessor& p, double rate, int block)
    {
        p.setPlayConfigDetails(2, 2, rate, block);
        p.prepareToPlay(rate, block);
    }
};

// A plucked string: partials falling off as 1/h; with a decay time the whole note dies away
// with it and its upper partials die sooner. Without one it rings on unchanged.
struct Pluck
{
    double hz, rate, decaySeconds = 0.0;
    double at(long i) const
    {
        const double t = double(i) / rate;
        double v = 0.0;
        for (int h = 1; h <= 12 && h * hz < 0.45 * rate; ++h)
        {
            const double fade = decaySeconds > 0.0 ? std::exp(-t * (1.0 + 0.5 * (h - 1)) / decaySeconds) : 1.0;
            v += fade * std::sin(2.0 * juce::MathConstants<double>::pi * h * hz * t + 0.7 * h) / h;
        }
        return 0.3 * v;
    }
};

// Cents from the nearest equal-tempered note for an A4 of `reference`, and that note.
std::pair<int, double> nearestNote(double hz, double reference)
{
    const double m = 12.0 * std::log2(hz / reference) + 69.0;
    const int k = int(std::lround(m));
    return { k, 100.0 * (m - k) };
}

struct TunerWindow
{
    TunerWindow(double rateIn, int blockIn) : rate(rateIn), block(blockIn)
    {
        test::showInTestWindow(editor);
        panel = editor.tunerPanel.get();
    }
    ~TunerWindow() { test::closeTestWindow(editor); }

    juce::ComponentPeer& peer() { return *editor.getPeer(); }
    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    juce::Point<float> centreOf(juce::Component& c) { return inWindow(c, c.getLocalBounds().toFloat().getCentre()); }
    bool click(juce::Component& c, const std::function<bool()>& done)
    {
        return test::clickUntil(peer(), centreOf(c), done);
    }
    float raw(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // Plays `seconds` of the source through the processor in the window's block size, the input
    // on both channels; the output's RMS over the last tenth of them.
    template <typename Source> double play(const Source& source, double seconds)
    {
        const long count = long(seconds * rate);
        const long tail = std::max(long(block), count / 10);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        double sum = 0.0;
        long summed = 0;
        for (long done = 0; done < count; done += block)
        {
            const int n = int(std::min(long(block), count - done));
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const float v = float(source.at(played + i));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            processor.processBlock(buffer, midi);
            played += n;
            if (done + n > count - tail)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        sum += double(buffer.getSample(ch, i)) * buffer.getSample(ch, i);
                        ++summed;
                    }
        }
        return std::sqrt(sum / double(std::max(1L, summed)));
    }

    void shot(const juce::String& name) { test::saveScreenshot(editor, name); }

    double rate;
    int block;
    long played = 0;
    VirnProcessor processor { false };
    Prepared prepared { processor, rate, block };
    VirnEditor editor { processor };
    ui::TunerPanel* panel = nullptr;
};

struct Silence
{
    double at(long) const { return 0.0; }
};
} // namespace

// Each string a player tunes, at the rate and block size of some host: the TUNER button opens
// the panel, and once the note has rung a moment the panel names it with the cents worked out
// here, its needle on the bar for those cents.
TEST(TunerWindow, NamesEachStringWithItsCentsAtEveryRateAndBlockSize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    struct Case
    {
        double rate;
        int block;
        double hz;
        const char* what;
    };
    // Drop tunings and strings a few cents off, as they are before tuning.
    const Case cases[] {
        { 44100.0, 97, 82.407 * std::pow(2.0, 7.0 / 1200.0), "low E 7 cents sharp" },
        { 48000.0, 32, 30.868, "five-string bass low B" },
        { 88200.0, 2048, 73.416 * std::pow(2.0, -12.0 / 1200.0), "drop D 12 cents flat" },
        { 96000.0, 128, 36.708, "bass drop D" },
        { 176400.0, 97, 1318.51, "24th fret high E" },
        { 192000.0, 512, 55.0 * std::pow(2.0, 20.0 / 1200.0), "bass A 20 cents sharp" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.what) + " at " + juce::String(c.rate) + " Hz, blocks of " + juce::String(c.block));
        TunerWindow w(c.rate, c.block);
        ASSERT_NE(w.panel, nullptr);
        ASSERT_TRUE(w.click(*w.editor.tunerButton, [&] { return w.panel->isShowing(); }));
        EXPECT_GT(w.raw("tunerOn"), 0.5f);
        w.panel->setMode(true);
        const Pluck note { c.hz, c.rate };
        const auto [k, cents] = nearestNote(c.hz, 440.0);
        // Half a second rings into the tuner's ring, then the panel's own timer reads it.
        w.play(note, 0.5);
        ASSERT_TRUE(pumpUntil([&] { return w.panel->tracker.note == k; }, 5000)) << w.panel->tracker.note;
        // The needle settles within a few tenths of a second of ticks.
        for (int i = 0; i < 12; ++i)
        {
            w.play(note, 1.0 / 30.0);
            runLoopFor(35);
        }
        EXPECT_EQ(w.panel->tracker.note, k);
        EXPECT_NEAR(w.panel->tracker.displayCents, cents, 1.0) << "expected " << cents;
        EXPECT_NEAR(w.panel->tracker.displayHz, c.hz, c.hz * 0.0006);
    }
}

// A pluck ringing out to nothing at 48 kHz in blocks of 97: the note is held, its cents
// unchanged, while it decays; the name stays dimmed for a while after it has gone, then the
// panel asks for a string again.
TEST(TunerWindow, ADecayingPluckIsHeldThenBlanked)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TunerWindow w(48000.0, 97);
    ASSERT_TRUE(w.click(*w.editor.tunerButton, [&] { return w.panel->isShowing(); }));
    const Pluck note { 110.0 * std::pow(2.0, -4.0 / 1200.0), 48000.0, 0.6 };
    std::vector<int> notes;
    std::vector<float> shownCents;
    for (int i = 0; i < 150; ++i) // five seconds: down by about 70 dB
    {
        w.play(note, 1.0 / 30.0);
        runLoopFor(35);
        if (w.panel->tracker.note >= 0)
        {
            notes.push_back(w.panel->tracker.note);
            shownCents.push_back(w.panel->tracker.displayCents);
        }
    }
    ASSERT_GT(notes.size(), 100u);
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i], 45) << "tick " << i;
    for (size_t i = 10; i < shownCents.size(); ++i)
        EXPECT_NEAR(shownCents[i], -4.0f, 1.5f) << "tick " << i;
    // Silence: the name is held dimmed first, then goes.
    w.play(Silence {}, 0.25);
    ASSERT_TRUE(pumpUntil([&] { return w.panel->tracker.silenceTime > 0.0; }, 3000));
    EXPECT_EQ(w.panel->tracker.note, 45) << "held while the string is quiet";
    w.shot("tuner-window-held-1280");
    ASSERT_TRUE(pumpUntil([&] { return w.panel->tracker.note < 0; }, 8000));
    EXPECT_GT(w.panel->tracker.silenceTime, 2.5);
    EXPECT_EQ(w.panel->tracker.displayHz, -1.0);
}

// The reference pitch clicked to both ends and one step past each, with a steady A4 ringing:
// the reading relocks at once to the cents that reference gives; MUTE silences the rig and
// lets it sound; the display switches act as radio buttons; CLOSE lifts the mute.
TEST(TunerWindow, ReferenceMuteSwitchesAndCloseThroughThePointer)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TunerWindow w(48000.0, 64);
    auto& p = *w.panel;
    const Pluck a4 { 440.0, 48000.0 };
    const double open = w.play(a4, 0.5);
    ASSERT_GT(open, 1.0e-3) << "the rig sounds before the tuner opens";

    ASSERT_TRUE(w.click(*w.editor.tunerButton, [&] { return p.isShowing(); }));
    EXPECT_TRUE(p.muteButton.getToggleState());
    EXPECT_LT(w.play(a4, 0.3), open * 1.0e-3) << "muted while tuning";
    ASSERT_TRUE(pumpUntil([&] { return p.tracker.note == 69; }, 5000));

    struct Step
    {
        juce::Button& button;
        int clicks;
        float reference;
    };
    for (const Step& s : { Step { p.refUp, 10, 450.0f }, Step { p.refUp, 1, 450.0f }, Step { p.refDown, 20, 430.0f },
                           Step { p.refDown, 1, 430.0f } })
    {
        for (int i = 0; i < s.clicks; ++i)
        {
            const float before = w.raw("tunerRef");
            const float expected = juce::jlimit(430.0f, 450.0f, before + (&s.button == &p.refUp ? 1.0f : -1.0f));
            EXPECT_TRUE(w.click(s.button, [&] { return w.raw("tunerRef") == expected; })) << before;
            if (expected == before)
                runLoopFor(100); // a click at the end changes nothing, even given the time to
        }
        EXPECT_EQ(w.raw("tunerRef"), s.reference);
        const auto [k, cents] = nearestNote(440.0, s.reference);
        // The next ticks relock at once, with no smoothing between the two references.
        w.play(a4, 0.2);
        ASSERT_TRUE(
            pumpUntil([&, k = k] { return p.tracker.note == k && p.tracker.lastReference == s.reference; }, 3000));
        EXPECT_NEAR(p.tracker.displayCents, cents, 1.0) << "A4 against " << s.reference;
    }

    // The displays: a click on the one that is on keeps it on.
    ASSERT_TRUE(w.click(p.strobeButton, [&] { return !p.chromatic; }));
    EXPECT_EQ(w.processor.parameters.state.getProperty("tunerMode").toString(), "strobe");
    w.click(p.strobeButton, [] { return false; });
    EXPECT_FALSE(p.chromatic);
    EXPECT_TRUE(p.strobeButton.getToggleState());
    ASSERT_TRUE(w.click(p.chromaticButton, [&] { return p.chromatic; }));
    EXPECT_EQ(w.processor.parameters.state.getProperty("tunerMode").toString(), "chromatic");

    // MUTE off: the rig sounds at its level while the tuner stays open; on again: silent.
    ASSERT_TRUE(w.click(p.muteButton, [&] { return w.raw("tunerMute") < 0.5f; }));
    EXPECT_NEAR(w.play(a4, 0.3), open, open * 0.05) << "unmuted";
    ASSERT_TRUE(w.click(p.muteButton, [&] { return w.raw("tunerMute") > 0.5f; }));
    EXPECT_LT(w.play(a4, 0.3), open * 1.0e-3) << "muted again";

    ASSERT_TRUE(w.click(p.closeButton, [&] { return w.raw("tunerOn") < 0.5f; }));
    EXPECT_TRUE(pumpUntil([&] { return !p.isVisible(); }, 2000));
    EXPECT_FALSE(w.editor.tunerButton->getToggleState());
    EXPECT_NEAR(w.play(a4, 0.3), open, open * 0.05) << "the mute lifts with CLOSE";
}

// What the tuner and the about panel look like in windows of several sizes, and ABOUT, WHAT'S
// NEW, GOT IT, the hover-help switch and CLOSE clicked through the window at each.
TEST(TunerWindow, ScreenshotsAndTheAboutPanelAtSeveralSizes)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TunerWindow w(48000.0, 128);
    auto& about = *w.editor.aboutPanel;
    auto& card = *w.editor.whatsNewCard;
    ASSERT_TRUE(w.click(*w.editor.tunerButton, [&] { return w.panel->isShowing(); }));
    const Pluck e4 { 329.63 * std::pow(2.0, 9.0 / 1200.0), 48000.0 };
    for (const int width : { 640, 1280, 1920 })
    {
        SCOPED_TRACE(width);
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        w.play(e4, 0.3);
        ASSERT_TRUE(pumpUntil([&] { return w.panel->tracker.note == 64; }, 5000));
        for (const bool chromatic : { true, false })
        {
            auto& button = chromatic ? w.panel->chromaticButton : w.panel->strobeButton;
            ASSERT_TRUE(w.click(button, [&] { return w.panel->chromatic == chromatic; }));
            runLoopFor(100);
            w.shot(juce::String("tuner-window-") + (chromatic ? "chromatic-" : "strobe-") + juce::String(width));
        }
    }
    ASSERT_TRUE(w.click(w.panel->closeButton, [&] { return !w.panel->isVisible(); }));

    for (const int width : { 640, 1280, 1920 })
    {
        SCOPED_TRACE(width);
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        ASSERT_TRUE(w.click(*w.editor.aboutButton, [&] { return about.isShowing(); }));
        w.shot("about-window-" + juce::String(width));
        ASSERT_TRUE(w.click(about.whatsNew, [&] { return card.isShowing() && !about.isVisible(); }));
        EXPECT_EQ(card.version, update::currentVersion());
        w.shot("whatsnew-window-" + juce::String(width));
        ASSERT_TRUE(w.click(card.gotIt, [&] { return !card.isVisible(); }));
        ASSERT_TRUE(w.click(*w.editor.aboutButton, [&] { return about.isShowing(); }));
        // Hover help off and on again: the tooltip window goes and comes at once, and the
        // choice is kept for the next start.
        for (const bool on : { false, true })
        {
            ASSERT_TRUE(w.click(about.showTipsToggle, [&] { return about.showTipsToggle.getToggleState() == on; }));
            EXPECT_EQ(w.editor.tooltipWindow != nullptr, on);
            EXPECT_EQ(bool(readUiSetting("showTips")), on);
        }
        ASSERT_TRUE(w.click(about.closeButton, [&] { return !about.isVisible(); }));
    }
}

// The about panel's two switches clicked while the settings file cannot be written. Hover help
// still goes off at once, and the player is told it is not remembered; the automatic check,
// which the daily check reads from the file, goes back to what the file holds and says so. The
// next editor shows what was said: hover help on again, the check on.
TEST(TunerWindow, SwitchesTheSettingsFileRefusesSaySo)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::TempUserFolder user;
    // A folder where the settings file belongs: no write can replace it.
    user.writeText("ui-settings.json/kept.txt", "x");
    const auto folder = userDataDir().getFullPathName();
    {
        TunerWindow w(48000.0, 128);
        auto& about = *w.editor.aboutPanel;
        ASSERT_TRUE(w.click(*w.editor.aboutButton, [&] { return about.isShowing(); }));
        ASSERT_TRUE(about.showTipsToggle.getToggleState());
        ASSERT_TRUE(w.click(about.showTipsToggle, [&] { return !about.showTipsToggle.getToggleState(); }));
        EXPECT_EQ(w.editor.tooltipWindow, nullptr) << "off for now all the same";
        EXPECT_EQ(w.editor.statusText, "Hover help is off for now: couldn't write the settings file in " + folder
                                           + ", so it is not remembered for the next start.");

        ASSERT_TRUE(about.autoCheck.getToggleState());
        w.editor.statusText = {};
        ASSERT_TRUE(w.click(about.autoCheck, [&] { return w.editor.statusText.isNotEmpty(); }));
        EXPECT_TRUE(about.autoCheck.getToggleState()) << "the daily check still runs";
        EXPECT_TRUE(update::autoUpdateCheckEnabled());
        EXPECT_EQ(w.editor.statusText,
                  "Couldn't write the settings file in " + folder + ", so the automatic update check stays on.");
        w.shot("about-window-not-remembered");
    }
    VirnProcessor processor(false);
    VirnEditor next(processor);
    EXPECT_NE(next.tooltipWindow, nullptr);
    EXPECT_TRUE(next.aboutPanel->showTipsToggle.getToggleState());
    EXPECT_TRUE(next.aboutPanel->autoCheck.getToggleState());
}

// CHECK NOW clicked in the about panel while the feed (served on this machine) answers with
// hostile replies: each ends the check within a few seconds as a failure the panel names, and
// an update found by an earlier answer stays offered by DOWNLOAD and the pill.
TEST(TunerWindow, CheckNowSurvivesHostileFeedReplies)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::TempUserFolder user;
    update::reloadUpdateState();
    update::updateAbortFlag.store(false);
    juce::String body;
    juce::String head = test::LoopbackHttpServer::Reply().head;
    test::LoopbackHttpServer server([&](const juce::String&) {
        test::LoopbackHttpServer::Reply reply;
        reply.head = head;
        reply.body = body;
        return reply;
    });
    setenv("VIRN_UPDATE_URL", server.url("/version.json").toRawUTF8(), 1);
    {
        TunerWindow w(48000.0, 128);
        auto& about = *w.editor.aboutPanel;
        ASSERT_TRUE(w.click(*w.editor.aboutButton, [&] { return about.isShowing(); }));
        ASSERT_TRUE(about.checkNow.isEnabled());
        const auto checkNow = [&] {
            const int before = server.connections();
            EXPECT_TRUE(w.click(about.checkNow, [&] { return server.connections() > before; }));
            EXPECT_TRUE(pumpUntil([] { return !update::getUpdateStatus().running; }, 8000));
            runLoopFor(100); // the stored answer's change message
        };

        body = R"({"latest":"9.0","url":"https://example.com/VIRN-9.0.zip","notes":"Faster"})";
        checkNow();
        EXPECT_TRUE(about.download.isVisible());
        EXPECT_EQ(about.download.getButtonText(), "DOWNLOAD 9.0");
        EXPECT_EQ(about.statusLineText(), "VIRN 9.0 is available");
        EXPECT_TRUE(w.editor.updatePill->isVisible());
        w.shot("about-window-update-1280");

        const juce::String https = R"("url":"https://example.com/evil.zip")";
        struct Hostile
        {
            const char* what;
            juce::String body;
            juce::String head = test::LoopbackHttpServer::Reply().head;
        };
        const Hostile replies[] {
            { "nested a million deep", juce::String::repeatedString("[", 1000000) },
            { "nested inside a good answer", "{\"latest\":\"9.9\"," + https
                                                 + ",\"x\":" + juce::String::repeatedString("{\"a\":", 5000) + "1"
                                                 + juce::String::repeatedString("}", 5000) + "}" },
            { "four megabytes of notes",
              "{\"latest\":\"9.9\"," + https + ",\"notes\":\"" + juce::String::repeatedString("n", 4 << 20) + "\"}" },
            { "a version of the wrong type", "{\"latest\":[9,9]," + https + "}" },
            { "an odd version", "{\"latest\":\"9.9-beta\"," + https + "}" },
            { "a version of digits past any integer",
              "{\"latest\":\"" + juce::String::repeatedString("9", 21) + "\"," + https + "}" },
            { "an address that is not https", R"({"latest":"9.9","url":"http://example.com/x.zip"})" },
            { "not JSON", "<html>502 Bad Gateway</html>" },
            { "an empty body", "" },
            { "a server error", R"({"latest":"9.9","url":"https://example.com/x.zip"})",
              "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n" },
        };
        for (const auto& r : replies)
        {
            SCOPED_TRACE(r.what);
            body = r.body;
            head = r.head;
            checkNow();
            EXPECT_TRUE(update::getUpdateStatus().lastError.startsWith("Couldn't reach "));
            const auto info = update::getUpdateInfo();
            EXPECT_EQ(info.version, "9.0") << "the earlier answer is kept";
            EXPECT_EQ(info.url, "https://example.com/VIRN-9.0.zip");
            EXPECT_EQ(info.notes, "Faster");
            EXPECT_EQ(about.download.getButtonText(), "DOWNLOAD 9.0");
            EXPECT_EQ(readUiSetting("updLatest").toString(), "9.0");
            EXPECT_TRUE(w.editor.updatePill->isVisible());
        }
        ASSERT_TRUE(w.click(about.closeButton, [&] { return !about.isVisible(); }));
    }
    unsetenv("VIRN_UPDATE_URL");
    update::reloadUpdateState();
}
