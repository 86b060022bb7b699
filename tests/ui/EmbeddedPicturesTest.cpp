#include "ui/look/EmbeddedImage.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

struct Picture
{
    std::string name;
    int width, height;
};

// Every picture the interface draws, at the pixel size its drawing geometry relies on.
std::vector<Picture> interfacePictures()
{
    std::vector<Picture> list = {
        { "strip_png", 1280, 128 },
        { "well_png", 472, 132 },
        { "btn_up_png", 256, 171 },
        { "btn_down_png", 256, 171 },
        { "fader_slot_png", 200, 71 },
        { "fader_cap_png", 113, 58 },
        { "bx_fader_cap_png", 52, 97 },
        { "led_on_png", 128, 128 },
        { "led_off_png", 128, 128 },
        { "led_on_red_png", 128, 128 },
        { "led_on_amber_png", 128, 128 },
        { "led_off_amber_png", 128, 128 },
        { "plate_png", 528, 290 },
        { "knob_black_base_png", 512, 512 },
        { "knob_black_ptr_png", 512, 512 },
        { "knob_black_shadow_png", 512, 512 },
        { "knob_cyc_base_png", 640, 640 },
        { "knob_cyc_ptr_png", 640, 640 },
        { "knob_cyc_shadow_png", 640, 640 },
        { "knob_white_strip64_1x_png", 86, 5504 },
        { "knob_white_strip64_2x_png", 172, 11008 },
        { "knob_vega_strip64_1x_png", 114, 7296 },
        { "knob_vega_strip64_2x_png", 228, 14592 },
        { "toggle_up_png", 256, 256 },
        { "toggle_down_png", 256, 256 },
        { "toggle_up_tight_png", 256, 256 },
        { "toggle_down_tight_png", 256, 256 },
        { "toggle_ortho_up_png", 256, 256 },
        { "toggle_ortho_mid_png", 256, 256 },
        { "toggle_ortho_down_png", 256, 256 },
        { "toggle_mid_png", 256, 256 },
    };
    for (const char* finish : { "", "gloss_", "knurl_" })
        for (const char* view : { "m16", "m8", "0", "p8", "p16" })
            for (const char* layer : { "base_", "ptr_" })
                list.push_back({ std::string("bigknob1510_") + finish + layer + view + "_png", 564, 564 });
    for (const char* mount : { "", "a_", "b_", "c_" })
        for (const char* layer : { "base_", "ptr_" })
            list.push_back({ std::string("bigknob1510_davodo_") + mount + layer + "0_png", 85, 85 });
    // Side views of the nine microphone voices: both sides of a voice share one size.
    const int spriteWidths[9] = { 470, 490, 501, 230, 490, 177, 501, 210, 470 };
    for (int v = 0; v < 9; ++v)
    {
        list.push_back({ "micthumb_" + std::to_string(v) + "_png", 96, 96 });
        for (int s = 0; s < 2; ++s)
            list.push_back(
                { "micspr_" + std::to_string(v) + "_" + std::to_string(s) + "_png", spriteWidths[v], 759 + 4 * v });
    }
    // The pages' pictures: amp faces and cabinet photos with their 2x twins exactly double,
    // jewels at 55 px (110 at 2x), the EQ page's face, caps and TEN plate.
    for (const char* face : { "amp_nebula_", "amp_vega_" })
        for (const auto& [scale, k] : { std::pair<const char*, int> { "", 1 }, { "2x_", 2 } })
            list.push_back({ std::string(face) + scale + "png", 1280 * k, 720 * k });
    for (const char* face : { "amp_betelgeuse_", "amp_capture_", "amp_virivu_", "amp_rovavurad_mock_" })
        for (const auto& [scale, k] : { std::pair<const char*, int> { "", 1 }, { "2x_", 2 } })
            list.push_back({ std::string(face) + scale + "jpg", 1280 * k, 720 * k });
    for (const char* amp : { "nebula", "vega", "betelgeuse", "capture" })
    {
        for (const char* state : { "on", "off" })
            for (int k : { 1, 2 })
                list.push_back(
                    { std::string(amp) + "_jewel_" + state + "_" + std::to_string(k) + "x_png", 55 * k, 55 * k });
        list.push_back({ std::string("sw_bright_") + amp + "_png", 100, 100 });
    }
    list.push_back({ "tuner_plate_1x_png", 760, 300 });
    list.push_back({ "tuner_plate_2x_png", 1520, 600 });
    list.push_back({ "board_slate_jpg", 1280, 720 });
    list.push_back({ "eqf_art_jpg", 1280, 720 });
    list.push_back({ "eqf_cap_png", 31, 71 });
    list.push_back({ "eqf_cap_off_png", 31, 71 });
    list.push_back({ "ten_plate_jpg", 1280, 720 });
    for (const char* cab : { "cab_4x12_jpg", "cab_2x12_jpg", "cab_1x12_jpg", "cab_virivu810_jpg", "cab_b410_jpg" })
        list.push_back({ cab, 800, 720 });
    list.push_back({ "cab_virivu810_2x_jpg", 1600, 1440 });
    list.push_back({ "cab_b410_2x_jpg", 1600, 1440 });
    list.push_back({ "post_rack_noknobs_jpg", 1280, 1010 });
    list.push_back({ "rack_binary_jpg", 1280, 154 });
    return list;
}

