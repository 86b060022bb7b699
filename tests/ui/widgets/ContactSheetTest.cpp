// Paints every widget of the look and feel at scale 1 and 2, with the pages' pictures under them,
// into build/ui-contact-sheet.png, and five amp faces with their controls in place into
// build/ui-amp-faces.png, so the art and the widgets can be looked at together (README: "Looking
// at the interface art").
#include "tests/ui/PageTestSupport.h"
#include "ui/look/AssetImages.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/look/VirnLookAndFeel.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/PressButton.h"
#include "ui/widgets/StompSwitch.h"
#include "ui/widgets/ThreeWayToggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

using namespace virn::ui;

// The backdrop of the first sheet, laid out for a board of 800 x 620. JUCE paints a component
// before its children, so all that is drawn here lies under the widgets added to the board.
class Board : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff0e0e11));
        drawStripBackground(g, { 0, 0, 640, 64 });
        drawNineSlice(g, getAssetImage("plate"), { 500, 360, 260, 140 }, 48, 22);
        for (int i = 0; i < 9; ++i)
            drawMicThumb(g, { 10.0f + static_cast<float>(i) * 52.0f, 560, 48, 48 }, i);
        // The second argument alternates between 0 and 1 along the row. Width and height both come
        // from the sprite times 0.16, which keeps its proportions: 500 pixels become 80.
        for (int i = 0; i < 9; ++i)
        {
            const auto& sprite = getMicSpriteImage(i, i % 2);
            const float k = 0.16f;
            g.drawImage(sprite,
                        { 480.0f + static_cast<float>(i) * 34.0f, 70, sprite.getWidth() * k, sprite.getHeight() * k });
        }
    }
};

// The pages' pictures under the widgets: faces, EQ plates and cabinets reduced, jewels, switches
// and caps at 1x and 2x.
constexpr int pageArtHeight = 1040;

// Lays the art out in rows below the given top edge, straight on the sheet and not through a
// component, so it appears once and isn't repeated for scale 2.
void drawPageArt(juce::Graphics& g, int top)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // The target size is the picture's own pixel size times the scale, so new art of another size
    // changes its footprint here and may run into its neighbour.
    const auto drawScaled = [&](const char* name, float x, float y, float scale) {
        const auto image = loadEmbeddedImage(name);
        g.drawImage(image, { x, y, image.getWidth() * scale, image.getHeight() * scale });
    };
    const float row0 = static_cast<float>(top) + 10;
    int i = 0;
    for (const char* face : { "amp_nebula_png", "amp_vega_png", "amp_betelgeuse_jpg", "amp_capture_jpg",
                              "amp_virivu_jpg", "amp_rovavurad_mock_jpg" })
    {
        // Four columns 595 apart and rows 340 apart: face 4 starts the second row at x = 10, face
        // 5 stands at x = 605. That leaves columns 2 and 3 of that row for the two EQ pictures
        // drawn after the loop.
        drawScaled(face, 10.0f + static_cast<float>(i % 4) * 595, row0 + static_cast<float>(i / 4) * 340, 0.45f);
        ++i;
    }
    drawScaled("eqf_art_jpg", 10 + 2 * 595, row0 + 340, 0.45f);
    drawScaled("ten_plate_jpg", 10 + 3 * 595, row0 + 340, 0.45f);
    const float row2 = row0 + 680;
    i = 0;
    for (const char* cab :
         { "cab_4x12_jpg", "cab_2x12_jpg", "cab_1x12_jpg", "cab_virivu810_2x_jpg", "cab_b410_2x_jpg" })
    {
        // Pictures with 2x in their name get half the scale, so 1000 pixels of one cover the same
        // 150 as 500 pixels of the others.
        const float scale = juce::String(cab).contains("_2x_jpg") ? 0.15f : 0.3f;
        drawScaled(cab, 10.0f + static_cast<float>(i++) * 250, row2, scale);
    }
    // Five cabinets at steps of 250 from x = 10 fill the row up to 1260, and the small parts begin
    // just right of them.
    float x = 1270;
    for (const char* amp : { "nebula", "vega", "betelgeuse", "capture" })
    {
        const juce::String stem(amp);
        // The pointer from toRawUTF8 belongs to a temporary string that lives until the end of the
        // statement, long enough for the call. Kept in a variable for later use it would dangle.
        drawScaled((stem + "_jewel_on_1x_png").toRawUTF8(), x, row2, 1.0f);
        drawScaled((stem + "_jewel_off_1x_png").toRawUTF8(), x, row2 + 60, 1.0f);
        drawScaled((stem + "_jewel_on_2x_png").toRawUTF8(), x + 60, row2, 1.0f);
        drawScaled((stem + "_jewel_off_2x_png").toRawUTF8(), x + 60, row2 + 115, 1.0f);
        drawScaled(("sw_bright_" + stem + "_png").toRawUTF8(), x, row2 + 230, 1.0f);
        x += 180;
    }
    drawScaled("eqf_cap_png", 1270, row2 + 180, 1.0f);
    drawScaled("eqf_cap_off_png", 1310, row2 + 180, 1.0f);
}

