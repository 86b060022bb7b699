// The pedal faces as a player sees them in the window: the printed names sit under the knobs they
// name at every window size, the levers stay drawn on their pedal wherever the board moves it,
// and resting the pointer on a pedal tells what it is. Everything is read back from what the
// window draws, not from the page's own sums.
#include <gtest/gtest.h>

#include "ui/look/KnobStyle.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/widgets/ThreeWayToggle.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using namespace virn;
using test::runLoopFor;

struct BoardWindow : test::EditorWindow
{
    BoardWindow() : EditorWindow(ui::Page::preFx) {}

    juce::Point<float> inWindow(juce::Point<float> inPage) { return peer().getComponent().getLocalPoint(page, inPage); }

    juce::Slider* knob(const juce::String& pid)
    {
        for (auto* child : page->getChildren())
            if (auto* s = dynamic_cast<juce::Slider*>(child); s != nullptr && s->getProperties()["pid"] == pid)
                return s;
        return nullptr;
    }
    std::vector<ui::ThreeWayToggle*> levers()
    {
        std::vector<ui::ThreeWayToggle*> found;
        for (auto* child : page->getChildren())
            if (auto* lever = dynamic_cast<ui::ThreeWayToggle*>(child))
                found.push_back(lever);
        return found;
    }

    // A point of the page that no control covers, searched in a band of rows.
    juce::Point<float> bareSpot(juce::Rectangle<float> area)
    {
        for (float y = area.getY(); y < area.getBottom(); y += 3.0f)
            for (float x = area.getX(); x < area.getRight(); x += 5.0f)
                if (page->getComponentAt(juce::Point<float>(x, y).roundToInt()) == page)
                    return { x, y };
        return {};
    }

    // An upper-row pedal pressed on bare pedal and dragged along the row to x, released there.
    void drag(int code, float toX)
    {
        const auto body = page->board.upperBody(code);
        juce::Point<float> start(body.getCentreX(), body.getY() + 0.06f * body.getHeight());
        while (page->pedalAt(start) != code && start.y < body.getBottom() - 4.0f)
            start.y += 1.0f;
        ASSERT_EQ(page->pedalAt(start), code);
        test::sendPointer(peer(), inWindow(start), false);
        test::sendPointer(peer(), inWindow(start), true);
        const int steps = int(std::ceil(std::abs(toX - start.x) / 24.0f));
        for (int s = 1; s <= steps; ++s)
            test::sendPointer(peer(), inWindow({ start.x + (toX - start.x) * float(s) / float(steps), start.y + 2.0f }),
                              true);
        test::sendPointer(peer(), inWindow({ toX, start.y + 2.0f }), false);
        juce::ModifierKeys::currentModifiers = {};
        for (int i = 0; i < 1000 && page->liftState != 0; ++i)
            runLoopFor(10);
    }

    ui::PreFxPage* page = dynamic_cast<ui::PreFxPage*>(shownPage);
};

// What a lever draws of itself: the number of its own pixels it covers, and their middle in its
// own coordinates.
struct Ink
{
    int pixels = 0;
    juce::Point<float> middle;
};
Ink inkOf(juce::Component& c)
{
    const auto shot = c.createComponentSnapshot(c.getLocalBounds(), false, 1.0f);
    Ink ink;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt(x, y).getAlpha() > 0x80)
            {
                ++ink.pixels;
                sx += x + 0.5;
                sy += y + 0.5;
            }
    if (ink.pixels > 0)
        ink.middle = { float(sx / ink.pixels), float(sy / ink.pixels) };
    return ink;
}