juce::Image decode(const std::string& name)
{
    size_t size = 0;
    const void* data = virn::ui::findEmbeddedPicture(name.c_str(), size);
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom(data, size);
}

TEST(EmbeddedPictures, EveryInterfacePictureDecodesAtItsListedSize)
{
    for (const auto& picture : interfacePictures())
    {
        SCOPED_TRACE(picture.name);
        size_t size = 0;
        const void* data = virn::ui::findEmbeddedPicture(picture.name.c_str(), size);
        ASSERT_NE(data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom(data, size);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), picture.width);
        EXPECT_EQ(image.getHeight(), picture.height);
    }
}

// The mean brightness of a lamp picture drawn as the pages draw it, stretched into a small square
// with high resampling, over the middle half of the square (the lens).
float lensBrightness(const juce::Image& lamp, int side)
{
    juce::Image square(juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g(square);
        g.fillAll(juce::Colour(0xff0b0b0d));
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(lamp, juce::Rectangle<float>(float(side), float(side)), juce::RectanglePlacement::stretchToFit);
    }
    float sum = 0.0f;
    int n = 0;
    for (int y = side / 4; y < side - side / 4; ++y)
        for (int x = side / 4; x < side - side / 4; ++x, ++n)
            sum += square.getPixelAt(x, y).getBrightness();
    return sum / float(n);
}

// A player tells a lit lamp from a dark one at a glance, even as the 7-pixel lamps of the POST FX
// page and the 10-pixel lamps of the toggles: the lit lens is bright, the dark one near black.
TEST(EmbeddedPictures, LitAndDarkLampsReadApartAtTheirSmallestSizes)
{
    const std::pair<const char*, const char*> lamps[] = { { "led_on_png", "led_off_png" },
                                                          { "led_on_amber_png", "led_off_amber_png" },
                                                          { "led_on_red_png", "led_off_png" } };
    for (const auto& [lit, dark] : lamps)
        for (int side : { 7, 10, 16 })
        {
            SCOPED_TRACE(std::string(lit) + " at " + std::to_string(side) + " px");
            const auto on = decode(lit), off = decode(dark);
            ASSERT_TRUE(on.isValid());
            ASSERT_TRUE(off.isValid());
            const float litLens = lensBrightness(on, side), darkLens = lensBrightness(off, side);
            EXPECT_GT(litLens, 0.7f);
            EXPECT_LT(darkLens, 0.15f);
            EXPECT_GT(litLens, 4.0f * darkLens);
        }
}

// A capsule tip must be where the cabinet page puts the speaker: at y 682, inside the drawing.
TEST(EmbeddedPictures, MicrophoneSpritesHaveTheirCapsuleTipDrawn)
{
    const int tips[9][2] = { { 368, 96 }, { 391, 91 }, { 409, 84 }, { 78, 133 }, { 394, 91 },
                             { 51, 126 }, { 414, 87 }, { 71, 129 }, { 368, 87 } };
    for (int v = 0; v < 9; ++v)
        for (int s = 0; s < 2; ++s)
        {
            const auto name = "micspr_" + std::to_string(v) + "_" + std::to_string(s) + "_png";
            SCOPED_TRACE(name);
            const auto image = decode(name);
            ASSERT_TRUE(image.isValid());
            // Just inside the tip along the body, the sprite is opaque; well below it, empty.
            EXPECT_GT(image.getPixelAt(tips[v][s], 672).getAlpha(), 128);
            EXPECT_EQ(image.getPixelAt(tips[v][s], 740).getAlpha(), 0);
        }
}

// A 2x picture is its 1x twin drawn at twice the resolution: each 2 x 2 block of it averages to
// about the 1x pixel it covers, so the page looks the same at either density.
TEST(EmbeddedPictures, TwiceSizePicturesMatchTheirOneTimesTwins)
{
    for (const std::string stem : { "amp_nebula", "amp_vega", "amp_betelgeuse", "amp_capture", "amp_virivu",
                                    "amp_rovavurad_mock", "cab_virivu810", "cab_b410" })
    {
        SCOPED_TRACE(stem);
        const std::string ext = stem == "amp_nebula" || stem == "amp_vega" ? "_png" : "_jpg";
        const auto one = decode(stem + ext), two = decode(stem + "_2x" + ext);
        ASSERT_TRUE(one.isValid() && two.isValid());
        double difference = 0;
        int samples = 0;
        for (int y = 3; y < one.getHeight() - 3; y += 17)
            for (int x = 3; x < one.getWidth() - 3; x += 23)
            {
                int sum[3] = {};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        const auto p = two.getPixelAt(2 * x + dx, 2 * y + dy);
                        sum[0] += p.getRed();
                        sum[1] += p.getGreen();
                        sum[2] += p.getBlue();
                    }
                const auto q = one.getPixelAt(x, y);
                difference += std::abs(sum[0] / 4.0 - q.getRed()) + std::abs(sum[1] / 4.0 - q.getGreen())
                              + std::abs(sum[2] / 4.0 - q.getBlue());
                ++samples;
            }
        EXPECT_LT(difference / (3.0 * samples), 8.0);
    }
}