// Creates a widget, shows it on the board and hands it to the list. The board only refers to its
// children and doesn't own them, so the list has to keep them alive until the snapshots are taken.
// The returned reference stays good while the list grows, because only the pointers move and not
// the widgets.
template <typename T, typename... Args>
T& add(Board& board, std::vector<std::unique_ptr<juce::Component>>& owned, Args&&... args)
{
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    auto& ref = *c;
    board.addAndMakeVisible(ref);
    owned.push_back(std::move(c));
    return ref;
}

// A rotary slider whose look is chosen by the named properties, which are stored on the component
// for the look and feel to read.
juce::Slider& knob(Board& b, std::vector<std::unique_ptr<juce::Component>>& owned, juce::Rectangle<int> r, double v,
                   std::initializer_list<std::pair<const char*, juce::var>> props)
{
    auto& s = add<juce::Slider>(b, owned, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // Angles are in radians, clockwise from the top: about 213 to 507 degrees, a sweep of 294. A
    // value of 0.5 gives 6.2832, a full turn, so the pointer stands straight up.
    s.setRotaryParameters(3.7176f, 8.8488f, true);
    s.setRange(0, 1);
    s.setValue(v, juce::dontSendNotification);
    for (const auto& [k, val] : props)
        s.getProperties().set(k, val);
    s.setBounds(r);
    return s;
}

// Fills one board with widgets in fixed states, snapshots it at both scales and pastes the two
// side by side above the page art. The test itself checks only that the picture was written and
// has some size; the look is judged by eye.
TEST(ContactSheet, EveryWidgetAtScaleOneAndTwo)
{
    VirnLookAndFeel lnf;
    Board board;
    // Children without a look and feel of their own take their parent's, so setting it on the
    // board covers every widget added later.
    board.setLookAndFeel(&lnf);
    board.setSize(800, 620);
    std::vector<std::unique_ptr<juce::Component>> owned;

    int x = 10;
    // The row of buttons switched off: one plain, one with "glow", one with "ampsel". The next
    // loop repeats the three styles switched on.
    for (const char* name : { "SAVE", "PHASE B", "DOVUDO" })
    {
        auto& b = add<juce::TextButton>(board, owned, name);
        b.setClickingTogglesState(true);
        b.setBounds(x, 80, 100, 30);
        x += 110;
        if (juce::String(name) == "PHASE B")
            b.getProperties().set("glow", true);
        if (juce::String(name) == "DOVUDO")
            b.getProperties().set("ampsel", true);
    }
    for (int i = 0; i < 3; ++i)
    {
        auto& b = add<juce::TextButton>(board, owned, "ON");
        b.setToggleState(true, juce::dontSendNotification);
        b.setBounds(10 + 110 * i, 120, 100, 30);
        if (i == 1)
            b.getProperties().set("glow", true);
        if (i == 2)
            b.getProperties().set("ampsel", true);
    }
    // Gives on and off for the plain LED, then on and off for the amber ring.
    for (int i = 0; i < 4; ++i)
    {
        auto& t = add<juce::ToggleButton>(board, owned, i < 2 ? "PLAIN LED" : "AMBER RING");
        t.setToggleState(i % 2 == 0, juce::dontSendNotification);
        t.getProperties().set("amberRing", i >= 2);
        t.setBounds(10 + 110 * i, 160, 105, 20);
    }
    auto& combo = add<juce::ComboBox>(board, owned);
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected", while the selection below
    // goes by index from 0.
    combo.addItemList({ "DYNAMIC 57", "RIBBON 160" }, 1);
    combo.setSelectedItemIndex(0, juce::dontSendNotification);
    combo.getProperties().set("micThumbs", true);
    combo.setBounds(10, 190, 180, 30);
    auto& label = add<juce::Label>(board, owned, "l", "A CAPTION THAT IS FAR TOO WIDE");
    label.setBounds(200, 190, 140, 30);
    // No range is set, so JUCE's default of 0 to 10 holds and 7 sits at 70 % of the travel. The
    // bipolar fader's 0.4 within -1 to 1 is at 70 % too, which makes the two fills easy to
    // compare.
    auto& fader = add<juce::Slider>(board, owned, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    fader.setValue(7.0, juce::dontSendNotification);
    fader.setBounds(10, 230, 300, 30);
    auto& bipolar = add<juce::Slider>(board, owned, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    bipolar.setRange(-1, 1);
    bipolar.setValue(0.4, juce::dontSendNotification);
    bipolar.getProperties().set("bipolar", true);
    bipolar.setBounds(10, 265, 300, 30);
    for (int i = 0; i < 3; ++i)
    {
        auto& bx = add<juce::Slider>(board, owned, juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        bx.getProperties().set("style", "bxfader");
        bx.getProperties().set("capScale", 0.7);
        // The default range of 0 to 10 again: the caps stand at 2, 5 and 8.
        bx.setValue(2.0 + 3.0 * i, juce::dontSendNotification);
        bx.setBounds(330 + 30 * i, 200, 30, 100);
    }

    // Each call shows another mix of style and properties, the first with none at all, so the look
    // and feel's fallback is on the sheet as well.
    knob(board, owned, { 10, 310, 70, 70 }, 0.6, {});
    knob(board, owned, { 90, 310, 70, 70 }, 0.3, { { "style", "arc" }, { "sprite", true } });
    knob(board, owned, { 170, 310, 70, 70 }, 0.7, { { "style", "arc" } });
    knob(board, owned, { 250, 300, 108, 108 }, 0.5, { { "style", "amp" } });
    knob(board, owned, { 360, 300, 120, 120 }, 0.25, { { "style", "amp" }, { "whiteStrip", true } });
    knob(board, owned, { 10, 420, 120, 120 }, 0.75, { { "style", "amp" }, { "vegaStrip", true } });
    knob(board, owned, { 140, 430, 80, 80 }, 0.4, { { "style", "amp" }, { "hw", 1 }, { "cycKnob", true } });
    knob(board, owned, { 230, 430, 80, 80 }, 0.6, { { "style", "amp" }, { "hw", 2 }, { "blackKnob", true } });
    knob(board, owned, { 320, 430, 70, 70 }, 0.5, { { "style", "amp" }, { "hw", 1 }, { "betel46", true } });
    knob(board, owned, { 400, 430, 80, 80 }, 0.3, { { "style", "bxknob" }, { "skirt", 24 }, { "hw", 1 } });
    knob(board, owned, { 500, 250, 100, 100 }, 0.45,
         { { "style", "arc" }, { "sprite", true }, { "knurl", true }, { "skirt", 34 } });

    for (int i = 0; i < 2; ++i)
    {
        // The pivot is in the board's coordinates, not the toggle's own, and the bounds are set
        // round it: the second toggle has its pivot at x = 690 and spans 675 to 705. Move one and
        // the other must follow.
        auto& bat = add<BatToggle>(board, owned, juce::Point<float>(640.0f + 50.0f * i, 300.0f), 1.0f, true);
        bat.setBounds(640 + 50 * i - 15, 285, 30, 30);
        bat.setToggleState(i == 0, juce::dontSendNotification);
        bat.fitBoundsToGlow();
    }
    for (int i = 0; i < 3; ++i)
    {
        auto& lever = add<ThreeWayChoiceToggle>(board, owned);
        // Also in board coordinates: the first lever's centre at (630, 200) is the middle of its
        // bounds, 614 to 646 by 174 to 226. The index runs through 0, 1 and 2, one lever for each
        // position.
        lever.centre = { 630.0f + 40.0f * i, 200.0f };
        lever.index = i;
        lever.setBounds(630 + 40 * i - 16, 174, 32, 52);
    }
    auto& press = add<PressButton>(
        board, owned, [] { return true; }, 6.0f);
    // No mouse event reaches this board, so the glow here and the press level of the stomp switch
    // below are set by hand to their lit and pressed states.
    press.glow = 1.0f;
    press.setBounds(620, 360, 60, 30);
    auto& pad = add<HoldTapPad>(board, owned, nullptr, 6.0f);
    pad.mode = [] { return 1; };
    pad.isActive = [] { return true; };
    pad.setBounds(620, 400, 80, 34);
    auto& stomp = add<StompSwitch>(board, owned, 22.0f);
    stomp.pressLevel = 1.0f;
    stomp.setBounds(700, 360, 50, 50);

    const auto one = board.createComponentSnapshot(board.getLocalBounds(), true, 1.0f);
    const auto two = board.createComponentSnapshot(board.getLocalBounds(), true, 2.0f);
    // The snapshots measure 800 x 620 and 1600 x 1240, so the sheet is 2400 wide, and the page art
    // begins at 1240, under the taller of the two.
    juce::Image sheet(juce::Image::ARGB, 800 + 1600, 1240 + pageArtHeight, true);
    {
        // The block ends the drawing context before the sheet is written to disk.
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xff000000));
        g.drawImageAt(one, 0, 0);
        g.drawImageAt(two, 800, 0);
        drawPageArt(g, 1240);
    }
    ASSERT_TRUE(virn::test::writeBuildPicture(sheet, "ui-contact-sheet.png"));
    // A file that is missing counts as size 0 and fails here too.
    EXPECT_GT(juce::File(VIRN_BINARY_DIR).getChildFile("ui-contact-sheet.png").getSize(), 10000);
    // The look and feel must not be destroyed while a component still uses it, so the board lets
    // go of it first. The widgets are then freed while their parent still exists.
    board.setLookAndFeel(nullptr);
    owned.clear();
}

// The amp faces with their knobs, switches, faders and jewels where the AMP page puts them,
// written into build/ui-amp-faces.png: the art has to leave those places free and print round
// them. (The page's own print, LEDs and captions are not drawn here.)
class FaceBoard : public juce::Component
{
public:
    juce::Image face;
    juce::Image jewel;
    juce::Rectangle<float> jewelArea;
    // Owns the controls. Members are destroyed before the Component base, so each control can
    // still take itself off its parent.
    std::vector<std::unique_ptr<juce::Component>> owned;

    // Picture first, then the jewel, with the controls on top as children. A face without a jewel
    // leaves that image null, and JUCE draws nothing for it.
    void paint(juce::Graphics& g) override
    {
        g.drawImageAt(face, 0, 0);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(jewel, jewelArea);
    }

    template <typename T, typename... Args> T& make(Args&&... args)
    {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        auto& ref = *c;
        addAndMakeVisible(ref);
        owned.push_back(std::move(c));
        return ref;
    }

    // Takes the knob's centre apart from its bounds, because the printed centre need not be the
    // middle of the box. The offset is stored relative to the box: bounds at (318, 359) with
    // centre (361, 404) give 43 and 45, two pixels below the middle of an 86 box.
    juce::Slider& knob(juce::Rectangle<int> bounds, juce::Point<float> centre, double value,
                       std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        auto& s = make<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        s.setRotaryParameters(3.7176f, 8.8488f, true);
        s.setRange(0, 1);
        s.setValue(value, juce::dontSendNotification);
        for (const auto& [k, v] : props)
            s.getProperties().set(k, v);
        s.getProperties().set("cOffX", centre.x - static_cast<float>(bounds.getX()));
        s.getProperties().set("cOffY", centre.y - static_cast<float>(bounds.getY()));
        s.setBounds(bounds);
        return s;
    }

    // The pivot is in face coordinates, as on the first sheet, and the bounds are stored a second
    // time as the toggle's base bounds. Every bat is shown switched on.
    void bat(juce::Point<float> pivot, float scale, juce::Rectangle<int> bounds, bool front)
    {
        auto& t = make<BatToggle>(pivot, scale, true);
        t.frontView = front;
        t.setBounds(bounds);
        t.baseBounds = bounds;
        t.setToggleState(true, juce::dontSendNotification);
    }
};

int nearest(float v) { return static_cast<int>(std::nearbyint(v)); }

// Places the jewel so that a point slightly off its middle lands on the anchor. The offsets shrink
// with the picture by k = 0.95, so the anchor (1027, 421) gives a left edge of about 1000.97 and a
// top of about 394.5.
juce::Rectangle<float> jewelSquare(juce::Point<float> anchor)
{
    const float k = 52.25f / 55.0f;
    return { anchor.x - 27.4f * k, anchor.y - 27.9f * k, 52.25f, 52.25f };
}

void dovudo(FaceBoard& b)
{
    int i = 0;
    // The value grows by 0.15 from knob to knob, from 0 to 0.9, so the pointer is seen at seven
    // angles over the art.
    for (const float x : { 361.0f, 457.0f, 557.0f, 659.0f, 755.0f, 848.0f, 941.0f })
        b.knob({ nearest(x - 43), 359, 86, 86 }, { x, 404 }, 0.15 * i++,
               { { "style", "amp" }, { "sprite", true }, { "whiteStrip", true }, { "skirt", 23 } });
    // Each box is 74 square with the pivot in its middle: 258 - 37 = 221 and 399 - 37 = 362.
    b.bat({ 258, 399 }, 19.0f / 13.0f, { 221, 362, 74, 74 }, true);
    b.bat({ 1093, 396 }, 19.0f / 13.0f, { 1056, 359, 74, 74 }, true);
    b.jewelArea = { 995.94f, 370.53f, 52.04f, 52.04f };
}

void dazu(FaceBoard& b)
{
    int i = 0;
    // The centres differ by a pixel in height, and since the box is rounded from its own centre it
    // moves along: 422 gives a top of 365, 421 gives 364.
    for (const auto c : { juce::Point<float>(359, 422),
                          { 454, 422 },
                          { 550, 422 },
                          { 654, 421 },
                          { 751, 422 },
                          { 848, 421 },
                          { 945, 421 } })
        b.knob({ nearest(c.x - 56.7f), nearest(c.y - 57), 114, 114 }, c, 0.15 * i++,
               { { "style", "amp" }, { "sprite", true }, { "vegaStrip", true }, { "skirt", 30 } });
    b.bat({ 272, 416 }, 17.0f / 13.0f, { 240, 384, 64, 64 }, true);
    b.bat({ 1088, 416 }, 17.0f / 13.0f, { 1056, 384, 64, 64 }, true);
    b.jewelArea = jewelSquare({ 1027, 421 });
}

// Two faces share these knob centres and the bat. The flag picks the size of the knob box, the
// "betel46" property and the jewel's anchor.
void highGain(FaceBoard& b, bool capture)
{
    int i = 0;
    const float r = 31.89375f;
    for (const float x : { 280.0f, 476.0f, 574.0f, 671.0f, 769.0f, 867.0f, 965.0f })
        b.knob(capture ? juce::Rectangle<int>(nearest(x - r), nearest(396 - r), nearest(2 * r), nearest(2 * r))
                       : juce::Rectangle<int>(nearest(x - 50), 346, 100, 100),
               { x, 396 }, 0.15 * i++,
               { { "style", "amp" },
                 { "sprite", true },
                 { "blackKnob", true },
                 { "betel46", !capture },
                 { "hw", 1 },
                 { "skirt", 19.6875 } });
    b.bat({ 377.6f, 396.1f }, 1.0f, { 359, 356, 40, 86 }, false);
    b.jewelArea = jewelSquare(capture ? juce::Point<float>(1047.3f, 388.9f) : juce::Point<float>(1047.4f, 388.8f));
}

void virivu(FaceBoard& b)
{
    int i = 0;
    for (const float x : { 233.5f, 301.5f, 368.0f, 446.5f, 513.5f, 580.0f })
    {
        // One centre lies half a pixel lower, yet 353.5 and 354 both round to 354: all six boxes
        // share their top edge, and only the stored offset, 30.5 or 31, carries the difference.
        const juce::Point<float> c(x, x == 446.5f ? 385.0f : 384.5f);
        b.knob({ nearest(c.x - 31), nearest(c.y - 31), 62, 62 }, c, 0.2 * i++,
               { { "style", "bxknob" }, { "hw", 1 }, { "skirt", 21 } });
    }
    for (const float x : { 622.0f, 662.5f, 703.0f, 745.5f })
        b.bat({ x, 390 }, 0.85f, { nearest(x - 18), 362, 36, 56 }, false);
    for (int band = 0; band < 9; ++band)
    {
        auto& fader = b.make<juce::Slider>(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader.getProperties().set("style", "bxfader");
        fader.getProperties().set("thumbR", 18);
        fader.getProperties().set("capScale", 0.7);
        // The range has to come before the value: within the default 0 to 10 the negative values
        // of the sine would be clamped to 0.
        fader.setRange(-12, 12);
        fader.setValue(4.0 * std::sin(band * 0.9), juce::dontSendNotification);
        // Boxes 34 wide at steps of 35 leave one pixel between neighbours, so no fader covers the
        // next.
        fader.setBounds(nearest(815.0f + 35.0f * static_cast<float>(band) - 17), 342, 34, 96);
    }
}

// Draws each face on a fresh board at scale 1 and stacks the shots in one tall picture. The checks
// cover only that the faces load and the picture is written; whether art and controls fit is for
// the eye.
TEST(ContactSheet, AmpFacesWithTheirControls)
{
    struct Face
    {
        const char* picture;
        const char* jewel;
        std::function<void(FaceBoard&)> controls;
    };
    // The lambdas bind the extra flag of highGain, so both of its faces fit the one-argument
    // signature. A null jewel name means that the face has none.
    const Face faces[] = {
        { "amp_nebula_png", "nebula_jewel_on_1x_png", dovudo },
        { "amp_vega_png", "vega_jewel_on_1x_png", dazu },
        { "amp_betelgeuse_jpg", "betelgeuse_jewel_on_1x_png", [](FaceBoard& b) { highGain(b, false); } },
        { "amp_capture_jpg", "capture_jewel_on_1x_png", [](FaceBoard& b) { highGain(b, true); } },
        { "amp_virivu_jpg", nullptr, virivu },
    };
    VirnLookAndFeel lnf;
    const int count = static_cast<int>(std::size(faces));
    juce::Image sheet(juce::Image::RGB, 1280, count * 720, true);
    for (int f = 0; f < count; ++f)
    {
        FaceBoard board;
        board.setLookAndFeel(&lnf);
        board.setSize(1280, 720);
        board.face = loadEmbeddedImage(faces[f].picture);
        ASSERT_TRUE(board.face.isValid());
        if (faces[f].jewel != nullptr)
            board.jewel = loadEmbeddedImage(faces[f].jewel);
        faces[f].controls(board);
        const auto shot = board.createComponentSnapshot(board.getLocalBounds(), true, 1.0f);
        // Face f starts at 720 * f, so the fourth begins at 2160 in a sheet 3600 high.
        juce::Graphics(sheet).drawImageAt(shot, 0, 720 * f);
        // Needed on every pass, because the board dies at the end of it while the look and feel
        // lives on for the next face.
        board.setLookAndFeel(nullptr);
    }
    ASSERT_TRUE(virn::test::writeBuildPicture(sheet, "ui-amp-faces.png"));
}

} // namespace