// The three-position levers (ORBIT's VOICE, MAGNETAR's MODE and SHAPE) are drawn in the box that
// takes their clicks just as they were, after their pedal moved: ORBIT dragged to the front of
// the board, the lower row scrolled along with the wheel.
TEST(PedalFaceWindow, LeversStayDrawnWhereTheirPedalMoves)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    BoardWindow w;
    ASSERT_NE(w.page, nullptr);
    w.editor.setSize(1280, 840);
    runLoopFor(100);
    const auto levers = w.levers();
    ASSERT_EQ(levers.size(), 3u);

    // As the board opens each lever covers a good part of its box; wherever it goes later it
    // looks the same in its box.
    std::vector<Ink> opened;
    for (auto* lever : levers)
    {
        opened.push_back(inkOf(*lever));
        EXPECT_GT(opened.back().pixels, 50) << lever->getProperties()["pid"].toString() << " as the board opens";
    }
    auto check = [&](const char* when) {
        for (size_t i = 0; i < levers.size(); ++i)
        {
            const auto ink = inkOf(*levers[i]);
            const auto pid = levers[i]->getProperties()["pid"].toString();
            EXPECT_NEAR(ink.pixels, opened[i].pixels, opened[i].pixels / 10 + 2) << pid << " " << when;
            if (ink.pixels > 0)
            {
                EXPECT_LT(ink.middle.getDistanceFrom(opened[i].middle), 1.5f) << pid << " " << when;
            }
        }
    };

    const auto orbitBefore = w.page->board.upperBody(5).getX();
    w.drag(5, w.page->board.pedalSlotX(w.page->board.builtinOrder[0]) + 4.0f);
    ASSERT_LT(w.page->board.upperBody(5).getX(), orbitBefore - 100.0f) << "ORBIT did not move";
    check("after ORBIT was dragged to the front");

    const float scrollBefore = w.page->board.lowerScroll;
    for (int step = 0; step < 3; ++step)
    {
        const auto bare = w.bareSpot({ 200.0f, 420.0f, 800.0f, 170.0f });
        ASSERT_FALSE(bare.isOrigin());
        test::sendWheel(w.peer(), w.inWindow(bare), -1.0f);
    }
    ASSERT_GT(w.page->board.lowerScroll, scrollBefore + 40.0f) << "the lower row did not scroll";
    check("after the lower row scrolled");
    w.screenshot("prefx-levers-moved-1280x840");
}