// The jewel routine puts the image's optical centre on its anchor: the lens is there, lit
// brighter than unlit, and the corners stay clear for the face beneath.
TEST(EmbeddedPictures, JewelsAreCentredOnTheirOpticalCentre)
{
    for (const char* amp : { "nebula", "vega", "betelgeuse", "capture" })
        for (int k : { 1, 2 })
        {
            SCOPED_TRACE(std::string(amp) + " " + std::to_string(k) + "x");
            const auto suffix = std::string("_") + std::to_string(k) + "x_png";
            const auto lit = decode(std::string(amp) + "_jewel_on" + suffix);
            const auto unlit = decode(std::string(amp) + "_jewel_off" + suffix);
            ASSERT_TRUE(lit.isValid() && unlit.isValid());
            const int cx = k == 1 ? 27 : 55, cy = k == 1 ? 28 : 56;
            EXPECT_EQ(lit.getPixelAt(cx, cy).getAlpha(), 255);
            EXPECT_GT(lit.getPixelAt(cx, cy).getBrightness(), unlit.getPixelAt(cx, cy).getBrightness() + 0.2f);
            EXPECT_EQ(unlit.getPixelAt(0, 0).getAlpha(), 0);
            EXPECT_EQ(unlit.getPixelAt(55 * k - 1, 55 * k - 1).getAlpha(), 0);
        }
}

// The cabinet page crops each photo to its body rectangle and draws the room round it dark: the
// chrome corners sit on the body's corners and the room is near black.
TEST(EmbeddedPictures, CabinetPhotosHaveTheirBodiesWhereThePageCropsThem)
{
    struct Cab
    {
        const char* name;
        int x, y, w, h;
        bool sharp; // has a 2x photo
    };
    const Cab cabs[] = { { "cab_4x12", 40, 36, 720, 656, false },
                         { "cab_2x12", 38, 150, 720, 428, false },
                         { "cab_1x12", 206, 150, 406, 428, false },
                         { "cab_virivu810", 231, 92, 338, 600, true },
                         { "cab_b410", 231, 362, 338, 330, true } };
    for (const auto& cab : cabs)
        for (const std::string scale : { "_jpg", "_2x_jpg" })
        {
            if (scale == "_2x_jpg" && !cab.sharp)
                continue;
            const auto name = std::string(cab.name) + scale;
            SCOPED_TRACE(name);
            const auto image = decode(name);
            ASSERT_TRUE(image.isValid());
            const int k = image.getWidth() / 800;
            const auto px = [&](int x, int y) { return image.getPixelAt(x * k, y * k); };
            // Each corner: chrome 6 px inside the body, the dark room 6 px outside it.
            for (const auto& [ix, iy, ox] : { std::tuple<int, int, int> { cab.x + 6, cab.y + 6, cab.x - 6 },
                                              { cab.x + cab.w - 7, cab.y + 6, cab.x + cab.w + 6 },
                                              { cab.x + 6, cab.y + cab.h - 7, cab.x - 6 },
                                              { cab.x + cab.w - 7, cab.y + cab.h - 7, cab.x + cab.w + 6 } })
            {
                EXPECT_GT(px(ix, iy).getBrightness(), 0.3f) << "corner " << ix << ", " << iy;
                EXPECT_LT(px(ox, iy).getBrightness(), 0.12f) << "beside " << ox << ", " << iy;
            }
            EXPECT_LT(px(2, 2).getBrightness(), 0.08f);
        }
}

// A band cap's line is at its middle row, amber while the EQ is on and grey while it is off.
TEST(EmbeddedPictures, EqCapsShowTheirStateOnTheCentreLine)
{
    const auto on = decode("eqf_cap_png"), off = decode("eqf_cap_off_png");
    ASSERT_TRUE(on.isValid() && off.isValid());
    const auto lit = on.getPixelAt(15, 35), dim = off.getPixelAt(15, 35);
    EXPECT_GT(lit.getRed(), 200);
    EXPECT_LT(lit.getBlue(), 140);
    EXPECT_LT(std::abs(static_cast<int>(dim.getRed()) - static_cast<int>(dim.getBlue())), 24);
    EXPECT_EQ(on.getPixelAt(0, 0).getAlpha(), 0);
}

} // namespace