// The printed name under a knob, found in a picture of the whole window: the near-white ink in a
// band below the knob. `unit` is the picture's pixels per page pixel there, centre and skirt are
// in picture pixels; the name's left and right ends come back in picture pixels.
struct PrintedName
{
    int pixels = 0;
    float left = 0.0f, right = 0.0f;
};
PrintedName printedNameUnder(const juce::Image& shot, juce::Point<float> centre, float skirt, float unit)
{
    PrintedName name;
    const int x0 = juce::roundToInt(centre.x - 26.0f * unit), x1 = juce::roundToInt(centre.x + 26.0f * unit);
    const int y0 = juce::roundToInt(centre.y + 1.15f * skirt), y1 = juce::roundToInt(centre.y + 3.0f * skirt);
    int lo = x1, hi = x0;
    for (int y = std::max(0, y0); y < std::min(shot.getHeight(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(shot.getWidth(), x1); ++x)
        {
            const auto c = shot.getPixelAt(x, y);
            const int least = std::min({ c.getRed(), c.getGreen(), c.getBlue() });
            const int most = std::max({ c.getRed(), c.getGreen(), c.getBlue() });
            if (least >= 170 && most - least <= 30)
            {
                ++name.pixels;
                lo = std::min(lo, x);
                hi = std::max(hi, x + 1);
            }
        }
    if (name.pixels > 0)
        name = { name.pixels, float(lo), float(hi) };
    return name;
}

// Every knob of the board that carries a printed name has it centred under it, below the knob
// itself, at the smallest window, a scaled one, the editor's own size, a large one and twice the
// pixels: the names are printed where the live knobs were put, whatever the scale.
TEST(PedalFaceWindow, PrintedNamesSitUnderTheirKnobsAtEverySize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    BoardWindow w;
    ASSERT_NE(w.page, nullptr);
    const char* named[] = {
        "hzThresh", "hzRelease", "hzSquash",  "ncSqueeze",   "ncAttack", "ncLevel", "ncBlend", "puDrive",
        "puTone",   "puLevel",   "puTight",   "quSub",       "quUp",     "quDry",   "ecSpeed", "orRate",
        "orDepth",  "orMix",     "cpSpeed",   "cpIntensity", "cpVolume", "mgRate",  "mgDepth", "mgManual",
        "mgRegen",  "mgMix",     "mgWidth",   "miRate",      "miDepth",  "miShape", "sgDrive", "sgBal",
        "sgWidth",  "wmRise",    "wmTreadle", "wmFall",      "sdBits",   "sdRate",  "sdMix",
    };
    struct Size
    {
        int width, height;
        float pictureScale;
        bool scrolled;
    };
    // Last the lower row wheeled along, which brings STARDUST in and moves the loop pedals' knobs.
    for (const auto size :
         { Size { 640, 420, 2.0f, false }, Size { 1280, 840, 1.0f, false }, Size { 1920, 1260, 1.0f, false },
           Size { 1280, 840, 2.0f, false }, Size { 960, 630, 1.0f, false }, Size { 1280, 840, 1.0f, true } })
    {
        w.editor.setSize(size.width, size.height);
        runLoopFor(150);
        if (size.scrolled)
        {
            for (int step = 0; step < 3; ++step)
            {
                const auto bare = w.bareSpot({ 200.0f, 420.0f, 800.0f, 170.0f });
                ASSERT_FALSE(bare.isOrigin());
                test::sendWheel(w.peer(), w.inWindow(bare), -1.0f);
            }
            ASSERT_GT(w.page->board.lowerScroll, 40.0f) << "the lower row did not scroll";
            runLoopFor(150);
        }
        const auto shot = w.editor.createComponentSnapshot(w.editor.getLocalBounds(), true, size.pictureScale);
        const auto label = juce::String(size.width) + "x" + juce::String(size.height) + " at "
                           + juce::String(size.pictureScale) + "x" + (size.scrolled ? " scrolled" : "");
        float worst = 0.0f;
        int checked = 0;
        for (const char* pid : named)
        {
            auto* knob = w.knob(pid);
            ASSERT_NE(knob, nullptr) << pid;
            const auto style = ui::knobStyle(*knob);
            const auto local = style.centre.value_or(juce::Point<double>()).toFloat();
            const float skirt = float(style.skirt.value_or(18.0));
            // Through the knob's own place on screen, as the page is scaled into the window.
            const auto centre = w.editor.getLocalPoint(knob, local) * size.pictureScale;
            const auto aside =
                w.editor.getLocalPoint(knob, local + juce::Point<float>(skirt, 0.0f)) * size.pictureScale;
            const float unit = aside.getDistanceFrom(centre) / skirt;
            // Knobs scrolled out of the lower row's view show nothing.
            const auto pageArea = w.editor.getLocalArea(w.page, w.page->getLocalBounds()).toFloat() * size.pictureScale;
            if (!pageArea.reduced(30.0f * unit).contains(centre) || unit <= 0.0f)
                continue;
            const auto name = printedNameUnder(shot, centre, skirt * unit, unit);
            // A short name such as MIX covers a dozen bright pixels at the editor's own size.
            const int enough = juce::roundToInt(8.0f * unit * unit);
            EXPECT_GT(name.pixels, enough) << pid << " has no printed name under it at " << label;
            if (name.pixels <= enough)
                continue;
            ++checked;
            const float offset = ((name.left + name.right) / 2.0f - centre.x) / unit;
            worst = std::max(worst, std::abs(offset));
            // Within a page pixel and a half, or a picture pixel and a half where the page is drawn
            // smaller than its own pixels.
            EXPECT_LT(std::abs(offset), std::max(1.5f, 1.5f / unit))
                << pid << " at " << label << ": name " << name.left << ".." << name.right << " under a knob at "
                << centre.x;
        }
        EXPECT_GE(checked, 25) << label;
        std::printf("printed names at %s: %d knobs, worst offset from the knob %.2f page px\n", label.toRawUTF8(),
                    checked, worst);
        // The picture the names were found in, for people to look at.
        const auto file = juce::File(VIRN_BINARY_DIR)
                              .getChildFile("screenshots")
                              .getChildFile("prefx-printed-names-" + juce::String(size.width) + "x"
                                            + juce::String(size.height) + "-at-" + juce::String(size.pictureScale) + "x"
                                            + (size.scrolled ? "-scrolled" : "") + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(shot, out);
    }
}

// The pointer resting on bare pedal, through the window: the page's tooltip names the pedal it
// rests on, follows it from pedal to pedal, and clears over bare board.
TEST(PedalFaceWindow, RestingOnAPedalNamesIt)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    BoardWindow w;
    ASSERT_NE(w.page, nullptr);
    w.editor.setSize(1280, 840);
    runLoopFor(100);
    auto restOn = [&](juce::Point<float> inPage) {
        test::sendPointer(w.peer(), w.inWindow(inPage), false);
        return w.page->getTooltip();
    };
    const char* upper[7] = { "HORIZON", "NEUTRON", "PULSAR", "VIRIVU", "CRESCENT", "ORBIT", "CEPHEID" };
    for (int code = 0; code < 7; ++code)
    {
        const auto body = w.page->board.upperBody(code);
        juce::Point<float> spot;
        for (float y = body.getY() + 4.0f; y < body.getBottom() && spot.isOrigin(); y += 3.0f)
            for (float x = body.getX() + 4.0f; x < body.getRight() - 4.0f; x += 5.0f)
                if (w.page->pedalAt({ x, y }) == code)
                {
                    spot = { x, y };
                    break;
                }
        ASSERT_FALSE(spot.isOrigin()) << upper[code];
        EXPECT_TRUE(restOn(spot).startsWith(juce::String(upper[code]) + " (")) << upper[code] << ": " << restOn(spot);
    }
    using G = ui::PedalBoardGeometry;
    const std::pair<int, const char*> lower[] = {
        { G::redshiftId, "REDSHIFT (" }, { G::singularityId, "SINGULARITY (" }, { G::magnetarId, "MAGNETAR (" },
        { G::miraId, "MIRA (" },         { G::spinarId, "SPINAR (" },
    };
    for (const auto& [id, name] : lower)
    {
        const auto body = w.page->board.elementBody(id).getIntersection({ 0.0f, 0.0f, 1280.0f, 720.0f });
        const auto spot = w.bareSpot(body.reduced(4.0f));
        ASSERT_FALSE(spot.isOrigin()) << name;
        EXPECT_TRUE(restOn(spot).startsWith(name)) << name << ": " << restOn(spot);
    }
    // The gap between the two rows holds no pedal.
    EXPECT_TRUE(restOn({ 640.0f, 302.0f }).isEmpty()) << restOn({ 640.0f, 302.0f });
}

// SINGULARITY's CIRCUIT chicken-head shows one pointer, the one that names the circuit: at every
// one of the six positions nothing light is left straight above the knob, where an unturned
// pointer would be (only MUFF and BENDER lie near there, and their pointer is turned 20 degrees
// off it).
TEST(PedalFaceWindow, TheCircuitKnobShowsOnePointer)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    BoardWindow w;
    ASSERT_NE(w.page, nullptr);
    w.editor.setSize(1280, 840);
    w.setPlain("syOn", 1.0f);
    const auto place = w.page->board.singularityPlace(3);
    // The chicken-head's reach in page pixels: 127 units of the pedal's photo.
    const float r = 127.0f * place.scale;
    constexpr float pictureScale = 2.0f;
    for (int position = 0; position < 6; ++position)
    {
        w.setPlain("syCircuit", float(position));
        runLoopFor(150);
        const auto shot = w.editor.createComponentSnapshot(w.editor.getLocalBounds(), true, pictureScale);
        int light = 0;
        for (float along = 0.66f; along <= 0.86f; along += 0.02f)
            for (float across = -0.04f; across <= 0.04f; across += 0.01f)
            {
                const auto at =
                    w.editor.getLocalPoint(w.page, place.centre + juce::Point<float>(across * r, -along * r))
                    * pictureScale;
                const auto c = shot.getPixelAt(juce::roundToInt(at.x), juce::roundToInt(at.y));
                if (std::min({ c.getRed(), c.getGreen(), c.getBlue() }) >= 150)
                    ++light;
            }
        EXPECT_EQ(light, 0) << "a pointer straight up with CIRCUIT at position " << position;
        if (position == 0)
            w.screenshot("prefx-singularity-circuit-ge-face");
    }
}

} // namespace
